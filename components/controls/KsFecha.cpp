/*
 * Turns a click into a modal calendar choice that ends in FFecha and, where the dataset's state
 * and AutoEdit permit, in the bound field. Click works out a starting date, waits in GetDate,
 * writes the result and then calls OnClick, which therefore runs after a cancelled choice too.
 */
#include "components/controls/KsFecha.h"

#include "components/controls/ControlesDibujo.h"
#include "components/controls/UDateInfo.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSet.h"

namespace kferrox {

using namespace Qt::StringLiterals;

TKsFecha::TKsFecha(QWidget *owner, UiServices &ui) : QToolButton(owner), FUi(ui)
{
    setFixedSize(28, 28);
    setAutoRaise(true);
    setIcon(IconoFecha());
    setIconSize(QSize(20, 20));
    connect(this, &QToolButton::clicked, this, [this] { runGuarded([this] { Click(); }); });
}

TField *TKsFecha::Campo() const
{
    const TDataSet *ds = FDataSource ? FDataSource->DataSet() : nullptr;
    return ds && !FDatField.isEmpty() ? ds->FindField(FDatField) : nullptr;
}

void TKsFecha::Click()
{
    TFormatSettings &formato = FormatSettings();
    // formato is a reference, so the default stays in the shared settings, where GetDate reads it.
    if (formato.ShortDateFormat.trimmed().isEmpty())
        formato.ShortDateFormat = u"dd/MM/yyyy"_s;

    TField *campo = Campo();
    QString inicial = FDataSource ? (campo ? campo->AsString() : QString()) : FFecha;
    // A cancelled choice leaves "Unknown" in FFecha, so the next click starts from today.
    if (inicial.trimmed().isEmpty() || inicial == u"Unknown")
        inicial = DateToStr(TDateTime::Date());

    {
        TZelnorDate calendario(window(), FUi);
        FFecha = calendario.GetDate(inicial);
    }

    if (FDataSource && campo && FFecha != u"Unknown") {
        TDataSet &ds = campo->DataSet();
        if (FDataSource->AutoEdit()) {
            ds.Edit();
            campo->SetAsString(FFecha);
        } else if (ds.State() == TDataSetState::dsInsert) {
            ds.Edit();
            campo->SetAsString(FFecha);
        }
    }
    if (OnClick)
        OnClick();
}

} // namespace kferrox
