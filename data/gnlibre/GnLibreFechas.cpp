// Calendar arithmetic in the actual calendar and in the commercial one (30-day months).

#include "core/Errors.h"
#include "core/IniSection.h"
#include "core/TDateTime.h"
#include "core/ZelnorHome.h"
#include "data/gnlibre/UGnLibre.h"

#include <cmath>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Does date arithmetic both in the actual calendar and in a commercial one whose months count 30
// days. For month and year steps a date is split by Decode, shifted and rebuilt by EncodeDateC,
// which brings month and day back into range; day and week steps add to the date value directly.
// DiasEntre and DiasEntreConsol choose by calendar letter and share DiasComerciales for the
// commercial count. Time sums and date formatting stand apart from this.
struct YMD {
    int y = 0, m = 0, d = 0;
};

YMD Decode(TDateTime value)
{
    YMD r;
    value.DecodeDate(r.y, r.m, r.d);
    return r;
}

// Gives the day that ValidarLimFecCalCom turns into 30. Months of 30 days need no case of their
// own: 30 April does not match 31 and is already 30.
int UltimoDiaComercial(int year, int month)
{
    if (month == 2)
        return TDtmGnLibre::EsBisiesto(year) ? 29 : 28;
    return 31;
}

const QString kUnidadInvalida = u"Unidad de Tiempo inválida para la función SumaAFecha"_s;

// Whole days between two date-times, counted in milliseconds so that a fraction of a day
// written as a double does not lose a day.
qint64 DiasCompletos(double dias)
{
    return std::llround(std::fabs(dias) * 86400000.0) / 86400000;
}

} // namespace

int TDtmGnLibre::Year(TDateTime pTDFecha)
{
    return Decode(pTDFecha).y;
}

int TDtmGnLibre::Month(TDateTime pTDFecha)
{
    return Decode(pTDFecha).m;
}

int TDtmGnLibre::Day(TDateTime pTDFecha)
{
    return Decode(pTDFecha).d;
}

TDateTime TDtmGnLibre::EneroPrimero(TDateTime pDTFecha)
{
    return TDateTime::EncodeDate(Year(pDTFecha), 1, 1);
}

TDateTime TDtmGnLibre::DiciembreUltimo(TDateTime pDTFecha)
{
    return TDateTime::EncodeDate(Year(pDTFecha), 12, 31);
}

TDateTime TDtmGnLibre::PrimerDiaDelMes(TDateTime pDTFecha)
{
    const YMD f = Decode(pDTFecha);
    return TDateTime::EncodeDate(f.y, f.m, 1);
}

TDateTime TDtmGnLibre::UltimoDiaDelMes(TDateTime pDTFecha)
{
    // The way leads through the next month's first day: 31 January 2023 becomes 28 February, then
    // 1 February, and one day less is 31 January.
    return PrimerDiaDelMes(SumaAFecha(1, u'm', pDTFecha, false)) + -1.0;
}

bool TDtmGnLibre::EsBisiesto(int Year)
{
    return Year % 4 == 0;
}

QString TDtmGnLibre::NombreMes(int pSmMes, QChar pChTipo)
{
    static const char16_t *const completos[] = {u"ENERO",      u"FEBRERO", u"MARZO",     u"ABRIL",
                                                u"MAYO",       u"JUNIO",   u"JULIO",     u"AGOSTO",
                                                u"SEPTIEMBRE", u"OCTUBRE", u"NOVIEMBRE", u"DICIEMBRE"};
    if (pSmMes < 1 || pSmMes > 12)
        return QString();
    const QString nombre = QString::fromUtf16(completos[pSmMes - 1]);
    return pChTipo == u'C' ? nombre : nombre.left(3);
}

TDateTime TDtmGnLibre::EncodeDateC(int pSmAno, int pSmMes, int pSmDia)
{
    // Months may arrive outside 1 to 12: 14 becomes month 2 of the next year, and 0 becomes month
    // 12 of the year before.
    const int paso = pSmMes > 0 ? 1 : -1;
    while (pSmMes < 1 || pSmMes > 12) {
        pSmAno += paso;
        pSmMes -= 12 * paso;
    }
    // Without the cut to the month's last day, 31 January plus one month would ask for 31
    // February; in 2023 it gives 28 February.
    if (pSmMes == 2 && pSmDia >= 29 && pSmDia <= 31)
        pSmDia = EsBisiesto(pSmAno) ? 29 : 28;
    else if ((pSmMes == 4 || pSmMes == 6 || pSmMes == 9 || pSmMes == 11) && pSmDia == 31)
        pSmDia = 30;
    return TDateTime::EncodeDate(pSmAno, pSmMes, pSmDia);
}

TDateTime TDtmGnLibre::SumaAFecha(int pSmCantidad, QChar pChUnidad, TDateTime pTDFecha, bool pBoAjusteUnDia)
{
    if (pBoAjusteUnDia)
        pTDFecha = pTDFecha + 1.0;
    const YMD f = Decode(pTDFecha);
    switch (pChUnidad.toUpper().unicode()) {
    case u'A':
    case u'Y':
        // Years and months rebuild the date from its parts, which drops the time of day; days and
        // weeks below keep it.
        return EncodeDateC(f.y + pSmCantidad, f.m, f.d);
    case u'M':
        return EncodeDateC(f.y, f.m + pSmCantidad, f.d);
    case u'D':
        return pTDFecha + double(pSmCantidad);
    case u'S':
        return pTDFecha + 7.0 * pSmCantidad;
    default:
        throw Exception(kUnidadInvalida);
    }
}

TDateTime TDtmGnLibre::SumaAFechaComerc(int pSmCantidad, QChar pChUnidad, TDateTime pTDFecha,
                                        bool pBoAjusteUnDia, QChar pChTipoCalen)
{
    // Day steps in calendar C are the one special case; the rest follow the actual calendar. The
    // unit may be in either letter case, the calendar letter may not.
    if (pChUnidad.toUpper() != u'D' || pChTipoCalen != u'C')
        return SumaAFecha(pSmCantidad, pChUnidad, pTDFecha, pBoAjusteUnDia);
    if (pBoAjusteUnDia)
        pTDFecha = pTDFecha + 1.0;
    const TDateTime fin = pTDFecha + double(pSmCantidad);
    // Every 31st inside the span is a day the commercial calendar does not count.
    const double desde = std::floor(std::min(pTDFecha.Value(), fin.Value()));
    const double hasta = std::floor(std::max(pTDFecha.Value(), fin.Value()));
    int dias31 = 0;
    // 25 January plus 10 gives 4 February; 31 January lies in the span, so the result moves to 5
    // February. Both ends of the span are examined.
    for (double dia = desde; dia <= hasta; dia += 1.0)
        if (Day(TDateTime(dia)) == 31)
            ++dias31;
    return fin + double(dias31);
}

TDateTime TDtmGnLibre::SumaATiempo(int pSmCantidad, QChar pChUnidad, TDateTime pTDTiempo)
{
    int h, n, s, ms;
    pTDTiempo.DecodeTime(h, n, s, ms);
    // The parts are 16-bit unsigned, as the platform decodes them: a negative amount wraps.
    quint16 horas = quint16(h), minutos = quint16(n), segundos = quint16(s), milis = quint16(ms);
    switch (pChUnidad.toUpper().unicode()) {
    case u'H':
        horas = quint16(horas + pSmCantidad);
        break;
    case u'M':
        minutos = quint16(minutos + pSmCantidad);
        break;
    case u'S':
        segundos = quint16(segundos + pSmCantidad);
        break;
    case u'L':
        milis = quint16(milis + pSmCantidad);
        break;
    default:
        break;
    }
    // Overflow is carried upward: 10:59:30 plus 45 seconds has 75 seconds, leaving 15 and a
    // minute; 60 minutes leave 0 and an hour, so the result is 11:00:15.
    int carry = milis / 1000;
    int ms2 = milis % 1000;
    int s2 = segundos + carry;
    carry = s2 / 60;
    s2 %= 60;
    int n2 = minutos + carry;
    carry = n2 / 60;
    n2 %= 60;
    const int h2 = horas + carry;
    return TDateTime::EncodeTime(h2, n2, s2, ms2);
}

void TDtmGnLibre::ValidarLimFecCalCom(int &pWoYear, int &pWoMonth, int &pWoDay)
{
    // 28 February 2023 becomes day 30 here, so 1 to 28 February counts as 30 days.
    if (pWoDay == UltimoDiaComercial(pWoYear, pWoMonth))
        pWoDay = 30;
}

// This start-day form leaves the end of February as it is and changes just day 31.
void TDtmGnLibre::ValidarLimFecCalComInic(int &, int &, int &pWoDay)
{
    if (pWoDay == 31)
        pWoDay = 30;
}

namespace {

// The commercial-calendar count both day counters share; `inicio` adjusts the start day.
qint16 DiasComerciales(TDateTime ini, TDateTime fin, bool consolidado)
{
    YMD a = Decode(ini), b = Decode(fin);
    auto ajustarInicio = [&] {
        if (consolidado)
            TDtmGnLibre::ValidarLimFecCalComInic(a.y, a.m, a.d);
        else
            TDtmGnLibre::ValidarLimFecCalCom(a.y, a.m, a.d);
    };
    // Covers a span from the last day of one February to the day before the last of another, such
    // as 28 February 2023 to 28 February 2024. The end moves to the last day and, without
    // consolidation, both days become 30, giving 360 with no extra day.
    const bool febrero =
        a.m == 2 && b.m == 2 && a.d == UltimoDiaComercial(a.y, 2) && b.d == UltimoDiaComercial(b.y, 2) - 1;
    if (febrero) {
        b.d += 1;
        ajustarInicio();
        TDtmGnLibre::ValidarLimFecCalCom(b.y, b.m, b.d);
        return qint16((b.y - a.y) * 360 + (b.m - a.m) * 30 + (b.d - a.d));
    }
    if (consolidado || a.m != 2)
        ajustarInicio();
    TDtmGnLibre::ValidarLimFecCalCom(b.y, b.m, b.d);
    // The added 1 counts both ends: 1 January to 31 January is 30 - 1 + 1 = 30 days.
    return qint16((b.y - a.y) * 360 + (b.m - a.m) * 30 + (b.d - a.d) + 1);
}

} // namespace

qint16 TDtmGnLibre::DiasEntre(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                              const QString &pStTipoDeCalentario)
{
    // An empty or unknown calendar gives 0. In calendar A both ends count and the order of the
    // dates does not matter: 1 to 10 March and 10 back to 1 March are both 10.
    const QChar tipo = pStTipoDeCalentario.isEmpty() ? QChar() : pStTipoDeCalentario.at(0);
    if (tipo == u'A')
        return qint16(DiasCompletos(pDTFechaFin - pDTFechaIni) + 1);
    if (tipo == u'C')
        return DiasComerciales(pDTFechaIni, pDTFechaFin, false);
    return 0;
}

qint16 TDtmGnLibre::DiasEntreConsol(TDateTime pDTFechaIni, TDateTime pDTFechaFin,
                                    const QString &pStTipoDeCalentario)
{
    const QChar tipo = pStTipoDeCalentario.isEmpty() ? QChar() : pStTipoDeCalentario.at(0);
    // Here the sign is kept: from 10 March back to 1 March gives -9 + 1 = -8, where DiasEntre
    // gives 10.
    if (tipo == u'A')
        return qint16(std::trunc(pDTFechaFin - pDTFechaIni + 1.0));
    if (tipo == u'C')
        return DiasComerciales(pDTFechaIni, pDTFechaFin, true);
    return 0;
}

QString TDtmGnLibre::FechaServidor(TDateTime pDTFecha)
{
    // The pattern as written: "dd,mm,yyyy" keeps its commas without added blanks.
    const QString formato =
        ReadIniSection(ZelnorPath(u"C:\\Zelnor\\Version\\Textos.ini"_s), u"FormatoFechaServidor"_s)
            .value(u"FORMATO"_s);
    if (formato.trimmed().isEmpty())
        throw Exception(u"No se ha configurado un formato para fecha de servidor"_s);
    return FormatDateTime(formato, pDTFecha);
}

QString TDtmGnLibre::FormatearFecha(TDateTime pTDFecha, const QString &pStFormato)
{
    return FormatDateTime(pStFormato.toLower(), pTDFecha);
}

} // namespace kferrox
