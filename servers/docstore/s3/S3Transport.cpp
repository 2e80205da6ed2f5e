#include "servers/docstore/s3/S3Transport.h"

#include "servers/docstore/s3/S3Digest.h"
#include "soap/CurlOutcome.h"

#include <curl/curl.h>

#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace kferrox::s3 {

namespace {

void EnsureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An error's body is a short XML document; more than this is not read.
constexpr qsizetype kMaxErrorBody = 64 * 1024;

struct Transfer {
    const S3Request *Request = nullptr;
    S3Response *Response = nullptr;
    qint64 Position = 0; // of the body, from its start
    qint64 Given = 0;    // the most of the body handed to libcurl
    bool SinkStopped = false;
};

size_t ReadBody(char *buffer, size_t size, size_t count, void *data)
{
    auto *transfer = static_cast<Transfer *>(data);
    const S3Request &request = *transfer->Request;
    const qint64 total = request.BodyFd >= 0 ? request.BodySize : request.BodyBytes.size();
    const qint64 want = qMin<qint64>(qint64(size * count), total - transfer->Position);
    if (want <= 0)
        return 0;
    qint64 got = want;
    if (request.BodyFd >= 0) {
        ssize_t read;
        do
            read =
                ::pread(request.BodyFd, buffer, size_t(want), off_t(request.BodyOffset + transfer->Position));
        while (read < 0 && errno == EINTR);
        // A file that ends early would send fewer bytes than announced: the request is given up.
        if (read <= 0)
            return CURL_READFUNC_ABORT;
        got = read;
    } else {
        std::memcpy(buffer, request.BodyBytes.constData() + transfer->Position, size_t(want));
    }
    transfer->Position += got;
    transfer->Given = qMax(transfer->Given, transfer->Position);
    return size_t(got);
}

// A kept connection found closed is retried by libcurl, which then reads the body again.
int SeekBody(void *data, curl_off_t offset, int origin)
{
    auto *transfer = static_cast<Transfer *>(data);
    if (origin != SEEK_SET || offset < 0)
        return CURL_SEEKFUNC_CANTSEEK;
    transfer->Position = qint64(offset);
    return CURL_SEEKFUNC_OK;
}

size_t ReadHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *response = static_cast<Transfer *>(userData)->Response;
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    const QByteArray lower = line.toLower();
    if (line.startsWith("HTTP/")) {
        // A new status line (after 100 Continue) starts the headers afresh.
        const QList<QByteArray> parts = line.split(' ');
        response->Status = parts.size() > 1 ? parts.at(1).toLong() : 0;
        response->ETag.clear();
        response->LastModified.clear();
    } else if (lower.startsWith("etag:")) {
        QByteArray tag = line.mid(5).trimmed();
        if (tag.size() >= 2 && tag.startsWith('"') && tag.endsWith('"'))
            tag = tag.mid(1, tag.size() - 2);
        response->ETag = tag;
    } else if (lower.startsWith("last-modified:")) {
        response->LastModified = line.mid(14).trimmed();
    }
    return size * count;
}

size_t WriteBody(char *data, size_t size, size_t count, void *userData)
{
    auto *transfer = static_cast<Transfer *>(userData);
    const size_t bytes = size * count;
    const long status = transfer->Response->Status;
    if (status >= 200 && status < 300 && transfer->Request->Sink) {
        if (transfer->Request->Sink(data, bytes))
            return bytes;
        transfer->SinkStopped = true;
        return 0;
    }
    QByteArray &body = transfer->Response->Body;
    const bool error = status < 200 || status >= 300;
    if (!error || body.size() < kMaxErrorBody)
        body.append(data, error ? qMin(qsizetype(bytes), kMaxErrorBody - body.size()) : qsizetype(bytes));
    return bytes;
}

struct SlistDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

QByteArray Encode(const QString &text)
{
    // S3's canonical form: everything but A-Z a-z 0-9 - _ . ~ as %XX, which is also what
    // libcurl signs, since it signs the path and query as they are sent.
    return QUrl::toPercentEncoding(text);
}

} // namespace

S3Transport::S3Transport(const S3Settings &settings)
    : FSettings(settings), FSigV4("aws:amz:" + settings.Region.toUtf8() + ":s3")
{
    EnsureCurlInitialised();
}

S3Transport::~S3Transport()
{
    for (void *curl : FIdle)
        curl_easy_cleanup(static_cast<CURL *>(curl));
}

void *S3Transport::Take()
{
    {
        std::lock_guard lock(FMutex);
        if (!FIdle.empty()) {
            void *curl = FIdle.back();
            FIdle.pop_back();
            // The last request's options go; its open connection stays.
            curl_easy_reset(static_cast<CURL *>(curl));
            return curl;
        }
    }
    CURL *curl = curl_easy_init();
    if (!curl)
        throw ES3Error("No se pudo preparar una conexión con el almacén de objetos (libcurl).", 0, {});
    return curl;
}

void S3Transport::Give(void *curl, bool keep)
{
    if (keep) {
        std::lock_guard lock(FMutex);
        FIdle.push_back(curl);
        return;
    }
    curl_easy_cleanup(static_cast<CURL *>(curl));
}

QByteArray S3Transport::Url(const QString &key, const QList<QPair<QString, QString>> &query) const
{
    QByteArray url = FSettings.Endpoint.toUtf8();
    while (url.endsWith('/'))
        url.chop(1);
    url += '/' + Encode(FSettings.Bucket);
    if (!key.isEmpty()) {
        QByteArrayList segments;
        for (const QString &segment : key.split(u'/'))
            segments.append(Encode(segment));
        url += '/' + segments.join('/');
    }
    if (!query.isEmpty()) {
        // SigV4 wants the query sorted by name; libcurl signs it in the order given.
        QList<QPair<QByteArray, QByteArray>> encoded;
        for (const auto &[name, value] : query)
            encoded.append({Encode(name), Encode(value)});
        std::sort(encoded.begin(), encoded.end());
        QByteArrayList pairs;
        for (const auto &[name, value] : encoded)
            pairs.append(name + '=' + value);
        url += '?' + pairs.join('&');
    }
    return url;
}

S3Response S3Transport::Perform(const S3Request &request, const QString &what)
{
    CURL *curl = static_cast<CURL *>(Take());
    S3Response response;
    Transfer transfer{&request, &response};

    const QByteArray sha = request.Sha256Hex.isEmpty() ? QByteArray(kEmptySha256) : request.Sha256Hex;
    curl_slist *list = curl_slist_append(nullptr, QByteArray("x-amz-content-sha256: " + sha).constData());
    if (!request.ContentMd5.isEmpty())
        list =
            curl_slist_append(list, QByteArray("Content-MD5: " + request.ContentMd5.toBase64()).constData());
    if (!request.ContentType.isEmpty())
        list = curl_slist_append(list, QByteArray("Content-Type: " + request.ContentType).constData());
    // "Expect:" is not sent to switch libcurl's 100-continue off: libcurl 7.88 signs that empty
    // header and then leaves it out, and the gateway refuses the signature. libcurl asks for
    // 100-continue only for bodies above 1 MB, where the extra round trip costs little.
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);

    const QByteArray url = Url(request.Key, request.Query);
    const QByteArray user = FSettings.AccessKey.toUtf8();
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, FSigV4.constData());
    // Apart, so that a ':' in the access key cannot move the split.
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, FSettings.SecretKey.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &ReadHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(FSettings.ConnectTimeoutMs));
    // A request in which nothing moves for the stall time is given up.
    const int stallSeconds = qMax(1, (FSettings.StallTimeoutMs + 999) / 1000);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(stallSeconds));
    if (!FSettings.CaFile.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, FSettings.CaFile.toLocal8Bit().constData());

    const qint64 bodySize = request.BodyFd >= 0 ? request.BodySize : request.BodyBytes.size();
    if (request.Method == "PUT") {
        curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(bodySize));
    } else if (request.Method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(bodySize));
    } else if (request.Method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (request.Method != "GET") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.Method.constData());
    }
    if (request.Method == "PUT" || request.Method == "POST") {
        curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadBody);
        curl_easy_setopt(curl, CURLOPT_READDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_SEEKFUNCTION, &SeekBody);
        curl_easy_setopt(curl, CURLOPT_SEEKDATA, &transfer);
    }

    const CURLcode code = curl_easy_perform(curl);
    long connects = 0;
    curl_easy_getinfo(curl, CURLINFO_NUM_CONNECTS, &connects);
    FConnects += connects;
    curl_off_t length = -1;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
        response.ContentLength = qint64(length);
    curl_off_t connected = 0;
    curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
    // The pooled handle must not keep pointers into this call.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_PASSWORD, "");
    if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.SinkStopped)) {
        // A transfer stopped half-way leaves its connection in an unknown state.
        Give(curl, code == CURLE_OK);
        response.SinkStopped = code != CURLE_OK;
        return response;
    }
    // A connection that failed in the middle of a request is not kept.
    Give(curl, false);
    const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer).trimmed()
                                          : QString::fromUtf8(curl_easy_strerror(code));
    const QString address = u"el almacén de objetos en "_s + FSettings.Endpoint;
    QString text;
    if (code == CURLE_OPERATION_TIMEDOUT && connected == 0)
        text = ConnectTimeoutText(detail, address, qMax(1, FSettings.ConnectTimeoutMs / 1000));
    else if (RequestMayHaveArrived(code, transfer.Given, bodySize))
        text = NoAnswerText(code, detail, address, stallSeconds);
    else if (code == CURLE_OPERATION_TIMEDOUT)
        text = StalledSendText(detail, address, stallSeconds);
    else
        text = u"No hubo respuesta del almacén de objetos en %1 (%2)."_s.arg(FSettings.Endpoint, detail);
    throw ES3Error(QString(u"No se pudo "_s + what + u": "_s + text).toStdString(), 0, {});
}

} // namespace kferrox::s3
