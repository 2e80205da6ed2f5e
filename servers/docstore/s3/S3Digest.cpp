#include "servers/docstore/s3/S3Digest.h"

#include "core/ContentHash.h"
#include "servers/docstore/StoreErrors.h"

#include <openssl/evp.h>

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace kferrox::s3 {

namespace {

struct MdContext {
    explicit MdContext(const EVP_MD *md) : Context(EVP_MD_CTX_new())
    {
        if (!Context || EVP_DigestInit_ex(Context, md, nullptr) != 1)
            throw EStoreError("No se pudo preparar el cálculo de la suma de control (OpenSSL).");
    }
    ~MdContext() { EVP_MD_CTX_free(Context); }
    MdContext(const MdContext &) = delete;
    MdContext &operator=(const MdContext &) = delete;
    void Update(const void *data, size_t size) { EVP_DigestUpdate(Context, data, size); }
    QByteArray Final()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(Context, digest, &length);
        return QByteArray(reinterpret_cast<const char *>(digest), int(length));
    }
    EVP_MD_CTX *Context;
};

} // namespace

RangeDigests DigestRange(int fd, qint64 offset, qint64 length, ContentHash *whole)
{
    MdContext sha(EVP_sha256());
    MdContext md5(EVP_md5());
    std::vector<char> buffer(1 << 20);
    qint64 done = 0;
    while (done < length) {
        const size_t want = size_t(qMin<qint64>(qint64(buffer.size()), length - done));
        const ssize_t got = ::pread(fd, buffer.data(), want, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ThrowSystemError("No se pudo leer el archivo que se sube al almacén de objetos", errno);
        if (got == 0)
            throw EStoreError("El archivo que se sube al almacén de objetos es más corto de lo esperado: "
                              "cambió mientras se subía.");
        sha.Update(buffer.data(), size_t(got));
        md5.Update(buffer.data(), size_t(got));
        if (whole)
            whole->AddData(buffer.data(), qsizetype(got));
        done += got;
    }
    return {sha.Final().toHex(), md5.Final()};
}

} // namespace kferrox::s3
