/*
 * Runs the two export commands in the same order: check the dataset, ask for a file name through
 * the UI seam, then hand the work to TExportarDatos under a wait cursor. A cancelled dialog comes
 * back as an empty optional and ends the command before anything is written.
 */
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

} // namespace

void TComandoExportar::Texto(UiServices &pUi, TDataSet *pDataset, bool pBoAuditor)
{
    if (!pDataset)
        return;
    const std::optional<QString> archivo = PedirArchivo(pUi, u"txt"_s, u"Texto (*.txt)"_s);
    if (!archivo)
        return;
    TRelojArena reloj;
    TExportarDatos::GuardarTexto(*pDataset, pBoAuditor, *archivo);
}

void TComandoExportar::XML(UiServices &pUi, TDataSet *pDataset)
{
    // The cast gives null both for a null pointer and for a dataset of another class, so either
    // one ends the command without a dialog.
    auto *cliente = qobject_cast<TClientDataSet *>(pDataset);
    if (!cliente)
        return;
    const std::optional<QString> archivo = PedirArchivo(pUi, u"xml"_s, u"Archivos XML (*.xml)"_s);
    if (!archivo)
        return;
    TRelojArena reloj;
    TExportarDatos::GuardarXML(*cliente, *archivo);
}

} // namespace kferrox
