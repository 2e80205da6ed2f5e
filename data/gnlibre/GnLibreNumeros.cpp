// Rounding, number formatting and the variant tests of the library data module. The
// arithmetic runs in long double, the platform's extended precision, so that halves
// written in decimal round as the suite's programs expect.

#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/dataset/FieldValue.h"
#include "data/gnlibre/UGnLibre.h"

#include <cmath>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

using Ext = long double;

Ext Fraccion(Ext value)
{
    return value - std::trunc(value);
}

} // namespace

double TDtmGnLibre::RedondearFloat(double pExNumero, int pSmPotenciaDiez)
{
    const Ext unidad = std::pow(Ext(10), Ext(pSmPotenciaDiez));
    const Ext q = Ext(pExNumero) / unidad;
    const Ext entero = std::trunc(q);
    return double(Fraccion(q) >= Ext(0.5) ? (entero + 1) * unidad : entero * unidad);
}

double TDtmGnLibre::RedondearValor(double pNumeroARedondear, int pNumeroDeRedondeo,
                                   TTipoRedondeo pTipoRedondeo)
{
    double q = pNumeroARedondear / pNumeroDeRedondeo;
    const double fraccion = q - std::trunc(q);
    if (fraccion > 0) {
        const double entero = std::trunc(q);
        switch (pTipoRedondeo) {
        case TTipoRedondeo::trNormal:
            q = fraccion >= 0.5 ? entero + 1 : entero;
            break;
        case TTipoRedondeo::trPorArriba:
            q = entero + 1;
            break;
        case TTipoRedondeo::trPorAbajo:
            q = entero;
            break;
        }
    }
    return pNumeroDeRedondeo * q;
}

double TDtmGnLibre::RedondearVenez(double pExNumero)
{
    Ext x = pExNumero;
    const Ext t = std::trunc(x);
    const Ext c = (x - t) * 100;
    // The fourth decimal first raises the third (halves to even, as the platform's Round).
    const Ext d = std::nearbyint(Fraccion(c) * 10);
    if (d >= 5)
        x = t + (std::trunc(c) + 1) / 100;
    const Ext h = 100;
    return double((std::trunc(x * h) + std::trunc(Fraccion(x * h) * 2)) / h);
}

bool TDtmGnLibre::EsNumero(const Variant &pVrNumero)
{
    try {
        (void)pVrNumero.ToDouble();
        return true;
    } catch (...) {
        return false;
    }
}

bool TDtmGnLibre::EsFecha(const Variant &pVrFecha)
{
    try {
        (void)pVrFecha.ToDateTime();
        return true;
    } catch (const EConvertError &) {
        return false;
    }
}

QString TDtmGnLibre::FormatFloatDef(const QString &Format, const Variant &Value, double Default)
{
    return FormatFloat(Format, EsNumero(Value) ? Value.ToDouble() : Default);
}

double TDtmGnLibre::FormatearFloat(const QString &pStFormato, double pExNumero)
{
    return StrToFloat(FormatFloat(pStFormato, pExNumero));
}

QString TDtmGnLibre::FStFormatearFlotante(double PExValFlot)
{
    // The platform's general format: 15 significant digits, exponent written "E-5" / "E20".
    QString texto = QString::number(PExValFlot, 'g', 15);
    const qsizetype e = texto.indexOf(u'e');
    if (e >= 0) {
        QString exponente = texto.mid(e + 1);
        const bool negativo = exponente.startsWith(u'-');
        exponente.remove(u'+').remove(u'-');
        while (exponente.size() > 1 && exponente.startsWith(u'0'))
            exponente.remove(0, 1);
        texto = texto.left(e) + u'E' + (negativo ? u"-"_s : QString()) + exponente;
    }
    const qsizetype coma = texto.indexOf(u',');
    if (coma >= 0)
        texto[coma] = u'.';
    return texto;
}

QString TDtmGnLibre::FormatearNumero(double pExNumero, const QString &pStSeparador, int pSmDecimales)
{
    // Rounded as a whole to the decimals asked for, so that 1.999 with two decimals carries
    // into the whole part (1,00 would be wrong, 1,100 worse). Negative numbers keep their
    // sign in front of the whole part.
    const int decimales = std::max(pSmDecimales, 0);
    const Ext escala = std::pow(Ext(10), Ext(decimales));
    const Ext redondeado = std::round(std::fabs(Ext(pExNumero)) * escala);
    const Ext entero = std::trunc(redondeado / escala);
    const Ext fraccion = redondeado - entero * escala;
    const QString signo = pExNumero < 0 && redondeado != 0 ? u"-"_s : QString();
    const QString digitos = FormatFloat(u"0"_s, double(fraccion));
    return signo + FormatFloat(u"0"_s, double(entero)) + pStSeparador +
           CorregirLongitud(decimales, digitos, u'D', u'0', u'D');
}

TArrayVar TDtmGnLibre::IntersecRangNum(const Variant &pVrRango1Izq, const Variant &pVrRango1Der,
                                       const Variant &pVrRango2Izq, const Variant &pVrRango2Der)
{
    const Variant &inferior = CompareValues(pVrRango1Izq, pVrRango2Izq) > 0 ? pVrRango1Izq : pVrRango2Izq;
    const Variant &superior = CompareValues(pVrRango1Der, pVrRango2Der) < 0 ? pVrRango1Der : pVrRango2Der;
    if (CompareValues(inferior, superior) > 0)
        return {Variant::Null(), Variant::Null()};
    return {inferior, superior};
}

} // namespace kferrox
