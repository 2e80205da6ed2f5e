#include "components/qbe/QbeAnalisis.h"

#include "data/dataset/TDataSet.h"

#include <QHash>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

bool EsSeparador(QChar c)
{
    // Tabs too: a statement indented with them reads as one written with spaces.
    return c == u'\0' || c == u'\n' || c == u'\r' || c == u' ' || c == u'\t';
}

// Reads words the way the analysis does: the first word (FROM, SELECT) is skipped, each later
// word replaces the one before, and a comma closes an item (reported with its last word).
class TLectorPalabras {
public:
    // With pararEnComa the reading stops at the first comma and alCerrar is not called; the answer
    // is then in Ultima and Palabras. "FROM BI_EMPLE E, NM_CONTR C" leaves "E" and 2.
    template <typename AlCerrar> void Leer(QStringView texto, bool pararEnComa, AlCerrar alCerrar)
    {
        for (const QChar c : texto) {
            if (c == u',') {
                Terminar();
                if (pararEnComa)
                    return;
                alCerrar(FUltima);
                // Cleared so that an item without words is reported empty instead of repeating the
                // one before.
                FUltima.clear();
            } else if (EsSeparador(c)) {
                Terminar();
            } else {
                FPalabra.append(c);
            }
        }
        Terminar();
        if (!pararEnComa)
            alCerrar(FUltima);
    }
    const QString &Ultima() const { return FUltima; }
    int Palabras() const { return FPalabras; }

private:
    void Terminar()
    {
        if (FPalabra.isEmpty())
            return;
        if (FPrimera)
            FPrimera = false; // the keyword itself
        else {
            FUltima = FPalabra;
            ++FPalabras;
        }
        FPalabra.clear();
    }
    // Not set again after the first word, so a reader serves one text only.
    bool FPrimera = true;
    QString FPalabra;
    QString FUltima;
    int FPalabras = 0;
};

} // namespace

void AnalizarSQL(const QString &commandText, TAnalisisSQL &analisis)
{
    analisis.GStTabEmpr.clear();
    const qsizetype desde = commandText.indexOf(u"FROM"_s, 0, Qt::CaseInsensitive);
    // Without FROM the whole text is examined. "SELECT A FROM T WHERE X=1" leaves "FROM T ".
    QString parteFrom = desde < 0 ? commandText : commandText.mid(desde);
    const qsizetype donde = parteFrom.indexOf(u"WHERE"_s, 0, Qt::CaseInsensitive);
    if (donde >= 0)
        parteFrom.truncate(donde);

    const QString mayusculas = parteFrom.toUpper();
    analisis.FBoBiEmple = mayusculas.contains(u"BI_EMPLE"_s);
    analisis.FBoNmContr = mayusculas.contains(u"NM_CONTR"_s);
    if (parteFrom.contains(u','))
        analisis.FExJoin = true;

    TLectorPalabras tabla;
    tabla.Leer(parteFrom, true, [](const QString &) {});
    analisis.GStTabEmpr = tabla.Ultima();
    // One word is the table itself; a second means an alias follows it, and Ultima then holds the
    // alias.
    if (tabla.Palabras() > 1)
        analisis.FExAlias = true;

    if (!analisis.FExJoin)
        return;
    analisis.FCampos.clear();
    TLectorPalabras lista;
    // "SELECT A.COD X, B.NOM " gives "X" and "B.NOM"; the order matters, because ArmarCampos looks
    // items up by field index.
    lista.Leer(QStringView(commandText).left(desde < 0 ? 0 : desde), false, [&](const QString &palabra) {
        if (!palabra.contains(u"DISTINCT"_s, Qt::CaseInsensitive))
            analisis.FCampos.append(palabra);
    });
}

QString TipoCampo(TFieldType type)
{
    switch (type) {
    // The wire gives every text column as a string; the platform's string field is the
    // "fixed" string of the dialog, as opposed to the wide ones.
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
        return u"S"_s;
    case TFieldType::ftDate:
    case TFieldType::ftDateTime:
        return u"D"_s;
    case TFieldType::ftMemo:
    case TFieldType::ftWideMemo:
        return u"M"_s;
    default:
        return u"I"_s;
    }
}

void ArmarCampos(const TDataSet *dataSet, const TAnalisisSQL &analisis, bool refrescar, bool auditor,
                 QStringList &excluir, QList<TArCampos> &campos)
{
    const QString casCont = u"CAS_CONT"_s;
    const TField *campoCasCont = dataSet ? dataSet->FindField(casCont) : nullptr;
    if (campoCasCont && campoCasCont->Visible())
        excluir.removeIf(
            [&](const QString &n) { return n.trimmed().compare(casCont, Qt::CaseInsensitive) == 0; });
    else if (!excluir.contains(casCont, Qt::CaseInsensitive))
        excluir.append(casCont);

    QHash<QString, QString> recordadas;
    for (const TArCampos &campo : std::as_const(campos)) {
        const QString valor = campo.lStValoCampo.trimmed();
        if (valor.isEmpty())
            continue;
        QString clave = campo.lStNombCampo;
        if (clave.contains(u'.'))
            clave = clave.section(u'.', 1);
        recordadas.insert(clave.trimmed().toUpper(), valor);
    }
    campos.clear();
    if (!dataSet)
        return;

    static const QStringList kAuditoria{u"ACT_USUA"_s, u"ACT_HORA"_s, u"ACT_ESTA"_s};
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        const TField &field = dataSet->Fields(i);
        const QString nombre = field.FieldName().toUpper();
        if ((nombre == u"COD_EMPR" && !refrescar) || field.Calculated() ||
            field.DataType() == TFieldType::ftBlob || !field.Visible() || nombre == u"ADJ_GUID" ||
            excluir.contains(field.FieldName().trimmed(), Qt::CaseInsensitive) ||
            (!auditor && kAuditoria.contains(nombre)))
            continue;
        TArCampos campo;
        if (analisis.FExJoin)
            campo.lStNombCampo = analisis.FCampos.value(i);
        else if (analisis.FExAlias)
            campo.lStNombCampo = analisis.GStTabEmpr + u'.' + field.FieldName();
        else
            campo.lStNombCampo = field.FieldName();
        campo.lStTipoCampo = TipoCampo(field.DataType());
        campo.lStValoCampo = recordadas.value(nombre);
        campo.lStDescCampo = field.DisplayLabel();
        campos.append(campo);
    }
}

} // namespace kferrox
