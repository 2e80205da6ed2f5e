// libLumoNota.so: PImprimirNota, the print command of the notes window.

#include "core/Errors.h"
#include "host/LumoStrings.h"
#include "lumo/LumoNotaAbi.h"
#include "lumo/nota/NotaInforme.h"
#include "lumo/nota/NotaVistaPrevia.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextDocument>
#include <QWidget>

#include <cstdio>

using namespace kferrox;

LUMO_API void PImprimirNota(LumoWindowHandle applicationWindow, const LumoNotaServidor *servidor,
                            const LumoWChar *usuario, const LumoWChar *forma, const LumoWChar *campo,
                            const LumoWChar *tema, const LumoWChar *alias, const LumoWChar *commandText)
{
    QWidget *parent = applicationWindow ? QWidget::find(WId(applicationWindow)) : nullptr;
    const QString titulo = QStringLiteral("Notas ") + lumo::FromWide(forma);
    try {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
            std::fprintf(stderr, "PImprimirNota: no window system to show the preview in\n");
            return;
        }
        if (!servidor)
            throw Exception(QStringLiteral("El módulo no prestó su servidor de aplicaciones para imprimir."));
        lumo::TPedidoImpresion pedido{lumo::FromWide(usuario), lumo::FromWide(forma),
                                      lumo::FromWide(campo),   lumo::FromWide(tema),
                                      lumo::FromWide(alias),   lumo::FromWide(commandText)};
        const QList<lumo::TNotaImpresa> notas = lumo::LeerNotas(*servidor, pedido);
        QTextDocument documento;
        lumo::ComponerInforme(documento, notas, pedido);
        lumo::MostrarVistaPrevia(
            parent, documento,
            notas.size() == 1 ? QStringLiteral("Nota %1 %2").arg(notas[0].Numero).arg(pedido.Forma) : titulo);
    } catch (...) {
        // Nothing crosses the boundary: the user learns why nothing was printed.
        QMessageBox::warning(parent, titulo, MessageOf(std::current_exception()));
    }
}
