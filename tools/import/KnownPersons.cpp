#include "tools/import/KnownPersons.h"

#include "importer/RegistrosFerrox.h"
#include "tools/import/BatchRecords.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

QString KnownPersons::Clave(qint32 empresa, qint64 id, const QString &typEmpl)
{
    // Employees and applicants live in different tables: the kind is part of the key.
    return u"%1|%2|%3"_s.arg(EsEmpleado(typEmpl) ? u"I"_s : u"A"_s).arg(empresa).arg(id);
}

void KnownPersons::Prefetch(qint32 empresa, const QString &typEmpl, const QList<qint64> &ids)
{
    QList<qint64> nuevas;
    QSet<qint64> vistas;
    for (const qint64 id : ids)
        if (!FConocidas.contains(Clave(empresa, id, typEmpl)) && !vistas.contains(id)) {
            vistas.insert(id);
            nuevas.append(id);
        }
    if (nuevas.isEmpty())
        return;
    try {
        const QSet<qint64> existentes = FLote.PersonasExistentes(empresa, EsEmpleado(typEmpl), nuevas);
        for (const qint64 id : nuevas)
            FConocidas.insert(Clave(empresa, id, typEmpl), existentes.contains(id));
    } catch (...) {
        // Asked one by one later, where the failure reaches the file it concerns.
    }
}

std::optional<bool> KnownPersons::Existe(qint32 empresa, qint64 id, const QString &typEmpl) const
{
    const auto conocida = FConocidas.constFind(Clave(empresa, id, typEmpl));
    if (conocida == FConocidas.constEnd())
        return std::nullopt;
    return *conocida;
}

} // namespace kferrox::tools
