#pragma once
// The importer's tree on screen: the tree model with its pictures, and a tree view that takes
// files dragged from the desktop's file manager onto the nodes that accept them (document
// types and bulk loads). It only reports the drop; the window links the files.

#include "importer/ArbolFerrox.h"

#include <QStringList>
#include <QTreeView>

namespace kferrox {

class TArbolConIconos : public TArbolFerrox {
    Q_OBJECT
public:
    using TArbolFerrox::TArbolFerrox;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

class TArbolVista : public QTreeView {
    Q_OBJECT
public:
    explicit TArbolVista(QWidget *owner = nullptr);

    TArbolFerrox *Arbol() const { return qobject_cast<TArbolFerrox *>(model()); }
    // The node under a point of the viewport that takes files, or nullptr.
    TNodoFerrox *DestinoArchivos(const QPoint &pos) const;
    // The local files of a drag, folders left out.
    static QStringList ArchivosLocales(const QMimeData *datos);

signals:
    void ArchivosSoltados(kferrox::TNodoFerrox *nodo, const QStringList &archivos);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool AceptarArrastre(QDropEvent *event);
};

} // namespace kferrox
