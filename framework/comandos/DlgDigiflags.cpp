/*
 * Builds a dialog that lists configuration variables from GN_DIGIF in a read-only grid. The
 * constructor does all the work: it composes the statement, binds company, country and codes,
 * opens the dataset, relabels its fields and connects it to the table through a model.
 * SentenciaVariables and the binding loop both take their parameter names from NombreParametro,
 * which keeps placeholders and values in step.
 */
#include "framework/comandos/DlgDigiflags.h"

#include "data/dataset/SClientDataSet.h"
#include "data/dataset/TDataSetTableModel.h"
#include "data/dataset/TField.h"
#include "data/remote/SDCOMConnection.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace kferrox {

using namespace Qt::StringLiterals;

QString TDlgDigiflags::NombreParametro(qsizetype pInIndice)
{
    return u"PST_COD_VARI%1"_s.arg(pInIndice + 1);
}

// Builds one parenthesised OR group over the codes. Three codes give AND (COD_VARI =
// :PST_COD_VARI1 OR COD_VARI = :PST_COD_VARI2 OR COD_VARI = :PST_COD_VARI3). An empty list adds no
// group, so the statement then filters by company and country alone.
QString TDlgDigiflags::SentenciaVariables(const QStringList &pLsVariables)
{
    QString sql =
        u" SELECT COD_VARI, DES_VARI, VAL_VARI  FROM GN_DIGIF  WHERE ((EMP_VARI = :EMPVARI) OR (EMP_VARI = "
        u"0)) AND        ((PAI_VARI = :PAIVARI) OR (PAI_VARI = 0))"_s;
    // The codes come from the database: they are bound, never written into the statement.
    for (qsizetype i = 0; i < pLsVariables.size(); ++i) {
        const QString codigo = u":"_s + NombreParametro(i);
        if (i == 0)
            sql += u" AND (COD_VARI = "_s + codigo + u" "_s;
        else if (i == pLsVariables.size() - 1)
            sql += u" OR COD_VARI = "_s + codigo + u")"_s;
        else
            sql += u" OR COD_VARI = "_s + codigo + u" "_s;
    }
    // With a single code the loop takes only its first branch, which opens the parenthesis, so it
    // has to be closed here.
    if (pLsVariables.size() == 1)
        sql += u")"_s;
    return sql;
}

// Looks up the company's country with a temporary dataset that lives only for this call. The
// country falls back to 1 when the company has no row, the column is absent or its value is null.
int TDlgDigiflags::PaisEmpresa(SDCOMConnection &pConexion, int pInEmpresa)
{
    SClientDataSet empresa(this);
    empresa.SetName(u"CdsGnEmpre"_s);
    empresa.SetRemoteServer(&pConexion);
    empresa.SetProviderName(u"DtsPTemporal"_s);
    empresa.SetCommandText(u"SELECT * FROM GN_EMPRE WHERE COD_EMPR = :CODEMPR"_s);
    empresa.Params().ParamByName(u"CODEMPR"_s).SetValue(Variant(pInEmpresa));
    empresa.Open();
    const TField *pais = empresa.FindField(u"PAI_EMPR"_s);
    return empresa.IsEmpty() || !pais || pais->IsNull() ? 1 : pais->AsInteger();
}

TDlgDigiflags::TDlgDigiflags(QWidget *parent, const QStringList &pLsVariables, SDCOMConnection &pConexion,
                             int pInEmpresa)
    : QDialog(parent, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(u"DlgDigiflags"_s);
    setWindowTitle(u"Digiflags asociados al proceso"_s);
    setSizeGripEnabled(true);

    FCdsVariables = new SClientDataSet(this);
    FCdsVariables->SetName(u"CdsVariables"_s);
    FCdsVariables->SetRemoteServer(&pConexion);
    FCdsVariables->SetProviderName(u"DtsPTemporal"_s);
    FCdsVariables->SetCommandText(SentenciaVariables(pLsVariables));
    FCdsVariables->Params().ParamByName(u"EMPVARI"_s).SetValue(Variant(pInEmpresa));
    FCdsVariables->Params().ParamByName(u"PAIVARI"_s).SetValue(Variant(PaisEmpresa(pConexion, pInEmpresa)));
    // Uses the same zero-based index as SentenciaVariables: the code at position 0 goes to
    // PST_COD_VARI1, the next to PST_COD_VARI2.
    for (qsizetype i = 0; i < pLsVariables.size(); ++i)
        FCdsVariables->Params().ParamByName(NombreParametro(i)).SetValue(Variant(pLsVariables.at(i)));
    FCdsVariables->Open();
    const std::pair<const char16_t *, const char16_t *> columnas[] = {
        {u"COD_VARI", u"Código"}, {u"DES_VARI", u"Descripción"}, {u"VAL_VARI", u"Valor"}};
    // A column missing from the result is skipped and the others still get their titles.
    for (const auto &[campo, titulo] : columnas)
        if (TField *f = FCdsVariables->FindField(QString::fromUtf16(campo)))
            f->SetDisplayLabel(QString::fromUtf16(titulo));

    FModelo = new TDataSetTableModel(this);
    FModelo->SetDataSet(FCdsVariables);
    FGrilla = new QTableView(this);
    FGrilla->setObjectName(u"DBGrid1"_s);
    FGrilla->setModel(FModelo);
    FGrilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FGrilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrilla->verticalHeader()->hide();
    FGrilla->setColumnWidth(0, 90);
    FGrilla->setColumnWidth(1, 440);
    FGrilla->horizontalHeader()->setStretchLastSection(true);

    auto *botones = new QDialogButtonBox(this);
    QPushButton *cerrar = botones->addButton(u"&Cerrar"_s, QDialogButtonBox::RejectRole);
    cerrar->setObjectName(u"BitBtnCerrar"_s);
    cerrar->setDefault(true);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(FGrilla);
    layout->addWidget(botones);

    // As tall as the rows need, within reason; the window is sizeable.
    int filas = FGrilla->horizontalHeader()->sizeHint().height() + 2 * FGrilla->frameWidth();
    for (int i = 0; i < FModelo->rowCount(); ++i)
        filas += FGrilla->rowHeight(i);
    // Only the grid's share is clamped: rows adding up to 600 pixels count as 420 and the grid
    // scrolls, while a nearly empty list still gets 120. The button box and a fixed 24 pixels are
    // added afterwards.
    const int alto = std::clamp(filas, 120, 420) + botones->sizeHint().height() + 24;
    resize(720, alto);
}

} // namespace kferrox
