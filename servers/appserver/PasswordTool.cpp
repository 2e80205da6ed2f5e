/*
 * Replaces a user's stored credentials. SetPasswordFromInput reads the password, applies the
 * policy and asks for confirmation before SetPassword opens a write transaction, so a refused
 * password never reaches the database.
 */
#include "servers/appserver/PasswordTool.h"

#include "core/Console.h"
#include "core/Errors.h"
#include "servers/appserver/PasswordHash.h"
#include "servers/appserver/SqlErrors.h"

#include <QDateTime>
#include <QSqlQuery>

#include <cstdio>

#include <unistd.h>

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
    // Derived before the transaction begins, so the slow key derivation does not hold it open.
    const PasswordHash hash = PasswordHash::Create(password);
    const QString now = QDateTime::currentDateTime().toString(u"yyyy-MM-dd hh:mm:ss.zzz"_s);
    QSqlDatabase db = database.Connection();
    WriteTransaction transaction(database, db);
    CredentialsAccess access;
    QSqlQuery query(db);
    query.prepare(u"SELECT COD_USUA FROM GN_USUAR WHERE UPPER(RTRIM(COD_USUA)) = ?"_s);
    query.addBindValue(code);
    Exec(query);
    if (!query.next())
        throw Exception(u"no existe el usuario %1 en GN_USUAR"_s.arg(code));
    // The code as GN_USUAR spells it, not the upper-case form used for the search, is the key in
    // GN_CLAVE.
    const QString stored = query.value(0).toString().trimmed();
    query.finish();
    query.prepare(u"DELETE FROM GN_CLAVE WHERE COD_USUA = ?"_s);
    query.addBindValue(stored);
    Exec(query);
    query.prepare(
        u"INSERT INTO GN_CLAVE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_USUA, ALG_CLAV, ITE_CLAV, SAL_CLAV, "
        "HAS_CLAV) VALUES (?, ?, 'A', ?, ?, ?, ?, ?)"_s);
    // The order must follow the column list; ACT_ESTA takes no value here because the statement
    // has it as a literal.
    for (const QVariant &value :
         QVariantList{stored.left(8), now, stored, hash.algorithm, hash.iterations, hash.salt, hash.hash})
        query.addBindValue(value);
    Exec(query);
    transaction.Commit();
}

QString PasswordPolicyProblem(const QString &user, const QString &password)
{
    // size() counts UTF-16 units, so a character outside the basic plane counts as two.
    if (password.size() < kMinimumPasswordLength)
        return u"la contraseña debe tener al menos %1 caracteres (tiene %2)"_s.arg(kMinimumPasswordLength)
            .arg(password.size());
    if (password.trimmed().compare(user.trimmed(), Qt::CaseInsensitive) == 0)
        return u"la contraseña no puede ser el código del usuario"_s;
    return QString();
}

void SetPasswordFromInput(Database &database, const QString &user)
{
    const QString code = user.trimmed().toUpper();
    // End of input and an empty line both become an empty password, refused below.
    const QString password = ReadSecretLine(u"Contraseña nueva de %1: "_s.arg(code)).value_or(QString());
    if (password.isEmpty())
        throw Exception(u"no se recibió ninguna contraseña en la entrada estándar; no se cambió nada"_s);
    if (const QString problem = PasswordPolicyProblem(code, password); !problem.isEmpty())
        throw Exception(problem + u"; no se cambió nada"_s);
    // The terminal test comes first, so piped input needs only one line.
    if (isatty(STDIN_FILENO) && ReadSecretLine(u"Repítala: "_s).value_or(QString()) != password)
        throw Exception(u"las dos contraseñas no coinciden; no se cambió nada"_s);
    SetPassword(database, user, password);
    PrintLine(stderr, u"kferrox-appserver: contraseña de %1 cambiada"_s.arg(code));
}

} // namespace kferrox::appserver
