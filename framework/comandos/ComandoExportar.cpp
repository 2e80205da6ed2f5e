#include "framework/comandos/ComandoExportar.h"

#include "core/Errors.h"
#include "data/dataset/TClientDataSet.h"
#include "framework/comandos/ExportarDatos.h"
#include "ui/UiServices.h"

#include <QCursor>
#include <QGuiApplication>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Tied to scope so that the cursor override is popped even when the export throws; it is created
// after the dialog, which therefore shows the normal cursor.
struct TRelojArena {
    TRelojArena() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TRelojArena() { QGuiApplication::restoreOverrideCursor(); }
};

std::optional<QString> PedirArchivo(UiServices &ui, const QString &extension, const QString &filtro)
{
    FileDialogOptions opciones;
    opciones.Title = QString::fromUtf16(TComandoExportar::kTitulo);
    opciones.DefaultExt = extension;
    opciones.Filter = filtro;
    return ui.SaveFile(opciones);
}

// A window without data, or with none open, gets no file: the user is told instead.
bool HayDatos(UiServices &ui, const TDataSet *dataset)
{
    if (dataset && dataset->Active() && !dataset->IsEmpty())
        return true;
    ui.MessageDlg(dataset && dataset->Active()
                      ? u"No hay datos para exportar: la consulta de la ventana no tiene registros. Haga una "
                        u"selección con registros y exporte de nuevo."_s
                      : u"No hay datos para exportar: la ventana no tiene una consulta abierta."_s,
                  MsgDlgType::Information, mbOK, QString::fromUtf16(TComandoExportar::kTitulo).trimmed());
    return false;
}

} // namespace

void TComandoExportar::Texto(UiServices &pUi, TDataSet *pDataset, bool pBoAuditor)
{
    if (!HayDatos(pUi, pDataset))
        return;
    const std::optional<QString> archivo = PedirArchivo(pUi, u"txt"_s, u"Texto (*.txt)"_s);
    if (!archivo)
        return;
    TRelojArena reloj;
    TExportarDatos::GuardarTexto(*pDataset, pBoAuditor, *archivo);
}

void TComandoExportar::XML(UiServices &pUi, TDataSet *pDataset)
{
    auto *cliente = qobject_cast<TClientDataSet *>(pDataset);
    if (!HayDatos(pUi, cliente))
        return;
    const std::optional<QString> archivo = PedirArchivo(pUi, u"xml"_s, u"Archivos XML (*.xml)"_s);
    if (!archivo)
        return;
    TRelojArena reloj;
    TExportarDatos::GuardarXML(*cliente, *archivo);
}

} // namespace kferrox
