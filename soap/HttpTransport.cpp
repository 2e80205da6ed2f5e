#include "soap/HttpTransport.h"

#include "core/Errors.h"
#include "core/ZelnorHome.h"
#include "soap/CurlOutcome.h"
#include "soap/CurlTls.h"

#include <curl/curl.h>

#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <memory>
#include <mutex>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

// Global set-up has to come before other libcurl use; call_once makes a second thread wait until
// the first has finished it.
void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body as libcurl takes it, and how much of it it took. There is deliberately no seek
// callback: without one libcurl cannot send the body a second time.
struct BodyReader {
    SoapByteSource *Source = nullptr;
    qint64 Given = 0;
};

size_t ReadBody(char *buffer, size_t size, size_t count, void *userData)
{
    auto *reader = static_cast<BodyReader *>(userData);
    const qint64 read = reader->Source->Read(buffer, qint64(size * count));
    reader->Given += qMax<qint64>(read, 0);
    return size_t(read);
}

int SettingSeconds(QSettings &ini, const QString &key, int fallback)
{
    bool ok = false;
    const int value = ini.value(key).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// "http://host:port/path" without the query, for messages.
QString Address(const QString &url)
{
    const QUrl address(url);
    return address.isValid() ? address.adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString() : url;
}

size_t WriteBody(char *data, size_t size, size_t count, void *userData)
{
    static_cast<HttpResponse *>(userData)->Body.append(data, qsizetype(size * count));
    // Any other count would make libcurl abort the transfer as a write error; ReadHeader returns
    // the full count for the same reason.
    return size * count;
}

size_t ReadHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *response = static_cast<HttpResponse *>(userData);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new status line (after 100 Continue, for instance) starts the headers afresh.
        const QList<QByteArray> parts = line.split(' ');
        // For "HTTP/1.1 404 Not Found" the text starts at 8 + 3 + 2 = 13, which keeps the spaces
        // inside the reason. "HTTP/2 200" has two parts and gives an empty reason.
        response->Reason =
            parts.size() > 2 ? line.mid(parts.at(0).size() + parts.at(1).size() + 2) : QByteArray();
        response->ContentType.clear();
    } else if (line.toLower().startsWith("content-type:")) {
        // The lower-cased copy serves the comparison alone; the value keeps its case, which
        // matters for a MIME boundary. 13 is the length of "content-type:".
        response->ContentType = line.mid(13).trimmed();
    }
    return size * count;
}

struct CurlDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

} // namespace

struct HttpTransport::Handle {
    CURL *Curl = nullptr;
    ~Handle()
    {
        if (Curl)
            curl_easy_cleanup(Curl);
    }
};

HttpTimeouts HttpTimeouts::Load()
{
    HttpTimeouts timeouts;
    const QString file = ZelnorPath(u"servers.ini"_s);
    if (!QFileInfo::exists(file))
        return timeouts;
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(u"SOAP"_s);
    timeouts.ConnectSeconds = SettingSeconds(ini, u"ConnectTimeout"_s, timeouts.ConnectSeconds);
    timeouts.StallSeconds = SettingSeconds(ini, u"StallTimeout"_s, timeouts.StallSeconds);
    return timeouts;
}

HttpTransport::HttpTransport() : HttpTransport(HttpTimeouts::Load()) {}

HttpTransport::HttpTransport(const HttpTimeouts &timeouts)
    : FHandle(std::make_unique<Handle>()), FTimeouts(timeouts)
{
}

// Defined here, where Handle is complete, because unique_ptr must be able to delete it.
HttpTransport::~HttpTransport() = default;

HttpResponse HttpTransport::Post(const QString &url, const QList<QByteArray> &headers, SoapByteSource &body)
{
    EnsureCurlInitialised();
    if (!FHandle->Curl)
        FHandle->Curl = curl_easy_init();
    if (!FHandle->Curl)
        throw EInOutError(u"No se pudo preparar la conexión HTTP (libcurl)"_s);
    // Options of the last call go; the open connection and the resolved names stay.
    curl_easy_reset(FHandle->Curl);

    curl_slist *list = nullptr;
    for (const QByteArray &header : headers)
        list = curl_slist_append(list, header.constData());
    list = curl_slist_append(list, "Expect:");
    std::unique_ptr<curl_slist, CurlDeleter> headerList(list);

    HttpResponse response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    body.Rewind();

    CURL *curl = FHandle->Curl;
    const ClientTls tls = ApplyClientTls(curl, url);
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.Size()));
    BodyReader reader{&body};
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &reader);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Signals are not safe in a threaded program; this changes no visible behaviour.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A server that stops answering must not hold the caller for ever: a call in which nothing
    // moves (not one byte a second) for the stall time is given up.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(FTimeouts.ConnectSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(FTimeouts.StallSeconds));

    const CURLcode code = curl_easy_perform(curl);
    // The handle must not keep pointers to this call's buffers.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_READDATA, nullptr);
    if (code != CURLE_OK) {
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer).trimmed()
                                              : QString::fromUtf8(curl_easy_strerror(code));
        curl_off_t connected = 0;
        curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
        // A connection that failed in the middle of a call is not kept for the next one.
        curl_easy_cleanup(FHandle->Curl);
        FHandle->Curl = nullptr;
        // A server that refused the TLS session never read the request.
        const QString failure = CurlFailureText(code, detail, url, tls);
        if (failure == detail && RequestMayHaveArrived(code, reader.Given, body.Size()))
            throw ECallOutcomeUnknown(
                NoAnswerText(code, detail, u"El servicio en "_s + Address(url), FTimeouts.StallSeconds));
        if (code == CURLE_OPERATION_TIMEDOUT && connected == 0)
            throw EInOutError(
                ConnectTimeoutText(detail, u"el servicio en "_s + Address(url), FTimeouts.ConnectSeconds));
        if (code == CURLE_OPERATION_TIMEDOUT)
            throw EInOutError(
                StalledSendText(detail, u"El servicio en "_s + Address(url), FTimeouts.StallSeconds));
        throw EInOutError(failure);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.Status = int(status);
    return response;
}

} // namespace kferrox
