/*
 * Reads lists of names and draws made-up people from them with a repeatable number sequence.
 */
#include "servers/appserver/DemoPeople.h"

#include "core/Errors.h"

namespace kferrox::appserver {

using namespace Qt::StringLiterals;

DemoPeople::DemoPeople(const QString &namesText)
{
    QStringList *list = nullptr;
    for (const QString &raw : namesText.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Lines before the first heading are ignored.
        if (line == u"[hombres]"_s)
            list = &FMen;
        else if (line == u"[mujeres]"_s)
            list = &FWomen;
        else if (line == u"[apellidos]"_s)
            list = &FSurnames;
        else if (list)
            list->append(line);
    }
    // Two surnames are the minimum because Make redraws the second until it differs from the
    // first.
    if (FMen.isEmpty() || FWomen.isEmpty() || FSurnames.size() < 2)
        throw Exception(u"the demo names file lacks one of its lists [hombres], [mujeres], [apellidos]"_s);
}

quint32 DemoPeople::Next(quint32 bound)
{
    // A linear congruential generator: the same sequence on every machine.
    FState = FState * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly, so the lowest eight are dropped. bound must
    // not be zero.
    return (FState >> 8) % bound;
}

// Continues the object's sequence, so an added or removed Next call changes the people that
// follow.
QList<DemoPerson> DemoPeople::Make(int count)
{
    QList<DemoPerson> people;
    for (int i = 0; i < count; ++i) {
        qint64 id = 0;
        do {
            // Identification numbers of 8 to 10 digits, all below 2147483647.
            id = 10000000 + qint64(Next(1000u)) * 2000000 + Next(2000000u);
        } while (FUsedIds.contains(id));
        FUsedIds.insert(id);
        const QStringList &given = Next(2u) ? FMen : FWomen;
        const QString first = given[int(Next(quint32(given.size())))];
        const QString surname1 = FSurnames[int(Next(quint32(FSurnames.size())))];
        QString surname2;
        do {
            surname2 = FSurnames[int(Next(quint32(FSurnames.size())))];
        } while (surname2 == surname1);
        people.append({double(id), first, surname1 + u' ' + surname2});
    }
    return people;
}

} // namespace kferrox::appserver
