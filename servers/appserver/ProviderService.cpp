#include "servers/appserver/ProviderService.h"

#include "core/Errors.h"
#include "servers/appserver/ChangeApplier.h"
#include "servers/appserver/MailboxGuard.h"
#include "servers/appserver/ProviderRegistry.h"
#include "servers/appserver/QueryCursor.h"
#include "servers/appserver/WireError.h"
#include "servers/appserver/WireJson.h"

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

namespace {

// The reference points into the static registry, so it outlives the request.
const ProviderDefinition &FindProvider(const QJsonObject &request)
{
    const QString name = RequiredName(request, u"provider"_s);
    const ProviderDefinition *provider = ProviderRegistry::Standard().Find(name);
    if (!provider)
        throw WireError::Unknown(u"El proveedor %1 no existe en el servidor de aplicaciones."_s.arg(name));
    return *provider;
}

// A missing or empty rowFormat means JSON. The comparison is case-sensitive, so "Binary" is
// refused.
RowFormat ReadRowFormat(const QJsonObject &request)
{
    const QString format = OptionalString(request, u"rowFormat"_s);
    if (format.isEmpty() || format == u"json"_s)
        return RowFormat::Json;
    if (format == u"binary"_s)
        return RowFormat::Binary;
    throw WireError::Malformed(u"rowFormat debe ser \"json\" o \"binary\"."_s);
}

} // namespace

// Both arguments are kept as references and must outlive the service; the streams Open returns are
// handed the same runner.
ProviderService::ProviderService(StatementRunner &runner, const SqlDialect &dialect)
    : FRunner(runner), FDialect(dialect)
{
}

std::unique_ptr<RowStream> ProviderService::Open(const Session &session, const WireRequest &wire)
{
    const QJsonObject &request = wire.fields;
    const ProviderDefinition &provider = FindProvider(request);
    const QString commandText = OptionalString(request, u"commandText"_s);
    QString text = commandText.trimmed().isEmpty() ? provider.defaultQuery : commandText;
    if (text.trimmed().isEmpty())
        throw WireError::Malformed(
            u"El proveedor %1 necesita el texto de la consulta (commandText)."_s.arg(provider.name));

    QHash<QString, Variant> values;
    for (auto &[name, value] : RequestParams(wire))
        values.insert(name, value);
    // Only the server speaks for the session.
    values.insert(kSessionUserParameter, Variant(session.user));
    values.insert(kSessionCompanyParameter, Variant(session.company));

    const int packetRecords = OptionalInt(request, u"packetRecords"_s, -1);
    if (packetRecords < -1)
        throw WireError::Malformed(u"packetRecords debe ser -1 (todas las filas), 0 o un número de filas."_s);

    if (FRunner.Catalog().HasTable(kUsersTable)) {
        QStringList columns;
        for (const ColumnInfo &column : FRunner.Catalog().Columns(kUsersTable))
            columns << column.name;
        text = GuardMailboxQuery(text, columns, kSessionUserParameter, kMailboxView,
                                 FDialect.Engine() == SqlEngine::PostgreSQL ? SqlQuoting::PostgreSQL
                                                                            : SqlQuoting::Suite);
    }
    const TranslatedSql sql = FDialect.Translate(text);
    if (!sql.IsQuery())
        throw EDatabaseError(
            u"El proveedor %1 solo ejecuta consultas (SELECT); los cambios van por ApplyUpdates "
            "o EjecutarSQL."_s.arg(provider.name));
    const RowFormat format = ReadRowFormat(request);
    return std::make_unique<RowStream>(FRunner.OpenQuery(sql, values, packetRecords, session.user), format,
                                       FRunner);
}

// A rejected record does not make the call fail: the answer keeps ok true and lists the rejection
// under errors, so the caller has to look there as well as at applied.
QJsonObject ProviderService::Apply(const Session &session, const QJsonObject &request)
{
    const ProviderDefinition &provider = FindProvider(request);
    if (!provider.AcceptsChanges())
        throw WireError::Unknown(
            u"El proveedor %1 es de solo lectura: no acepta cambios."_s.arg(provider.name));
    const int maxErrors = OptionalInt(request, u"maxErrors"_s, -1);
    const QList<DeltaRecord> delta = ReadDelta(RequiredArray(request, u"delta"_s));

    ChangeApplier applier(FRunner, provider);
    const ApplyOutcome outcome = applier.Apply(delta, maxErrors, session.user);
    QJsonArray errors;
    // When an error carries no current row, "current" is sent as JSON null rather than as an empty
    // object.
    for (const RecordError &error : outcome.errors)
        errors.append(
            QJsonObject{{u"index"_s, error.index},
                        {u"message"_s, error.message},
                        {u"current"_s, error.current.isEmpty() ? QJsonValue() : QJsonValue(error.current)}});
    return {{u"ok"_s, true}, {u"applied"_s, outcome.applied}, {u"errors"_s, errors}};
}

} // namespace kferrox::appserver
