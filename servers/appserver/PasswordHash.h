#pragma once
// Login credentials as salted PBKDF2-HMAC-SHA256 hashes (OpenSSL), stored in GN_CLAVE.

#include <QString>

namespace kferrox::appserver {

struct PasswordHash {
    static inline const QString kAlgorithm = QStringLiteral("PBKDF2-SHA256");
    static constexpr int kDefaultIterations = 120000;

    QString algorithm = kAlgorithm;
    int iterations = kDefaultIterations;
    QString salt; // hex
    QString hash; // hex

    // A new random salt.
    static PasswordHash Create(const QString &password, int iterations = kDefaultIterations);
    // Compares in constant time; false for an unknown algorithm or a malformed record.
    bool Verify(const QString &password) const;
};

} // namespace kferrox::appserver
