#include "servers/appserver/LoginService.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "servers/appserver/PasswordHash.h"

#include <QSqlQuery>

#include <optional>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// An unknown user, a user without a stored hash and a wrong password all get this one text, so the
// answer does not tell which it was.
const QString kRefused = u"Usuario o clave incorrectos."_s;

// Spends the time of a real check, so that an unknown user answers as slowly as a wrong password.
void SpendCheckTime(const QString &password)
{
    // Built on the first call and kept, so later calls pay for the verification alone.
    static const PasswordHash decoy = PasswordHash::Create(u"decoy"_s);
    // The result is dropped on purpose; the time spent is what matters.
    decoy.Verify(password);
}

// Wraps text that is sent as written, for the service's own statements; the other fields keep
// their defaults.
TranslatedSql Statement(const QString &text)
{
    TranslatedSql sql;
    sql.text = text;
    return sql;
}

} // namespace

LoginService::LoginService(StatementRunner &runner, SessionStore &sessions, const ServerSettings &settings)
    : FRunner(runner), FSessions(sessions), FSettings(settings),
      FThrottle(runner.Db(), settings.lockoutPeriod)
{
}

LoginService::Outcome LoginService::Login(const Variant &request, const QString &address,
                                          const QString &serverAddress)
{
    Outcome outcome;
    if (!request.IsArray() || request.ArrayCount() < 8) {
        outcome.error = u"La solicitud de inicio de sesión debe ser un arreglo de 8 elementos."_s;
        return outcome;
    }
    const QString user = Trim(request[1].ToString()).toUpper();
    const QString password = request[2].ToString();
    const QString program = Trim(request[5].ToString());
    int company = 0;
    try {
        company = request[4].IsEmptyOrNull() ? 0 : request[4].ToInt();
    } catch (const EConvertError &) {
        outcome.error = u"El código de empresa de la solicitud no es un número."_s;
        return outcome;
    }
    if (user.isEmpty()) {
        outcome.error = u"No se recibió el usuario de la sesión."_s;
        return outcome;
    }

    if (const std::optional<QString> refusal = FThrottle.Admit(user, address)) {
        outcome.error = *refusal;
        return outcome;
    }
    // However the check ends, a thrown error included.
    const struct Admitted {
        LoginThrottle &throttle;
        const QString &user, &address;
        ~Admitted() { throttle.Release(user, address); }
    } admitted{FThrottle, user, address};

    QSqlDatabase db = FRunner.Db().Connection();
    QString userName;
    {
        CredentialsAccess access;
        QSqlQuery query = FRunner.Run(
            db,
            Statement(u"SELECT u.NOM_USUA, u.EST_USUA, c.ALG_CLAV, c.ITE_CLAV, c.SAL_CLAV, c.HAS_CLAV FROM "
                      u"GN_USUAR u "
                      "LEFT JOIN GN_CLAVE c ON c.COD_USUA = u.COD_USUA WHERE UPPER(RTRIM(u.COD_USUA)) = ?"_s),
            {user});
        const bool known = query.next() && !query.value(5).isNull();
        PasswordHash stored;
        QString state;
        if (known) {
            stored.algorithm = query.value(2).toString();
            stored.iterations = query.value(3).toInt();
            stored.salt = query.value(4).toString();
            stored.hash = query.value(5).toString();
            state = query.value(1).toString().trimmed();
            userName = query.value(0).toString().trimmed();
        }
        // An unfinished query keeps its read snapshot: on SQLite the throttle's write on this
        // connection would then fail at once ("database is locked") after any other login's write.
        query.finish();
        if (!known) {
            SpendCheckTime(password);
            FThrottle.Failed(user, address);
            outcome.error = kRefused;
            return outcome;
        }
        const bool rightPassword = stored.Verify(password);
        // Decided after the check, which takes its time either way, and counted either way: the
        // answer and the lockout must not tell a right password from a wrong one.
        if (state != u"A"_s) {
            FThrottle.Failed(user, address);
            outcome.error =
                u"El usuario %1 está inactivo; consulte al administrador del sistema."_s.arg(user);
            return outcome;
        }
        if (!rightPassword) {
            FThrottle.Failed(user, address);
            outcome.error = kRefused;
            return outcome;
        }
    }
    FThrottle.Succeeded(user);

    QSqlQuery programs = FRunner.Run(
        db, Statement(u"SELECT 1 FROM GN_PROGR WHERE UPPER(RTRIM(COD_PROG)) = ?"_s), {program.toUpper()});
    if (!programs.next()) {
        outcome.error = u"El programa %1 no está registrado en el maestro de programas."_s.arg(program);
        return outcome;
    }

    const QList<Company> companies = Companies(db, user);
    // The session starts in the requested company when the user has it, else in the first one.
    Session session{user, program, companies.isEmpty() ? 0 : companies.first().code};
    for (const Company &c : companies)
        if (c.code == company)
            session.company = company;

    try {
        FRunner.Db().PrepareSessionRole(user, !companies.isEmpty());
    } catch (const EDatabaseError &e) {
        if (FRunner.Db().HasBrokenConnection())
            throw;
        outcome.error =
            u"No se pudo preparar la sesión del usuario %1 en la base de datos: %2"_s.arg(user, e.Message());
        return outcome;
    }
    outcome.response = Response(userName, companies, company, serverAddress);
    outcome.token = FSessions.Open(session);
    outcome.result = FSettings.requireLaunchMarker ? 2 : 0;
    return outcome;
}

// Queries the rights again on each call, so a right removed after login is missed no longer than
// until the next call.
bool LoginService::HasCompany(const QString &user, int company)
{
    QSqlDatabase db = FRunner.Db().Connection();
    for (const Company &c : Companies(db, user))
        if (c.code == company)
            return true;
    return false;
}

// The inner join leaves out rights whose company has no row in GN_EMPRE. The user is upper-cased
// here because HasCompany passes it on unchanged.
QList<LoginService::Company> LoginService::Companies(QSqlDatabase &db, const QString &user)
{
    QSqlQuery query = FRunner.Run(
        db,
        Statement(
            u"SELECT e.COD_EMPR, e.NOM_EMPR, r.TIP_USUA, r.PER_USUA FROM GN_UEMPR r "
            "JOIN GN_EMPRE e ON e.COD_EMPR = r.COD_EMPR WHERE UPPER(RTRIM(r.COD_USUA)) = ? ORDER BY e.COD_EMPR"_s),
        {user.toUpper()});
    QList<Company> companies;
    while (query.next())
        companies.append({query.value(0).toInt(), query.value(1).toString().trimmed(),
                          query.value(2).toString().trimmed(), query.value(3).toString().trimmed()});
    return companies;
}

Variant LoginService::Response(const QString &userName, const QList<Company> &companies, int requestedCompany,
                               const QString &serverAddress) const
{
    QStringList codes;
    QStringList names;
    // Without rights in the requested company the string ends at a "C": the program refuses entry.
    QString permissions = QString::number(requestedCompany) + u'C';
    for (const Company &c : companies) {
        codes.append(QString::number(c.code));
        // The client splits the list at commas; a comma inside a name would shift every entry.
        names.append(QString(c.name).replace(u',', u' '));
        if (c.code == requestedCompany)
            permissions = QString::number(c.code) + c.type + c.permissions;
    }
    const bool postgres = FRunner.Db().Engine() == SqlEngine::PostgreSQL;
    const DatabaseConfig &config = FRunner.Db().Config();
    return Variant(VariantArray{
        Variant(postgres ? u"PG"_s : u"SQLITE"_s),
        Variant(config.DatabaseName()),
        Variant(!postgres && !serverAddress.isEmpty() ? serverAddress : config.ServerName()),
        Variant(QString()),
        Variant(false),
        Variant(false),
        Variant(!companies.isEmpty()),
        Variant(codes.join(u',')),
        Variant(names.join(u',')),
        Variant(FSettings.version),
        Variant(FSettings.serverDate),
        Variant(permissions),
        Variant(userName),
        Variant(FSettings.dateFormat),
        Variant::SmallInt(qint16(FSettings.workerThreads)),
        Variant(FSettings.trace),
    });
}

} // namespace kferrox::appserver
