#include "servers/appserver/PasswordTool.h"

#include "core/Console.h"
#include "core/Errors.h"
#include "servers/appserver/PasswordHash.h"
#include "servers/appserver/SqlErrors.h"

#include <QDateTime>
#include <QSqlQuery>

#include <cstdio>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

void Exec(QSqlQuery &query)
{
    if (!query.exec())
        throw EDatabaseError(SqlErrorText(query.lastError()));
}

} // namespace

void SetPassword(Database &database, const QString &user, const QString &password)
{
    const QString code = user.trimmed().toUpper();
    const PasswordHash hash = PasswordHash::Create(password);
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss.zzz"_s);
    QSqlDatabase db = database.Connection();
    WriteTransaction transaction(database, db, true);
    CredentialsAccess access;
    QSqlQuery query(db);
    query.prepare(u"SELECT COD_USUA FROM GN_USUAR WHERE UPPER(RTRIM(COD_USUA)) = ?"_s);
    query.addBindValue(code);
    Exec(query);
    if (!query.next())
        throw Exception(u"there is no user %1 in GN_USUAR"_s.arg(code));
    const QString stored = query.value(0).toString().trimmed();
    query.finish();
    query.prepare(u"DELETE FROM GN_CLAVE WHERE COD_USUA = ?"_s);
    query.addBindValue(stored);
    Exec(query);
    query.prepare(
        u"INSERT INTO GN_CLAVE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_USUA, ALG_CLAV, ITE_CLAV, SAL_CLAV, "
        "HAS_CLAV) VALUES (?, ?, 'A', ?, ?, ?, ?, ?)"_s);
    for (const QVariant &value :
         QVariantList{stored.left(8), now, stored, hash.algorithm, hash.iterations, hash.salt, hash.hash})
        query.addBindValue(value);
    Exec(query);
    transaction.Commit();
}

bool SetPasswordFromInput(Database &database, const QString &user)
{
    const QString password = ReadSecretLine(u"New password: "_s).value_or(QString());
    if (password.isEmpty()) {
        std::fputs("kferrox-appserver: no password given on standard input; nothing changed\n", stderr);
        return false;
    }
    SetPassword(database, user, password);
    std::fprintf(stderr, "kferrox-appserver: password of %s changed\n",
                 user.trimmed().toUpper().toLocal8Bit().constData());
    return true;
}

} // namespace kferrox::appserver
