// The module's SQL on its way to the database: the local queries' parameter and conditional
// block handling, the application server's mailbox guard, and its dialect step for both
// engines. Text the step accepts must come out as text its own tokenizer can cut again.

#include "FuzzInput.h"

#include "core/Errors.h"
#include "data/dataset/SqlText.h"
#include "servers/appserver/Database.h"
#include "servers/appserver/MailboxGuard.h"
#include "servers/appserver/ProviderRegistry.h"
#include "servers/appserver/SqlDialect.h"
#include "servers/appserver/SqlTokenizer.h"

using namespace Qt::StringLiterals;
using namespace kferrox;
using fuzz::Try;
using namespace kferrox::appserver;

namespace {

void Translate(const SqlDialect &dialect, const QString &sql)
{
    TranslatedSql translated;
    try {
        translated = dialect.Translate(sql);
    } catch (const Exception &) {
        return;
    }
    translated.ParameterNames();
    // Raises on a broken translation: a finding.
    TokenizeSql(translated.text,
                dialect.Engine() == SqlEngine::PostgreSQL ? SqlQuoting::PostgreSQL : SqlQuoting::Suite);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const SqlDialect sqlite(SqlEngine::SQLite, {kCredentialsTable, kLoginFailuresTable});
    static const SqlDialect postgres(SqlEngine::PostgreSQL, {kCredentialsTable, kLoginFailuresTable});
    static const QStringList userColumns = {u"COD_USUA"_s, u"NOM_USUA"_s, u"COD_LANG"_s,
                                            kMailboxPasswordColumn};

    const QString sql = QString::fromUtf8(fuzz::Bytes(data, size));
    Try([&] { SqlParamNames(sql); });
    Try([&] { SqlToPositional(sql); });
    Try([&] { ExpandConditionalBlocks(sql, u"MSSQL"_s); });
    Try([&] { CheckMailboxWrite(sql); });
    Translate(sqlite, sql);
    Translate(postgres, sql);
    Try([&] {
        const QString guarded = GuardMailboxQuery(sql, userColumns, kSessionUserParameter);
        Translate(sqlite, guarded);
        Translate(postgres, guarded);
    });
    return 0;
}
