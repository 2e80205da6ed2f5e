/*
 * Lists the shared libraries loaded in this process whose names start with a known prefix, and
 * shows them in a read-only table. LibreriasVinculadas walks the loader's list through the Agregar
 * callback, filters the paths by file name, drops repeats and sorts the rest. TDlgDependInfo calls
 * it once while it is being built, so the table is a snapshot and a library loaded later shows
 * only in a new dialog.
 */
#include "framework/gnproce/acerca/UDependInfo.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

#include <link.h>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

int Agregar(struct dl_phdr_info *info, size_t, void *datos)
{
    // The loader reports the main program with an empty name, which has no path to show.
    if (info->dlpi_name && info->dlpi_name[0])
        static_cast<QStringList *>(datos)->append(QString::fromLocal8Bit(info->dlpi_name));
    // Zero keeps the walk going; any other value would stop it at this library.
    return 0;
}

bool DeLaSuite(const QString &nombre)
{
    return nombre.startsWith(u"libkferrox"_s) || nombre.startsWith(u"libLumo"_s) ||
           nombre.startsWith(u"libQt6"_s);
}

QString VersionDe(const QString &nombre)
{
    // No version is read from the files: Qt libraries get the version of the running Qt, and the
    // others that DeLaSuite accepts get the version this module was built with.
    if (nombre.startsWith(u"libQt6"_s))
        return QString::fromLatin1(qVersion());
    return QStringLiteral(KFERROX_VERSION);
}

} // namespace

QList<TLibreriaVinculada> LibreriasVinculadas()
{
    QStringList rutas;
    dl_iterate_phdr(&Agregar, &rutas);
    QList<TLibreriaVinculada> librerias;
    QSet<QString> vistas;
    for (const QString &ruta : std::as_const(rutas)) {
        const QFileInfo archivo(ruta);
        const QString nombre = archivo.fileName();
        // Links to one file share its canonical path, so the file is listed once, under the name
        // the loader reported first.
        if (!DeLaSuite(nombre) || vistas.contains(archivo.canonicalFilePath()))
            continue;
        vistas.insert(archivo.canonicalFilePath());
        librerias.append(
            {nombre, VersionDe(nombre), archivo.lastModified(), archivo.size(), archivo.absolutePath()});
    }
    std::sort(librerias.begin(), librerias.end(), [](const auto &a, const auto &b) {
        return a.Nombre.compare(b.Nombre, Qt::CaseInsensitive) < 0;
    });
    return librerias;
}

TDlgDependInfo::TDlgDependInfo(QWidget *parent) : QDialog(parent)
{
    setObjectName(u"DlgDependInfo"_s);
    setWindowTitle(u"Librerías Vinculadas"_s);

    const QList<TLibreriaVinculada> librerias = LibreriasVinculadas();
    auto *LblResumen =
        new QLabel(u"Librerías de ZELNOR HCM cargadas en este proceso: %1"_s.arg(librerias.size()), this);
    LblResumen->setObjectName(u"LblResumen"_s);

    auto *GrdLibrerias = new QTableWidget(int(librerias.size()), 5, this);
    GrdLibrerias->setObjectName(u"GrdLibrerias"_s);
    GrdLibrerias->setHorizontalHeaderLabels(
        {u"Librería"_s, u"Versión"_s, u"Fecha"_s, u"Tamaño"_s, u"Carpeta"_s});
    GrdLibrerias->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GrdLibrerias->setSelectionBehavior(QAbstractItemView::SelectRows);
    GrdLibrerias->verticalHeader()->hide();
    GrdLibrerias->setAlternatingRowColors(true);
    const QLocale local(QLocale::Spanish, QLocale::Colombia);
    for (int fila = 0; fila < librerias.size(); ++fila) {
        // The cells follow the order of the column headers. The size is shown in units of 1024
        // bytes without decimals, so 20480 bytes reads "20 KB", and column 3 is aligned right for
        // that reason.
        const TLibreriaVinculada &l = librerias.at(fila);
        const QStringList celdas{l.Nombre, l.Version, l.Fecha.toString(u"dd/MM/yyyy HH:mm"_s),
                                 local.toString(double(l.Tamano) / 1024.0, 'f', 0) + u" KB"_s, l.Ruta};
        for (int col = 0; col < celdas.size(); ++col) {
            auto *celda = new QTableWidgetItem(celdas.at(col));
            if (col == 3)
                celda->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            GrdLibrerias->setItem(fila, col, celda);
        }
    }
    GrdLibrerias->resizeColumnsToContents();
    GrdLibrerias->horizontalHeader()->setStretchLastSection(true);

    auto *botones = new QDialogButtonBox(this);
    QPushButton *BtnCerrar = botones->addButton(u"&Cerrar"_s, QDialogButtonBox::AcceptRole);
    BtnCerrar->setObjectName(u"BtnCerrar"_s);
    connect(BtnCerrar, &QPushButton::clicked, this, &QDialog::accept);

    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(LblResumen);
    raiz->addWidget(GrdLibrerias, 1);
    raiz->addWidget(botones);
    resize(760, 360);
}

} // namespace kferrox
