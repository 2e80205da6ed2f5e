#pragma once
// SHA-256 of a file's content through OpenSSL, which uses the processor's SHA instructions:
// Qt 6.4's own SHA-256 is about fifteen times slower, and the import hashes every byte twice
// (at the review and again before the upload).

#include <QByteArray>
#include <QString>

#include <memory>

namespace kferrox {

class ContentHash {
public:
    ContentHash();
    ~ContentHash();
    ContentHash(const ContentHash &) = delete;
    ContentHash &operator=(const ContentHash &) = delete;

    void AddData(const char *data, qsizetype size);
    void AddData(const QByteArray &bytes) { AddData(bytes.constData(), bytes.size()); }
    // The digest in lower-case hexadecimal; the hash starts again afterwards.
    QString HexResult();

    static QString HexOf(const QByteArray &bytes);

private:
    struct Context;
    std::unique_ptr<Context> FContext;
};

} // namespace kferrox
