#pragma once
// The persons kferrox-import has looked up in this run, so that a batch of files asks the
// application server once for all its persons and a person is never asked for twice.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace kferrox::tools {

class BatchRecords;

class KnownPersons {
public:
    explicit KnownPersons(BatchRecords &lote) : FLote(lote) {}

    // Looks up at once those of `ids` not known yet. A look-up that fails leaves them unknown,
    // so each is asked alone and its file gets the reason.
    void Prefetch(qint32 empresa, const QString &typEmpl, const QList<qint64> &ids);
    // Empty when the person was not looked up.
    std::optional<bool> Existe(qint32 empresa, qint64 id, const QString &typEmpl) const;

private:
    static QString Clave(qint32 empresa, qint64 id, const QString &typEmpl);

    BatchRecords &FLote;
    QHash<QString, bool> FConocidas;
};

} // namespace kferrox::tools
