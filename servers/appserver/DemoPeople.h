#pragma once
// The demo's employees and applicants: Spanish names picked from db/demo/nombres.txt by a
// fixed pseudo-random sequence, so every seed produces the same people with the same
// identification numbers (each below 2^31, as bulk-load file names require).

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kferrox::appserver {

struct DemoPerson {
    double id;
    QString givenNames; // NOM_EMPL
    QString surnames;   // APE_EMPL
};

class DemoPeople {
public:
    // `namesText`: the lists file. Throws kferrox::Exception when a list is missing.
    explicit DemoPeople(const QString &namesText);

    QList<DemoPerson> Make(int count);
    // A number in [0, bound).
    quint32 Next(quint32 bound);

private:
    quint32 FState = 20240115u;
    QStringList FMen;
    QStringList FWomen;
    QStringList FSurnames;
    QSet<qint64> FUsedIds;
};

} // namespace kferrox::appserver
