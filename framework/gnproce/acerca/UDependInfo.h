#pragma once
// "Librerías Vinculadas": the suite's libraries loaded in this process (the module, the host's
// support libraries and the Qt libraries they run on), with version, date and place.

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QString>

namespace kferrox {

struct TLibreriaVinculada {
    QString Nombre;
    QString Version;
    QDateTime Fecha;
    qint64 Tamano = 0;
    QString Ruta;
};

// The loaded shared libraries whose names belong to the suite or to Qt, sorted by name.
QList<TLibreriaVinculada> LibreriasVinculadas();

class TDlgDependInfo : public QDialog {
    Q_OBJECT
public:
    explicit TDlgDependInfo(QWidget *parent = nullptr);
};

} // namespace kferrox
