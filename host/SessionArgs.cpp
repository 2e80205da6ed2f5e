#include "host/SessionArgs.h"

#include "core/TextUtils.h"

#include <QStringList>

namespace kferrox {

namespace {

// Cuts the filter into tokens: runs of characters other than spaces and double quotes, or a
// quoted clause (spaces kept, quotes dropped). A quote right after other characters ends that
// token and opens a quoted one, so `X"AND A = 1"` gives X and the whole clause.
QStringList CortarFiltro(QString resto)
{
    QStringList tokens;
    while (!Trim(resto).isEmpty()) {
        const QString restoLimpio = Trim(resto);
        QString token;
        bool citado = false;
        for (qsizetype i = 0; i < resto.size(); ++i) {
            const QChar c = resto.at(i);
            if (c == u' ')
                break;
            if (c == u'"') {
                citado = i == 0;
                break;
            }
            token += c;
            if (Trim(token) == restoLimpio)
                break;
        }

        if (citado) {
            resto = resto.mid(1);
            const qsizetype cierre = resto.indexOf(u'"');
            if (cierre < 0) {
                // No closing quote: nothing is kept from this clause.
                tokens.append(QString());
                resto = Trim(resto);
            } else {
                tokens.append(Trim(resto.left(cierre)));
                resto = Trim(resto.mid(cierre + 1));
            }
            continue;
        }

        tokens.append(Trim(token));
        if (!token.isEmpty()) {
            const qsizetype pos = resto.indexOf(token, 0, Qt::CaseSensitive);
            if (pos >= 0)
                resto.remove(pos, token.size());
        }
        resto = Trim(resto);
    }
    return tokens;
}

} // namespace

QString ReducirFiltro(const QString &pStFiltro)
{
    if (Trim(pStFiltro).isEmpty())
        return pStFiltro;
    const QStringList tokens = CortarFiltro(pStFiltro);
    for (const QString &token : tokens) {
        if (UpperCase(token).startsWith(u"AND"))
            return token;
    }
    return QString();
}

TVersionFecha SepararVersionFecha(const QString &pStArgumento)
{
    const QStringList campos = pStArgumento.split(u';');
    return {campos.value(0), campos.value(1)};
}

} // namespace kferrox
