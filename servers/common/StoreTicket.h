#pragma once
// The document store's ticket: a short-lived proof, signed by the application server, that a
// session's user may reach one company's attachments. HMAC-SHA256 over the user, the company
// and the expiry, with a key the application server and the store share (a file only their
// service account reads). The ticket is a bearer credential: never logged.
//
//   1.<user, base64url>.<company>.<expiry, Unix seconds>.<HMAC, base64url>

#include <QByteArray>
#include <QString>

#include <memory>

namespace kferrox::servers {

class StoreTicketKey {
public:
    // How long a ticket is good for.
    static constexpr qint64 kLifetimeSeconds = 15 * 60;

    // The key in the first line of `file` (at least 32 characters). Raises Exception naming
    // `option` and the file when it cannot be read, is too short or other users may read it.
    static std::shared_ptr<const StoreTicketKey> Load(const QString &file, const QString &option);
    explicit StoreTicketKey(QByteArray key);

    QString Sign(const QString &user, qint32 company, qint64 expiresAt) const;
    // Empty when `ticket` is good for `company` at `now` (Unix seconds); else why not.
    QString Check(const QString &ticket, qint32 company, qint64 now) const;

private:
    QByteArray Mac(const QByteArray &user, qint32 company, qint64 expiresAt) const;
    QByteArray FKey;
};

// The current time in Unix seconds.
qint64 UnixSeconds();

} // namespace kferrox::servers
