/*
 * Sends a byte source as an HTTP POST through libcurl and collects the answer in an HttpResponse.
 * Post blocks in curl_easy_perform, which calls back into the static functions here: ReadBody
 * pulls from the source, while ReadHeader and WriteBody fill the response. Options are cleared and
 * set again for each call, because they point at that call's locals, while the easy handle itself
 * lives as long as the transport. Failures of the connection are thrown; an HTTP error status is
 * an ordinary result that the caller must check.
 */
#include "soap/HttpTransport.h"

#include "core/Errors.h"
#include "soap/CurlTls.h"

#include <curl/curl.h>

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

size_t ReadBody(char *buffer, size_t size, size_t count, void *userData)
{
    auto *source = static_cast<SoapByteSource *>(userData);
    // A return of 0 tells libcurl that the body has ended.
    return size_t(source->Read(buffer, qint64(size * count)));
}

int SeekBody(void *userData, curl_off_t offset, int origin)
{
    // Only a rewind to the start is needed (a resend after a redirect or authentication).
    if (origin != SEEK_SET || offset != 0)
        return CURL_SEEKFUNC_CANTSEEK;
    static_cast<SoapByteSource *>(userData)->Rewind();
    return CURL_SEEKFUNC_OK;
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

HttpTransport::HttpTransport() : FHandle(std::make_unique<Handle>()) {}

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
    // A name with nothing after the colon tells libcurl to leave that header out.
    list = curl_slist_append(list, "Expect:");
    // libcurl does not copy the list, so it must outlive the transfer; the owner also frees it
    // when something below throws.
    std::unique_ptr<curl_slist, CurlDeleter> headerList(list);

    HttpResponse response;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    // The source may have been read before, by an earlier attempt for example.
    body.Rewind();

    CURL *curl = FHandle->Curl;
    // Must follow the reset, which would wipe the TLS options.
    const ClientTls tls = ApplyClientTls(curl, url);
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // The announced length comes from the source, so its Read must deliver exactly that many
    // bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.Size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadBody);
    curl_easy_setopt(curl, CURLOPT_READDATA, &body);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &SeekBody);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, &body);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    // Signals are not safe in a threaded program; this changes no visible behaviour.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);

    const CURLcode code = curl_easy_perform(curl);
    // The handle must not keep pointers to this call's buffers.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (code != CURLE_OK) {
        // The buffer starts zeroed, so an empty first character means libcurl wrote no detail and
        // the general text for the code is used.
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer).trimmed()
                                              : QString::fromUtf8(curl_easy_strerror(code));
        throw EInOutError(CurlFailureText(code, detail, url, tls));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.Status = int(status);
    return response;
}

} // namespace kferrox
