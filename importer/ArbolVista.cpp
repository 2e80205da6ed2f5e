/*
 * Adds pictures and file dropping to the importer's tree. While a drag is over the view, each move
 * tests the files, the node under the pointer and the actions offered, and the drop repeats that
 * test before ArchivosSoltados is emitted. The view changes only the current index; linking is
 * left to the receiver of the signal.
 */
#include "importer/ArbolVista.h"

#include "importer/IconosArbol.h"
#include "importer/VinculoAnexos.h"

#include <QColor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace kferrox {

// Supplies the icon and the dark red text of rejected files; other roles, and invalid indexes, go
// to the base class.
QVariant TArbolConIconos::data(const QModelIndex &index, int role) const
{
    const TNodoFerrox *nodo = Nodo(index);
    if (nodo && role == Qt::DecorationRole)
        return IconoNodo(nodo->Tipo());
    if (nodo && role == Qt::ForegroundRole && nodo->Tipo() == TipoNodo::AnexoRechazado)
        return QColor(0xa8, 0x1d, 0x1d);
    return TArbolFerrox::data(index, role);
}

TArbolVista::TArbolVista(QWidget *owner) : QTreeView(owner)
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    // Drop only: the tree's own nodes cannot be dragged away or rearranged.
    setDragDropMode(QAbstractItemView::DropOnly);
}

TNodoFerrox *TArbolVista::DestinoArchivos(const QPoint &pos) const
{
    // Arbol is null when no model is set or the model is not a TArbolFerrox, and then there is no
    // node to offer.
    const TArbolFerrox *arbol = Arbol();
    TNodoFerrox *nodo = arbol ? arbol->Nodo(indexAt(pos)) : nullptr;
    return TVinculoAnexos::AceptaArchivos(nodo) ? nodo : nullptr;
}

QStringList TArbolVista::ArchivosLocales(const QMimeData *datos)
{
    QStringList archivos;
    if (!datos || !datos->hasUrls())
        return archivos;
    for (const QUrl &url : datos->urls()) {
        // Web addresses and other remote URLs are skipped, so a mixed drag yields just its local
        // files.
        if (!url.isLocalFile())
            continue;
        const QString ruta = url.toLocalFile();
        if (!QFileInfo(ruta).isDir())
            archivos.append(ruta);
    }
    return archivos;
}

// Copy only: a file manager told "move" would delete the user's files after the drop.
bool TArbolVista::AceptarArrastre(QDropEvent *event)
{
    const bool acepta = !ArchivosLocales(event->mimeData()).isEmpty() &&
                        DestinoArchivos(event->position().toPoint()) &&
                        (event->possibleActions() & (Qt::CopyAction | Qt::LinkAction));
    if (acepta) {
        // Copy is preferred. A source offering link and move gets link; one offering only move has
        // already been refused above.
        event->setDropAction((event->possibleActions() & Qt::CopyAction) ? Qt::CopyAction : Qt::LinkAction);
        event->accept();
    } else {
        event->ignore();
    }
    return acepta;
}

void TArbolVista::dragEnterEvent(QDragEnterEvent *event)
{
    // Entering over a node that takes no files must still let the drag move on to one.
    if (!ArchivosLocales(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TArbolVista::dragMoveEvent(QDragMoveEvent *event)
{
    // Moving the current index along with the pointer shows which node would receive the files.
    if (AceptarArrastre(event))
        setCurrentIndex(indexAt(event->position().toPoint()));
}

void TArbolVista::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
}

void TArbolVista::dropEvent(QDropEvent *event)
{
    // Checked again at the drop position; passing it also means DestinoArchivos finds a node
    // there, so the signal does not carry a null one.
    if (!AceptarArrastre(event))
        return;
    TNodoFerrox *nodo = DestinoArchivos(event->position().toPoint());
    setCurrentIndex(indexAt(event->position().toPoint()));
    emit ArchivosSoltados(nodo, ArchivosLocales(event->mimeData()));
}

} // namespace kferrox
