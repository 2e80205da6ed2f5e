// libLumoError.so: PGnMostrarError, the error display the module's windows call.

#include "host/LumoStrings.h"

#include "core/Console.h"
#include "lumo/LumoErrorAbi.h"
#include "lumo/error/DlgMostrarError.h"

#include <QApplication>
#include <QWidget>

#include <cstddef>
#include <cstdio>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Reads a text only when the caller's structure is large enough to hold it. With 8-byte pointers
// className lies at offset 8 and message at 16: a size of 16 passes 8 + 8 but not 16 + 8, so the
// class is read and the message stays empty.
QString Field(const LumoErrorObject *e, size_t offset, const LumoWChar *LumoErrorObject::*member)
{
    if (!e || e->size < offset + sizeof(const LumoWChar *))
        return QString();
    return lumo::FromWide(e->*member);
}

} // namespace

LUMO_API void PGnMostrarError(LumoWindowHandle parentWindow, const LumoWChar *title, const LumoWChar *kind,
                              const LumoErrorObject *e, int32_t /*flag*/)
{
    // Exceptions must not cross the C interface, so the text conversions are inside the try too.
    try {
        const QString titulo = lumo::FromWide(title);
        const QString tipo = lumo::FromWide(kind);
        const QString clase = Field(e, offsetof(LumoErrorObject, className), &LumoErrorObject::className);
        const QString mensaje = Field(e, offsetof(LumoErrorObject, message), &LumoErrorObject::message);

        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            // No windows to show it in: the error still reaches the user's terminal.
            PrintLine(stderr, u"%1 [%2]: %3"_s.arg(titulo, tipo, mensaje));
            return;
        }
        // find knows only widgets of this process's Qt; for another handle the dialog has no
        // parent.
        QWidget *parent = parentWindow ? QWidget::find(WId(parentWindow)) : nullptr;
        DlgMostrarError dialog(parent ? parent->window() : nullptr, titulo, tipo, mensaje, clase);
        dialog.exec();
    } catch (...) {
        std::fprintf(stderr, "LumoError: the error could not be shown.\n");
    }
}
