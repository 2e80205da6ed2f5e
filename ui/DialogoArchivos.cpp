#include "ui/DialogoArchivos.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The columns of Qt's file list.
enum TColumna { kNombre = 0, kTamano = 1, kTipo = 2, kFecha = 3 };

class TListaArchivos : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex &index, int role) const override
    {
        const auto *archivos = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !archivos || index.column() == kNombre)
            return QIdentityProxyModel::data(index, role);
        const QModelIndex origen = mapToSource(index);
        const QFileInfo info = archivos->fileInfo(origen);
        const QLocale idioma;
        switch (index.column()) {
        case kTamano:
            return info.isDir()
                       ? QString()
                       : idioma.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
        case kTipo:
            if (info.isDir() && idioma.language() == QLocale::Spanish)
                return u"Carpeta"_s;
            return QIdentityProxyModel::data(index, role);
        case kFecha:
            return idioma.toString(archivos->lastModified(origen), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

} // namespace

void PrepararDialogoArchivos(QFileDialog &pDialogo)
{
    if (!pDialogo.proxyModel())
        pDialogo.setProxyModel(new TListaArchivos(&pDialogo));
}

} // namespace kferrox
