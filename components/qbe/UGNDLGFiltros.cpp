// The filters tab of the dialog: contract data, activity indicator and personal data, shown as
// the button's query allows and read back on acceptance.
#include "components/qbe/RejillaQbe.h"
#include "components/qbe/UGNDLG.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QTabWidget>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Moves the filter choices between FFiltros and the widgets of the dialog's second tab.
// PrepararFiltros goes from FFiltros to the widgets, the check box handlers turn a grid on or off,
// and LeerFiltros copies the texts back. They all switch grids through EstadoRejillaFiltro, which
// also empties the expressions of a grid it turns off, so an inactive filter keeps no text.
QColor ColorInfo()
{
    return QColor(0xff, 0xff, 0xe1); // the platform's tooltip yellow
}

} // namespace

void TKQBE::PrepararFiltros()
{
    const QColor fija = palette().color(QPalette::Button);
    for (int r = 0; r < kFiltrosContrato; ++r) {
        SGAdicContr->SetTexto(r, 0, QString::fromUtf16(gFiltrosContrato[size_t(r)].Etiqueta));
        // The text is set first because the cell's item must exist before it can be coloured.
        SGAdicContr->item(r, 0)->setBackground(fija);
        SGAdicContr->SetTexto(r, 1, QString());
    }
    for (int r = 0; r < kFilasPersonales; ++r) {
        SGAdicEmple->SetTexto(r, 0, QString::fromUtf16(gFiltrosPersonales[size_t(r)].Etiqueta));
        SGAdicEmple->item(r, 0)->setBackground(fija);
        SGAdicEmple->SetTexto(r, 1, QString());
    }
    // The expressions are already blank at this point, so no text from an earlier run stays behind
    // the hidden tab.
    if (!gBoPermiteFiltros) {
        PageControl1->setTabVisible(1, false);
        return;
    }
    // Box i stands for letter i of kLetrasIndicador, so both arrays must keep the same order.
    for (size_t i = 0; i < CBIndActi.size(); ++i)
        CBIndActi[i]->setChecked(FFiltros.FStValorIndicador.contains(kLetrasIndicador[i]));
    CBAdicContr->setChecked(FFiltros.FBoFiltroAdicionalContr);
    CBAdicEmple->setChecked(FFiltros.FBoFiltroAdicionalEmple);
    EstadoRejillaFiltro(SGAdicContr, FFiltros.FBoFiltroAdicionalContr);
    EstadoRejillaFiltro(SGAdicEmple, FFiltros.FBoFiltroAdicionalEmple);
    if (FFiltros.FBoFiltroAdicionalContr)
        for (int r = 0; r < kFiltrosContrato; ++r)
            SGAdicContr->SetTexto(r, 1, FFiltros.Contrato[size_t(r)]);
    if (FFiltros.FBoFiltroAdicionalEmple)
        for (int r = 0; r < kFilasPersonales; ++r)
            SGAdicEmple->SetTexto(r, 1, FFiltros.Personal[size_t(r)]);

    // The match is a substring that ignores case, so "x.cod_empl" counts. The result matters only
    // when FBoNmContr is false.
    bool conEmpleado = false;
    for (const TArCampos &campo : std::as_const(*FCampos))
        conEmpleado = conEmpleado || campo.lStNombCampo.contains(u"COD_EMPL"_s, Qt::CaseInsensitive);
    if (FBoNmContr) {
        // The query reads the contracts already: only the personal data is offered.
        PageControl1->setTabVisible(1, true);
        PCFiltros->setTabVisible(0, false);
        PCFiltros->setTabVisible(1, true);
        GBIndi->hide();
        PCFiltros->setGeometry(7, 66, 578, 232);
        SGAdicEmple->setGeometry(6, 28, 558, 172);
        SGAdicEmple->setColumnWidth(1, 400);
    } else {
        // Both branches set every tab's visibility, so nothing carries over from the other layout.
        // Here the pages start at x = 167 to leave room for the indicator group; the branch above
        // hides that group and widens them from x = 7.
        PCFiltros->setGeometry(167, 66, 416, 232);
        SGAdicEmple->setGeometry(6, 28, 400, 172);
        SGAdicEmple->setColumnWidth(1, 188);
        SGAdicContr->setColumnWidth(1, 188);
        PageControl1->setTabVisible(1, conEmpleado);
        PCFiltros->setTabVisible(0, true);
        GBIndi->show();
        PCFiltros->setTabVisible(1, !FBoBiEmple);
    }
}

void TKQBE::EstadoRejillaFiltro(TRejillaQbe *grid, bool activo)
{
    const QColor fondo = activo ? ColorInfo() : palette().color(QPalette::Button);
    grid->setStyleSheet(u"QTableWidget { background-color: %1; }"_s.arg(fondo.name()));
    grid->setEnabled(activo);
    grid->SetEditando(activo);
    if (!activo)
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->SetTexto(r, 1, QString());
}

// Flags are only lowered here, never raised. An active grid holding nothing but spaces loses its
// flag and is emptied before the copy, so empty texts are stored; otherwise texts are copied
// untrimmed.
void TKQBE::LeerFiltros()
{
    SGAdicContr->Confirmar();
    SGAdicEmple->Confirmar();
    const auto alguno = [](const TRejillaQbe *grid) {
        for (int r = 0; r < grid->rowCount(); ++r)
            if (!grid->Texto(r, 1).trimmed().isEmpty())
                return true;
        return false;
    };
    if (FFiltros.FBoFiltroAdicionalContr && !alguno(SGAdicContr)) {
        FFiltros.FBoFiltroAdicionalContr = false;
        EstadoRejillaFiltro(SGAdicContr, false);
    }
    if (FFiltros.FBoFiltroAdicionalEmple && !alguno(SGAdicEmple)) {
        FFiltros.FBoFiltroAdicionalEmple = false;
        EstadoRejillaFiltro(SGAdicEmple, false);
    }
    for (int r = 0; r < kFiltrosContrato; ++r)
        FFiltros.Contrato[size_t(r)] = SGAdicContr->Texto(r, 1);
    for (int r = 0; r < kFilasPersonales; ++r)
        FFiltros.Personal[size_t(r)] = SGAdicEmple->Texto(r, 1);
}

// Unchecking discards what was typed in the grid. FFiltros is not touched here.
void TKQBE::CBAdicContrClick()
{
    EstadoRejillaFiltro(SGAdicContr, CBAdicContr->isChecked());
}

void TKQBE::CBAdicEmpleClick()
{
    EstadoRejillaFiltro(SGAdicEmple, CBAdicEmple->isChecked());
}

} // namespace kferrox
