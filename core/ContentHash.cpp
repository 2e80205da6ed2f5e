#include "core/ContentHash.h"

#include "core/Errors.h"

#include <openssl/evp.h>

using namespace Qt::StringLiterals;

namespace kferrox {

struct ContentHash::Context {
    EVP_MD_CTX *Md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(Md); }
};

namespace {

void Iniciar(EVP_MD_CTX *md)
{
    if (!md || EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1)
        throw EOutOfResources(u"No se pudo preparar el cálculo SHA-256 (OpenSSL)."_s);
}

} // namespace

ContentHash::ContentHash() : FContext(std::make_unique<Context>())
{
    Iniciar(FContext->Md);
}

ContentHash::~ContentHash() = default;

void ContentHash::AddData(const char *data, qsizetype size)
{
    if (size > 0 && EVP_DigestUpdate(FContext->Md, data, size_t(size)) != 1)
        throw EOutOfResources(u"No se pudo calcular el SHA-256 (OpenSSL)."_s);
}

QString ContentHash::HexResult()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(FContext->Md, digest, &length) != 1)
        throw EOutOfResources(u"No se pudo calcular el SHA-256 (OpenSSL)."_s);
    Iniciar(FContext->Md);
    return QString::fromLatin1(
        QByteArray::fromRawData(reinterpret_cast<const char *>(digest), qsizetype(length)).toHex());
}

QString ContentHash::HexOf(const QByteArray &bytes)
{
    ContentHash hash;
    hash.AddData(bytes);
    return hash.HexResult();
}

} // namespace kferrox
