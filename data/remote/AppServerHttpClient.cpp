#include "data/remote/AppServerHttpClient.h"

#include "core/Errors.h"
#include "soap/CurlOutcome.h"
#include "soap/CurlTls.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <curl/curl.h>

#include <cstring>
#include <exception>
#include <mutex>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

// Must run before the first handle is created; call_once makes threads that build clients at the
// same moment wait for the one initialisation.
void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Prefers the detailed text in the error buffer and falls back to the generic text of the code,
// since libcurl may leave the buffer empty.
QString TransportMessage(CURLcode code, const char *buffer)
{
    const QString detail = QString::fromUtf8(buffer).trimmed();
    return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
}

// The request's body as libcurl reads it. Only a provider's query may be sent again by libcurl
// when the kept connection turns out dead after sending: it reads and changes nothing. Any
// other call may have been applied, so it gets no seek callback and cannot be sent twice.
struct Payload {
    QByteArray Bytes;
    qint64 Given = 0;

    static size_t Read(char *buffer, size_t size, size_t count, void *self)
    {
        auto &payload = *static_cast<Payload *>(self);
        const qint64 n = qMin(qint64(size * count), qint64(payload.Bytes.size()) - payload.Given);
        memcpy(buffer, payload.Bytes.constData() + payload.Given, size_t(n));
        payload.Given += n;
        return size_t(n);
    }
    static int Seek(void *self, curl_off_t offset, int origin)
    {
        auto &payload = *static_cast<Payload *>(self);
        if (origin != SEEK_SET || offset != 0)
            return CURL_SEEKFUNC_CANTSEEK;
        payload.Given = 0;
        return CURL_SEEKFUNC_OK;
    }
};

bool MaySendAgain(const QString &path)
{
    return path == u"/v1/open";
}

} // namespace

struct AppServerHttpClient::Curl {
    CURL *Handle = nullptr;
    curl_slist *Headers = nullptr;
    char Error[CURL_ERROR_SIZE] = {};

    Curl()
    {
        GlobalInit();
        Headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
        Headers = curl_slist_append(Headers, "Accept: application/json, application/x-kferrox-rows");
        // No "Expect: 100-continue": a server that does not answer it costs a second a call.
        Headers = curl_slist_append(Headers, "Expect:");
    }
    ~Curl()
    {
        if (Handle)
            curl_easy_cleanup(Handle);
        // The list is freed after the handle because CURLOPT_HTTPHEADER stores the pointer without
        // copying the list.
        curl_slist_free_all(Headers);
    }
    // Creates the handle at first use and again after Reset. A new handle has none of the earlier
    // options, so Exchange has to set them on each call.
    CURL *Get()
    {
        if (!Handle)
            Handle = curl_easy_init();
        if (!Handle)
            throw EOutOfResources(
                QStringLiteral("No se pudo preparar la conexión HTTP con el servidor de aplicaciones"));
        return Handle;
    }
};

AppServerHttpClient::AppServerHttpClient() : FCurl(std::make_unique<Curl>()) {}

// Defaulted here because unique_ptr needs the complete Curl type to destroy it, and the header
// only declares it.
AppServerHttpClient::~AppServerHttpClient() = default;

void AppServerHttpClient::SetBaseUrl(const QString &value)
{
    // Setting the same address again keeps the open connection.
    if (FBaseUrl == value)
        return;
    FBaseUrl = value;
    Reset();
}

// Exchange and Probe read these values when they run, so a change needs no Reset. To libcurl a
// total of 0 means no limit, while a connect value of 0 selects its built-in default.
void AppServerHttpClient::SetTimeouts(int connectMs, int totalMs)
{
    FConnectTimeoutMs = connectMs;
    FTotalTimeoutMs = totalMs;
}

void AppServerHttpClient::Reset()
{
    if (FCurl->Handle) {
        curl_easy_cleanup(FCurl->Handle);
        FCurl->Handle = nullptr;
    }
}

// A separate handle leaves the kept-alive connection and its options untouched. The total timeout
// is not applied here; the connect timeout bounds the attempt.
void AppServerHttpClient::Probe()
{
    GlobalInit();
    CURL *probe = curl_easy_init();
    if (!probe)
        throw EOutOfResources(
            QStringLiteral("No se pudo preparar la conexión HTTP con el servidor de aplicaciones"));
    char error[CURL_ERROR_SIZE] = {};
    const QByteArray url = (FBaseUrl + u'/').toUtf8();
    ClientTls tls;
    try {
        tls = ApplyClientTls(probe, FBaseUrl);
    } catch (...) {
        // The handle is a raw pointer, so it has to be released by hand before the exception
        // leaves.
        curl_easy_cleanup(probe);
        throw;
    }
    curl_easy_setopt(probe, CURLOPT_URL, url.constData());
    // Stops once the connection is set up, without sending an HTTP request.
    curl_easy_setopt(probe, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(probe, CURLOPT_NOSIGNAL, 1L);
    // An empty string turns proxies off, including one named in the environment.
    curl_easy_setopt(probe, CURLOPT_PROXY, "");
    curl_easy_setopt(probe, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectTimeoutMs));
    curl_easy_setopt(probe, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(probe);
    curl_easy_cleanup(probe);
    if (code != CURLE_OK)
        throw EInOutError(CurlFailureText(code, TransportMessage(code, error), FBaseUrl, tls));
}

// State of one transfer, kept on the stack of Post or PostStreamed while Exchange runs. Post
// leaves Consume null, so its answers are collected whatever their type.
struct AppServerHttpClient::Receiving {
    CURL *Handle = nullptr;
    const char *StreamType = nullptr;
    const std::function<void(const char *, qsizetype)> *Consume = nullptr;
    enum class Mode { Unknown, Collect, Stream } Mode = Mode::Unknown;
    QByteArray Collected;
    QByteArray ContentType;
    std::exception_ptr Failure;

    static size_t Write(char *data, size_t size, size_t count, void *target)
    {
        auto &self = *static_cast<Receiving *>(target);
        const size_t length = size * count;
        // Decided once, at the first piece of the body, when the status and headers are already
        // known; later pieces follow the same choice.
        if (self.Mode == Mode::Unknown) {
            long status = 0;
            char *type = nullptr;
            curl_easy_getinfo(self.Handle, CURLINFO_RESPONSE_CODE, &status);
            curl_easy_getinfo(self.Handle, CURLINFO_CONTENT_TYPE, &type);
            // The type is compared as a prefix and without regard to case, so a parameter after
            // it, as in "; charset=utf-8", still matches. An answer with status 500 is collected
            // instead, which lets ReadAnswer extract its error.
            const bool stream = self.Consume && status == 200 && type &&
                                qstrnicmp(type, self.StreamType, qsizetype(qstrlen(self.StreamType))) == 0;
            self.Mode = stream ? Mode::Stream : Mode::Collect;
        }
        if (self.Mode == Mode::Collect) {
            self.Collected.append(data, qsizetype(length));
            return length;
        }
        // Nothing may be thrown through libcurl: the failure waits until the transfer stops.
        try {
            (*self.Consume)(data, qsizetype(length));
        } catch (...) {
            self.Failure = std::current_exception();
            // Taking fewer bytes than were offered makes libcurl abort the transfer with a write
            // error.
            return 0;
        }
        return length;
    }
};

long AppServerHttpClient::Exchange(const QString &path, const QJsonObject &body, Receiving &receiving)
{
    CURL *curl = FCurl->Get();
    receiving.Handle = curl;
    const QByteArray url = (FBaseUrl + path).toUtf8();
    Payload payload{QJsonDocument(body).toJson(QJsonDocument::Compact)};
    FCurl->Error[0] = 0;
    const ClientTls tls = ApplyClientTls(curl, FBaseUrl);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, nullptr);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(payload.Bytes.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &Payload::Read);
    curl_easy_setopt(curl, CURLOPT_READDATA, &payload);
    const bool again = MaySendAgain(path);
    curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, again ? &Payload::Seek : nullptr);
    curl_easy_setopt(curl, CURLOPT_SEEKDATA, again ? &payload : nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, FCurl->Headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Receiving::Write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiving);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, FCurl->Error);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(FTotalTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    const CURLcode code = curl_easy_perform(curl);
    if (receiving.Failure) {
        Reset(); // the answer was left half read
        std::rethrow_exception(receiving.Failure);
    }
    if (code != CURLE_OK) {
        const QString detail = TransportMessage(code, FCurl->Error);
        Reset(); // a broken keep-alive connection must not be reused
        // A server that refused the TLS session never read the request.
        const QString failure = CurlFailureText(code, detail, FBaseUrl, tls);
        if (failure == detail && !again && RequestMayHaveArrived(code, payload.Given, payload.Bytes.size()))
            throw ECallOutcomeUnknown(NoAnswerText(
                code, detail, u"El servidor de aplicaciones en "_s + FBaseUrl, FTotalTimeoutMs / 1000));
        throw EInOutError(failure);
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    const char *type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    receiving.ContentType = type;
    return status;
}

QJsonObject AppServerHttpClient::Post(const QString &path, const QJsonObject &body)
{
    Receiving receiving;
    const long status = Exchange(path, body, receiving);
    return ReadAnswer(status, receiving.Collected, receiving.ContentType);
}

QJsonObject AppServerHttpClient::PostStreamed(const QString &path, const QJsonObject &body,
                                              const char *streamType,
                                              const std::function<void(const char *, qsizetype)> &consume)
{
    Receiving receiving;
    receiving.StreamType = streamType;
    // Holding a pointer is enough because Exchange blocks until the transfer is over. The callback
    // runs inside curl_easy_perform, so it must not use this same client.
    receiving.Consume = &consume;
    const long status = Exchange(path, body, receiving);
    if (receiving.Mode == Receiving::Mode::Stream)
        return {};
    return ReadAnswer(status, receiving.Collected, receiving.ContentType);
}

QJsonObject AppServerHttpClient::ReadAnswer(long status, const QByteArray &answer,
                                            const QByteArray &contentType) const
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &parseError);
    // True for an empty body, broken JSON, or valid JSON that is not an object. A 413 or 503 that
    // does carry a JSON object skips the next two cases and reports the server's own message.
    const bool outside = parseError.error != QJsonParseError::NoError || !doc.isObject();
    if (outside && status == 413)
        throw Exception(
            QStringLiteral("La petición es más grande de lo que acepta el servidor de aplicaciones "
                           "en %1 (HTTP 413): envíe menos datos en una llamada.")
                .arg(FBaseUrl));
    if (outside && status == 503)
        throw EInOutError(
            QStringLiteral("El servidor de aplicaciones en %1 está ocupado con otras peticiones "
                           "grandes (HTTP 503); vuelva a intentarlo en unos segundos.")
                .arg(FBaseUrl));
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        // A short plain-text answer says why (a TLS server asked over plain HTTP, a proxy).
        const QString said = contentType.startsWith("text/plain") && answer.size() < 512
                                 ? QStringLiteral(": ") + QString::fromUtf8(answer).trimmed()
                                 : QString();
        throw Exception(
            QStringLiteral("El servidor de aplicaciones en %1 respondió algo que no es del protocolo "
                           "(HTTP %2%3). Compruebe que la dirección es la del servidor de aplicaciones.")
                .arg(FBaseUrl)
                .arg(status)
                .arg(said));
    }
    const QJsonObject object = doc.object();
    // Both conditions are needed: "ok" true with status 500, or status 200 with "ok" missing, is
    // treated as an error.
    if (status == 200 && object.value(u"ok").toBool())
        return object;
    // A missing "error" gives an empty object, hence an empty kind and the fallback message below.
    // With {"error":{"kind":"database","message":"x"}} the caller gets EDatabaseError("x").
    const QJsonObject error = object.value(u"error").toObject();
    QString message = error.value(u"message").toString();
    if (message.isEmpty())
        message = QStringLiteral("El servidor de aplicaciones rechazó la petición (HTTP %1)").arg(status);
    RaiseWireError(error.value(u"kind").toString(), message);
}

void RaiseWireError(const QString &kind, const QString &message)
{
    if (kind == u"database")
        throw EDatabaseError(message);
    if (kind == u"transport")
        throw EInOutError(message);
    // An empty or unknown kind ends here, so a new kind from the server still raises.
    throw Exception(message);
}

} // namespace kferrox
