/*
 * Sets up PostgreSQL so that each session logs in under a role of its own and sees only the
 * companies of its user. Install creates the shared module role, the SQL functions, the mailbox
 * view, the grants and the row policies; Check tells whether that setup is usable and hands out
 * the secret. RoleName and RolePassword derive a login from the user code and that secret, and
 * PrepareRole brings the role in the server into line. The name built here and the parsing in
 * kferrox_usuario() must agree, or a session stands for nobody.
 */
#include "servers/appserver/PgRights.h"

#include "core/Errors.h"
#include "servers/appserver/MailboxGuard.h"
#include "servers/appserver/ModuleRights.h"
#include "servers/appserver/SqlErrors.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSqlError>
#include <QSqlQuery>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// The count is written into each verifier, so a change affects new verifiers only.
constexpr int kScramIterations = 4096;

// For statements that cannot take bound values, such as CREATE ROLE or GRANT. Names and literals
// are pasted into the text, so callers must supply them ready to use.
void Exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw EDatabaseError(SqlErrorText(query.lastError()) + u"\n"_s + sql.left(300));
}

// A null result means either no row or an SQL NULL. Callers use isNull() on "SELECT 1 ..." as a
// test of existence.
QVariant Value(QSqlDatabase &db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw EDatabaseError(SqlErrorText(query.lastError()));
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw EDatabaseError(SqlErrorText(query.lastError()));
    return query.next() ? query.value(0) : QVariant();
}

// O'Neil becomes 'O''Neil'.
QString Literal(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', u"''"_s) + u'\'';
}

// The verifier PostgreSQL keeps for a SCRAM-SHA-256 password: the password itself never
// travels to the database, so no statement log can show it.
QString ScramVerifier(const QString &password)
{
    unsigned char salt[16];
    if (RAND_bytes(salt, sizeof salt) != 1)
        throw EOutOfResources(u"No hay entropía para la contraseña de un rol."_s);
    const QByteArray utf8 = password.toUtf8();
    QByteArray salted(32, '\0');
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), salt, sizeof salt, kScramIterations,
                          EVP_sha256(), int(salted.size()),
                          reinterpret_cast<unsigned char *>(salted.data())) != 1)
        throw EOutOfResources(u"No se pudo derivar la contraseña de un rol."_s);
    // The second argument is the HMAC key, the first the message. Only the hash of the client key
    // goes into the verifier, so the verifier alone does not give what a client needs to log in.
    const QByteArray clientKey =
        QMessageAuthenticationCode::hash("Client Key", salted, QCryptographicHash::Sha256);
    const QByteArray storedKey = QCryptographicHash::hash(clientKey, QCryptographicHash::Sha256);
    const QByteArray serverKey =
        QMessageAuthenticationCode::hash("Server Key", salted, QCryptographicHash::Sha256);
    // The salt is new on every call, so the same password gives a different text each time and
    // verifiers cannot be compared to see whether a password changed.
    return u"SCRAM-SHA-256$%1:%2$%3:%4"_s.arg(kScramIterations)
        .arg(QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(salt), sizeof salt).toBase64()),
             QString::fromLatin1(storedKey.toBase64()), QString::fromLatin1(serverKey.toBase64()));
}

// The user a session role stands for, from session_user: the role cannot change that, and a
// role of another database of the cluster stands for nobody here.
const QString kUserFunction = uR"(
CREATE OR REPLACE FUNCTION kferrox_usuario() RETURNS text LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp AS $$
    SELECT CASE WHEN split_part(session_user::text, '_', 1) = 'kfu'
                 AND split_part(session_user::text, '_', 2) =
                     substr(encode(sha256(convert_to(current_database(), 'UTF8')), 'hex'), 1, 8)
                 AND split_part(session_user::text, '_', 3) ~ '^([0-9a-f]{2})+$'
           THEN convert_from(decode(split_part(session_user::text, '_', 3), 'hex'), 'UTF8') END
$$)"_s;

// SECURITY DEFINER reads gn_uempr with the owner's rights, so the calling role needs none on it.
// session_user stays the login role inside such a function, where current_user would be the owner.
// The fixed search_path keeps a caller from putting another gn_uempr in front. A session that
// stands for nobody compares with NULL and gets no company.
const QString kCompaniesFunction = uR"(
CREATE OR REPLACE FUNCTION kferrox_empresas() RETURNS SETOF smallint LANGUAGE sql STABLE
SECURITY DEFINER SET search_path = %1, pg_temp AS $$
    SELECT cod_empr FROM gn_uempr WHERE upper(rtrim(cod_usua)) = kferrox_usuario()
$$)"_s;

// A program's own table takes the attachment of a row only when the company's tree
// definitions name the table; a definition that is no JSON names nothing.
const QString kWriteFunction = uR"(
CREATE OR REPLACE FUNCTION kferrox_escribe(empresa smallint, tabla text) RETURNS boolean
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = %1, pg_temp AS $$
DECLARE
    definicion text;
BEGIN
    IF empresa IS NULL OR NOT EXISTS (SELECT 1 FROM gn_uempr
            WHERE cod_empr = empresa AND upper(rtrim(cod_usua)) = kferrox_usuario()) THEN
        RETURN false;
    END IF;
    FOR definicion IN SELECT dat_fexd FROM gn_pafex WHERE cod_empr = empresa LOOP
        BEGIN
            IF EXISTS (SELECT 1 FROM jsonb_each(definicion::jsonb) m,
                    jsonb_array_elements(CASE WHEN jsonb_typeof(m.value) = 'array'
                                              THEN m.value ELSE '[]'::jsonb END) e
                    WHERE jsonb_typeof(e) = 'object' AND upper(trim(e->>'tabla')) = upper(tabla)) THEN
                RETURN true;
            END IF;
        EXCEPTION WHEN others THEN
            NULL;
        END;
    END LOOP;
    RETURN false;
END
$$)"_s;

} // namespace

// Can be run again on a database already set up: what exists is kept, replaced, or dropped and
// created anew.
void PgRights::Install(QSqlDatabase &owner)
{
    const QString schema = Value(owner, u"SELECT current_schema()"_s).toString();
    // Roles belong to the whole cluster, so another database may have created this one already.
    if (Value(owner, u"SELECT 1 FROM pg_roles WHERE rolname = ?"_s, {kModuleRole}).isNull())
        Exec(owner, u"CREATE ROLE %1 NOLOGIN"_s.arg(kModuleRole));
    // The key is made once and then kept, because every role password is derived from it and a new
    // key would change them all.
    if (Value(owner, u"SELECT COUNT(*) FROM gn_llses"_s).toInt() == 0) {
        unsigned char bytes[32];
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            throw EOutOfResources(u"No hay entropía para la llave de los roles de sesión."_s);
        Exec(owner,
             u"INSERT INTO gn_llses (cod_llav, val_llav) VALUES (1, %1)"_s.arg(Literal(QString::fromLatin1(
                 QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex()))));
    }

    // The order matters: the other two functions call kferrox_usuario().
    Exec(owner, kUserFunction);
    Exec(owner, kCompaniesFunction.arg(schema));
    Exec(owner, kWriteFunction.arg(schema));
    for (const QString &function :
         {u"kferrox_usuario()"_s, u"kferrox_empresas()"_s, u"kferrox_escribe(smallint, text)"_s}) {
        // PostgreSQL lets PUBLIC execute a new function by default.
        Exec(owner, u"REVOKE ALL ON FUNCTION %1 FROM PUBLIC"_s.arg(function));
        Exec(owner, u"GRANT EXECUTE ON FUNCTION %1 TO %2"_s.arg(function, kModuleRole));
    }

    // Clears the grants of an earlier run, column grants included, so that a right no longer given
    // disappears. It has to come before the grants below.
    Exec(owner, u"REVOKE ALL ON ALL TABLES IN SCHEMA %1 FROM %2"_s.arg(schema, kModuleRole));
    Exec(owner, u"GRANT USAGE ON SCHEMA %1 TO %2"_s.arg(schema, kModuleRole));
    Exec(owner, u"GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA %1 TO %2"_s.arg(schema, kModuleRole));
    // The mailbox passwords: each session reads its own user's through the view, no other.
    QStringList userColumns;
    QStringList viewColumns;
    const SchemaCatalog tables = SchemaCatalog::Load(owner, true);
    for (const ColumnInfo &column : tables.Columns(kUsersTable)) {
        const QString name = column.name.toLower();
        // The view yields this column only in the user's own row and NULL in the others. It is
        // left out of userColumns, so the role gets no direct read of it from the table.
        if (column.name == kMailboxPasswordColumn) {
            viewColumns << u"CASE WHEN upper(rtrim(cod_usua)) = kferrox_usuario() THEN %1 END AS %1"_s.arg(
                name);
            continue;
        }
        userColumns << name;
        viewColumns << name;
    }
    // The view reads gn_usuar with its owner's rights, which is how it can show a column the role
    // was not granted. PostgreSQL accepts the replacement only if existing columns keep their
    // name, type and order, with new ones at the end.
    Exec(owner, u"CREATE OR REPLACE VIEW %1 WITH (security_barrier) AS SELECT %2 FROM gn_usuar"_s.arg(
                    kMailboxView, viewColumns.join(u", "_s)));
    // Loaded again because the catalog above predates the view.
    const SchemaCatalog catalog = SchemaCatalog::Load(owner, true);
    const QString companies = u"cod_empr IN (SELECT kferrox_empresas())"_s;
    for (const QString &upper : catalog.Tables()) {
        const QString table = upper.toLower();
        // The module role gets nothing here; its earlier rights went with the REVOKE on all
        // tables.
        if (IsServerTable(upper)) {
            Exec(owner, u"REVOKE ALL ON %1 FROM PUBLIC"_s.arg(table));
            continue;
        }
        QStringList privileges{u"SELECT"_s};
        if (ModuleMayWrite(upper, WriteKind::Insert))
            privileges << u"INSERT"_s;
        if (ModuleMayWrite(upper, WriteKind::Update))
            privileges << u"UPDATE"_s;
        if (ModuleMayWrite(upper, WriteKind::Delete))
            privileges << u"DELETE"_s;
        // A table-wide SELECT would cover the mailbox password too, so the readable columns are
        // listed one by one.
        if (upper == kUsersTable)
            Exec(owner,
                 u"GRANT SELECT (%1) ON %2 TO %3"_s.arg(userColumns.join(u", "_s), table, kModuleRole));
        else
            Exec(owner, u"GRANT %1 ON %2 TO %3"_s.arg(privileges.join(u", "_s), table, kModuleRole));

        const bool company = catalog.Column(upper, kCompanyColumn).has_value();
        const bool written = privileges.size() > 1;
        QStringList attachment;
        for (const QString &column : ProgramTableColumns())
            if (catalog.Column(upper, column))
                attachment << column.toLower();
        // A table the modules may only read, which belongs to a company and has the attachment
        // column. Its attachment columns alone become updatable, and the kf_programa policy
        // decides for which rows.
        const bool program = company && !written && attachment.contains(u"adj_guid"_s);
        if (program)
            Exec(owner, u"GRANT UPDATE (%1) ON %2 TO %3"_s.arg(attachment.join(u", "_s), table, kModuleRole));
        // Without a company column there is nothing to filter by, so the grants alone apply.
        if (!company)
            continue;
        // From here on a role without a matching policy sees no rows. The owner of the table is
        // not bound by this unless it is forced.
        Exec(owner, u"ALTER TABLE %1 ENABLE ROW LEVEL SECURITY"_s.arg(table));
        // PostgreSQL has no CREATE OR REPLACE for policies. Both are dropped even if only one
        // comes back, since a table may have changed kind since the last run.
        Exec(owner, u"DROP POLICY IF EXISTS kf_empresa ON %1"_s.arg(table));
        Exec(owner, u"DROP POLICY IF EXISTS kf_programa ON %1"_s.arg(table));
        // USING picks the rows a statement can reach and WITH CHECK tests the rows it writes, so a
        // session can neither touch another company's row nor move one of its own there.
        const QString clause =
            written ? u"FOR ALL TO %1 USING (%2) WITH CHECK (%2)"_s : u"FOR SELECT TO %1 USING (%2)"_s;
        // Each half is filled in before they are joined; a single arg() chain over the joined text
        // would mix up their %1 markers.
        Exec(owner, u"CREATE POLICY kf_empresa ON %1 "_s.arg(table) + clause.arg(kModuleRole, companies));
        if (program) {
            const QString check = u"kferrox_escribe(cod_empr, %1)"_s.arg(Literal(upper));
            Exec(owner, u"CREATE POLICY kf_programa ON %1 FOR UPDATE TO %2 USING (%3) WITH CHECK (%3)"_s.arg(
                            table, kModuleRole, check));
        }
    }
}

// An empty result means the roles can be used, and only then is `secret` ready for use. Database
// errors come back as text instead of being thrown.
QString PgRights::Check(QSqlDatabase &owner, QByteArray &secret)
{
    try {
        const QVariant manages =
            Value(owner, u"SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = current_user"_s);
        if (!manages.toBool())
            return u"el rol de la base no puede crear los roles de las sesiones (le falta CREATEROLE)"_s;
        // The role is shared by the cluster but the function belongs to this database, so both are
        // looked up. to_regprocedure gives NULL for a missing function instead of an error.
        if (Value(owner, u"SELECT 1 FROM pg_roles WHERE rolname = ?"_s, {kModuleRole}).isNull() ||
            Value(owner, u"SELECT to_regprocedure('kferrox_empresas()')"_s).isNull())
            return u"faltan el rol %1 y sus permisos"_s.arg(kModuleRole);
        secret = Value(owner, u"SELECT val_llav FROM gn_llses WHERE cod_llav = 1"_s).toString().toLatin1();
        if (secret.isEmpty())
            return u"falta la llave de los roles de las sesiones (GN_LLSES)"_s;
    } catch (const EDatabaseError &e) {
        return e.Message();
    }
    return {};
}

// For user " ana " the name ends in 414e41, the hex of ANA, after kfu_ and eight hex digits of the
// database name's hash. Hex needs no quoting and holds no underscore, so the name splits cleanly
// into three parts. `databaseName` must be what current_database() returns.
QString PgRights::RoleName(const QString &databaseName, const QString &user)
{
    const QByteArray tag =
        QCryptographicHash::hash(databaseName.toUtf8(), QCryptographicHash::Sha256).toHex().left(8);
    const QString role = u"kfu_%1_%2"_s.arg(QString::fromLatin1(tag),
                                            QString::fromLatin1(user.trimmed().toUpper().toUtf8().toHex()));
    // The fixed part takes 13 characters and each byte of the code two, so 25 bytes just fit.
    // PostgreSQL cuts longer names, and two users could then end up with the same role.
    if (role.size() > 63)
        throw EDatabaseError(
            u"El código de usuario %1 es demasiado largo para su rol de PostgreSQL."_s.arg(user.trimmed()));
    return role;
}

// The same secret and role give the same password, so it can be computed again whenever needed and
// does not have to be stored.
QString PgRights::RolePassword(const QByteArray &secret, const QString &role)
{
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(role.toUtf8(), secret, QCryptographicHash::Sha256).toHex());
}

// `role` goes into the statements unquoted, so it must have the form RoleName produces. `member`
// is the wanted state of its membership in the module role.
void PgRights::PrepareRole(QSqlDatabase &owner, const QByteArray &secret, const QString &role, bool member,
                           bool resetPassword)
{
    const QString password = Literal(ScramVerifier(RolePassword(secret, role)));
    if (Value(owner, u"SELECT 1 FROM pg_roles WHERE rolname = ?"_s, {role}).isNull()) {
        try {
            Exec(owner, u"CREATE ROLE %1 LOGIN PASSWORD %2"_s.arg(role, password));
        } catch (const EDatabaseError &) {
            // Another server thread may have created it meanwhile.
            if (Value(owner, u"SELECT 1 FROM pg_roles WHERE rolname = ?"_s, {role}).isNull())
                throw;
        }
    } else if (resetPassword) {
        Exec(owner, u"ALTER ROLE %1 PASSWORD %2"_s.arg(role, password));
    }
    // Only direct membership is looked up, which is what the GRANT and REVOKE below change;
    // neither runs when the state is already right.
    const bool isMember =
        !Value(owner,
               u"SELECT 1 FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid "
               u"JOIN pg_roles u ON u.oid = m.member WHERE g.rolname = ? AND u.rolname = ?"_s,
               {kModuleRole, role})
             .isNull();
    if (member && !isMember)
        Exec(owner, u"GRANT %1 TO %2"_s.arg(kModuleRole, role));
    else if (!member && isMember)
        Exec(owner, u"REVOKE %1 FROM %2"_s.arg(kModuleRole, role));
}

} // namespace kferrox::appserver
