// libLumoNota.so: PImprimirNota, the print command of the notes window.

#include "host/LumoStrings.h"
#include "lumo/LumoNotaAbi.h"
#include "lumo/nota/NotaInforme.h"
#include "lumo/nota/NotaVistaPrevia.h"
#include "ui/DesktopUi.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

using namespace kferrox;

LUMO_API void PImprimirNota(LumoWindowHandle applicationWindow, const LumoNotaServidor *servidor,
                            const LumoWChar *usuario, const LumoWChar *forma, const LumoWChar *campo,
                            const LumoWChar *tema, const LumoWChar *alias, const LumoWChar *commandText)
{
    // Widgets need a QApplication. With a plain QCoreApplication, or none, no dialog could appear
    // either, so the reason goes to standard error.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        std::fprintf(stderr, "PImprimirNota: no window system to show the preview in\n");
        return;
    }
    // A zero handle, or one Qt does not know, gives a null parent.
    QWidget *parent = applicationWindow ? QWidget::find(WId(applicationWindow)) : nullptr;
    // Nothing crosses the boundary: ImprimirNotas tells the user why nothing was printed.
    try {
        // This UI lives for the one call. The request below is filled by position, so its texts
        // must keep the field order of TPedidoImpresion.
        DesktopUi ui(parent);
        lumo::ImprimirNotas(parent, servidor,
                            {lumo::FromWide(usuario), lumo::FromWide(forma), lumo::FromWide(campo),
                             lumo::FromWide(tema), lumo::FromWide(alias), lumo::FromWide(commandText)},
                            ui);
    } catch (...) {
        // Reached by what ImprimirNotas cannot catch itself, such as an exception thrown while it
        // shows its own warning.
        std::fprintf(stderr, "PImprimirNota: the preview could not be shown\n");
    }
}
