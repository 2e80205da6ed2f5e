#pragma once
// The dataset providers the module names. A provider runs the command text the dataset
// sends; without one it runs its own query. Its own query may use the session's values
// :SES_COD_USUA (the user) and :SES_COD_EMPR (the current company), which only the server
// binds. A provider with a main table and key fields also applies change logs to that table.

#include <QString>
#include <QStringList>

namespace kferrox::appserver {

struct ProviderDefinition {
    QString name;
    QString defaultQuery; // empty: the dataset must send its command text
    QString mainTable;    // empty: read-only
    QStringList keyFields;

    bool AcceptsChanges() const { return !mainTable.isEmpty(); }
};

class ProviderRegistry {
public:
    // Every provider of the module.
    static const ProviderRegistry &Standard();

    // Case-insensitive, as provider names are; nullptr when there is none.
    const ProviderDefinition *Find(const QString &name) const;
    const QList<ProviderDefinition> &All() const { return FProviders; }

private:
    explicit ProviderRegistry(QList<ProviderDefinition> providers) : FProviders(std::move(providers)) {}
    QList<ProviderDefinition> FProviders;
};

// Session values a provider's own query may use.
inline const QString kSessionUserParameter = QStringLiteral("SES_COD_USUA");
inline const QString kSessionCompanyParameter = QStringLiteral("SES_COD_EMPR");

} // namespace kferrox::appserver
