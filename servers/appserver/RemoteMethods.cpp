#include "servers/appserver/RemoteMethods.h"

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "core/VariantJson.h"
#include "servers/appserver/MailboxGuard.h"
#include "servers/appserver/WireError.h"

#include <QJsonArray>
#include <QSqlQuery>

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// How many by-reference arguments each method has; fewer sent are padded with Empty.
int Arity(const QString &method)
{
    // Dispatch and the methods index args without checking its size, so a number here must cover
    // the highest index the method uses. PROGRAMLOGIN, for example, writes args[2] and needs 3.
    static const QHash<QString, int> arity = {
        {u"SET_APPSERVER"_s, 2},     {u"PROGRAMLOGIN"_s, 3}, {u"ASIGNAEMPRESA"_s, 1},
        {u"ACTUALIZARSALIDAS"_s, 1}, {u"GENERIC"_s, 2},      {u"BUSCARFECHASERVIDOR"_s, 0},
        {u"EJECUTARSQL"_s, 3},       {u"DIVIPOL"_s, 3},
    };
    // -1 marks an unknown method, since 0 is a valid count (BUSCARFECHASERVIDOR).
    return arity.value(method.toUpper(), -1);
}

// DiviPol returns this in place of a name when no row has the given codes.
const QString kNoExiste = u"NO EXISTE"_s;

} // namespace

RemoteMethods::RemoteMethods(StatementRunner &runner, const SqlDialect &dialect, SessionStore &sessions,
                             const ServerSettings &settings)
    : FRunner(runner), FDialect(dialect), FSessions(sessions), FSettings(settings),
      FLogin(runner, sessions, settings)
{
}

QStringList RemoteMethods::GenericFunctions()
{
    return {u"VersionServidor"_s, u"FechaServidor"_s, u"FechaArchivoServidor"_s, u"Funciones"_s,
            u"TicketAlmacen"_s};
}

QJsonObject RemoteMethods::Call(const QString &method, VariantArray args, const QString &token,
                                const QString &clientAddress, const QString &serverAddress)
{
    const int arity = Arity(method);
    if (arity < 0)
        throw WireError::Unknown(u"El método %1 no existe en el servidor de aplicaciones."_s.arg(method));
    while (args.size() < arity)
        args.append(Variant());
    const Result result = Dispatch(method.toUpper(), args, token, clientAddress, serverAddress);

    QJsonArray outArgs;
    for (const Variant &arg : args)
        outArgs.append(VariantToJson(arg));
    QJsonObject answer{{u"ok"_s, true}, {u"result"_s, VariantToJson(result.value)}, {u"args"_s, outArgs}};
    if (!result.session.isEmpty())
        answer.insert(u"session"_s, result.session);
    return answer;
}

// Returns a copy of the session, so a later change in the store, such as SetCompany, does not show
// in it. An empty token is refused without asking the store.
Session RemoteMethods::RequireSession(const QString &token)
{
    const auto session = token.isEmpty() ? std::nullopt : FSessions.Find(token);
    if (!session)
        throw WireError::Session(u"La sesión no existe o venció; vuelva a iniciar el programa."_s);
    return *session;
}

RemoteMethods::Result RemoteMethods::Dispatch(const QString &method, VariantArray &args, const QString &token,
                                              const QString &clientAddress, const QString &serverAddress)
{
    if (method == u"SET_APPSERVER"_s)
        return {}; // meant for the bridge; a server reached directly has nothing to switch
    if (method == u"PROGRAMLOGIN"_s) {
        LoginService::Outcome outcome = FLogin.Login(args[0], clientAddress, serverAddress);
        args[1] = outcome.response;
        args[2] = Variant(outcome.error);
        return {Variant(outcome.result), outcome.token};
    }

    const Session session = RequireSession(token);
    if (method == u"ASIGNAEMPRESA"_s)
        return {AsignaEmpresa(session, token, args), {}};
    if (method == u"ACTUALIZARSALIDAS"_s) {
        FSessions.Close(token);
        return {};
    }
    if (method == u"GENERIC"_s)
        return {Generic(session, args), {}};
    if (method == u"BUSCARFECHASERVIDOR"_s)
        return {Variant(TDateTime::Now()), {}};
    if (method == u"EJECUTARSQL"_s)
        return {EjecutarSQL(session, args), {}};
    return {DiviPol(session, args), {}};
}

// Changes the current company in the store, so it takes effect for requests that look the session
// up afterwards. Its errors are raised as WireError instead of being returned in an argument.
Variant RemoteMethods::AsignaEmpresa(const Session &session, const QString &token, VariantArray &args)
{
    int company = 0;
    try {
        // Takes both [5] and a plain 5 as company 5.
        const Variant &value = args[0].IsArray() ? args[0][0] : args[0];
        company = value.ToInt();
    } catch (const EConvertError &) {
        throw WireError::Malformed(
            u"AsignaEmpresa espera un arreglo con el código de la empresa (entero)."_s);
    }
    // The right must be checked before SetCompany, because ProviderService binds the stored
    // company into the providers' queries as :SES_COD_EMPR.
    if (!FLogin.HasCompany(session.user, company))
        throw WireError::Forbidden(
            u"El usuario %1 no tiene permisos para la empresa %2."_s.arg(session.user).arg(company));
    FSessions.SetCompany(token, company);
    return {};
}

Variant RemoteMethods::Generic(const Session &session, VariantArray &args)
{
    auto answer = [&](int result, const QString &error, VariantArray outputs = {}) {
        outputs.prepend(Variant(error));
        args[1] = Variant(std::move(outputs));
        return Variant(result);
    };
    if (!args[0].IsArray() || args[0].ArrayCount() < 1)
        return answer(1, u"Generic espera un arreglo [función, entradas...]."_s);
    const QString function = Trim(args[0][0].ToString());
    if (function.compare(u"VersionServidor"_s, Qt::CaseInsensitive) == 0)
        return answer(0, {}, {Variant(FSettings.version)});
    if (function.compare(u"FechaServidor"_s, Qt::CaseInsensitive) == 0)
        return answer(0, {}, {Variant(TDateTime::Now())});
    if (function.compare(u"FechaArchivoServidor"_s, Qt::CaseInsensitive) == 0)
        return answer(0, {}, {Variant(FSettings.serverDate)});
    if (function.compare(u"TicketAlmacen"_s, Qt::CaseInsensitive) == 0) {
        // [company] -> [ticket, seconds it is good for]: what a store started with
        // --require-ticket asks of every request for that company's attachments.
        if (!FSettings.storeTicketKey)
            return answer(1, u"Este servidor de aplicaciones no firma tiquetes del almacén de documentos "
                             u"(--docstore-ticket-key)."_s);
        int company = 0;
        try {
            company = args[0].ArrayCount() > 1 ? args[0][1].ToInt() : session.company;
        } catch (const EConvertError &) {
            return answer(1, u"TicketAlmacen espera el código de la empresa (entero)."_s);
        }
        if (!FLogin.HasCompany(session.user, company))
            return answer(
                1, u"El usuario %1 no tiene permisos para la empresa %2."_s.arg(session.user).arg(company));
        const qint64 lifetime = servers::StoreTicketKey::kLifetimeSeconds;
        const QString ticket =
            FSettings.storeTicketKey->Sign(session.user, company, servers::UnixSeconds() + lifetime);
        return answer(0, {}, {Variant(ticket), Variant(qint32(lifetime))});
    }
    if (function.compare(u"Funciones"_s, Qt::CaseInsensitive) == 0) {
        VariantArray names;
        for (const QString &name : GenericFunctions())
            names.append(Variant(name));
        return answer(0, {}, names);
    }
    return answer(1, u"La función remota '%1' no existe en el servidor de aplicaciones."_s.arg(function));
}

Variant RemoteMethods::EjecutarSQL(const Session &session, VariantArray &args)
{
    auto fail = [&](const QString &error) {
        args[2] = Variant(error);
        return Variant(1);
    };
    const Variant &data = args[0];
    if (!data.IsArray() || data.ArrayCount() < 1 || data[0].kind() != Variant::Kind::String)
        return fail(u"EjecutarSQL espera un arreglo [sentencia, valores de sus parámetros...]."_s);
    int rows = 0;
    try {
        const TranslatedSql sql = FDialect.Translate(data[0].ToString());
        if (!sql.IsDataChange())
            return fail(
                u"EjecutarSQL solo ejecuta INSERT, UPDATE o DELETE; las consultas van por un proveedor."_s);
        CheckMailboxWrite(data[0].ToString(), FDialect.Engine() == SqlEngine::PostgreSQL
                                                  ? SqlQuoting::PostgreSQL
                                                  : SqlQuoting::Suite);
        const VariantArray values = data.ToArray().mid(1);
        ModuleAccess transaction(FRunner.Db(), session.user, ModuleAccess::Mode::Write);
        rows = FRunner.Execute(transaction, sql, values);
        transaction.Commit();
    } catch (const EDatabaseError &e) {
        if (FRunner.Db().HasBrokenConnection())
            throw; // not the statement's fault: answered as a lost connection
        return fail(e.Message());
    } catch (const WireError &e) {
        return fail(e.Message());
    }
    // The rows the statement changed, so that a conditional update can tell it won.
    args[1] = Variant(rows);
    args[2] = Variant(QString());
    return Variant(0);
}

Variant RemoteMethods::DiviPol(const Session &session, VariantArray &args)
{
    auto fail = [&](const QString &error) {
        args[2] = Variant(error);
        return Variant(1);
    };
    if (!args[0].IsArray() || args[0].ArrayCount() < 1 || args[0].ArrayCount() > 4)
        return fail(
            u"DiviPol espera un arreglo de uno a cuatro códigos (país, departamento, municipio, localidad)."_s);
    QList<QVariant> codes;
    try {
        for (const Variant &code : args[0].ToArray())
            codes.append(code.IsEmptyOrNull() ? 0 : code.ToInt());
    } catch (const EConvertError &) {
        return fail(u"Los códigos de la división política deben ser números enteros."_s);
    }
    static const QStringList statements = {
        u"SELECT NOM_PAIS FROM GN_PAISE WHERE COD_PAIS = ?"_s,
        u"SELECT NOM_MPIO FROM GN_DIVIP WHERE COD_PAIS = ? AND COD_DPTO = ? AND COD_MPIO = 0 AND COD_LOCA = 0"_s,
        u"SELECT NOM_MPIO FROM GN_DIVIP WHERE COD_PAIS = ? AND COD_DPTO = ? AND COD_MPIO = ? AND COD_LOCA = 0"_s,
        u"SELECT NOM_MPIO FROM GN_DIVIP WHERE COD_PAIS = ? AND COD_DPTO = ? AND COD_MPIO = ? AND COD_LOCA = ?"_s,
    };
    VariantArray names;
    try {
        Database &database = FRunner.Db();
        QSqlDatabase db = database.Connection();
        if (LoadSessionRights(db, session.user, false).companies.isEmpty())
            return fail(NoCompanyMessage(session.user));
        ReadOnlyScope readOnly(database, db);
        for (qsizetype level = 0; level < codes.size(); ++level) {
            if (level > 0 && codes[level].toInt() == 0) {
                names.append(Variant(QString()));
                continue;
            }
            TranslatedSql sql;
            sql.text = statements[level];
            QSqlQuery query = FRunner.Run(db, sql, codes.mid(0, level + 1));
            names.append(Variant(query.next() ? query.value(0).toString().trimmed() : kNoExiste));
        }
    } catch (const EDatabaseError &e) {
        if (FRunner.Db().HasBrokenConnection())
            throw;
        return fail(e.Message());
    }
    args[1] = Variant(std::move(names));
    args[2] = Variant(QString());
    return Variant(0);
}

} // namespace kferrox::appserver
