#pragma once
// The error report of a process run, laid out with Qt's printing: US Letter portrait, 10 mm
// margins, Arial; a page header with the company's logo, name and tax number, the title and
// definition, and the page, date and time; two detail bands (the run's in-memory errors,
// then the rows the server keeps) rendered as HTML with every other line shaded; a footer
// with the program and the user.

#include "data/gnlibre/RptErroresDatos.h"
#include "reports/vistaprevia/TDefinicionReporte.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

class QPainter;

namespace kferrox {

class TRptErrores : public TDefinicionReporte {
public:
    explicit TRptErrores(TDatosRptErrores pDatos);

    // The banding colour of odd lines: 15329769, red-green-blue E9 E9 E9.
    static QColor ColorBanda() { return QColor(0xE9, 0xE9, 0xE9); }

    // Letter portrait with 10 mm margins.
    QPageLayout Pagina() const override;
    int Imprimir(QPagedPaintDevice &pDispositivo) const override;
    // The title, "Reporte Errores" when the caller gave none.
    QString Titulo() const override;
    QString NombreArchivo() const override;

    // The moment printed as "Fecha:" and "Hora:"; the time of the call by default.
    void SetMomento(const QDateTime &value) { FMomento = value; }

private:
    struct TLineaEncabezado {
        double Puntos;
        QString Texto;
    };
    // The company name, its tax number, the title and the definition, each wrapping.
    QList<TLineaEncabezado> LineasEncabezado() const;
    static double AnchoTextos(QPainter &p, double pAncho);
    static double AltoLinea(QPainter &p, const TLineaEncabezado &pLinea, double pAncho);
    double EncabezadoAltura(QPainter &p, double pAncho) const;
    void PintarEncabezado(QPainter &p, const QRectF &area, int pagina) const;
    void PintarPie(QPainter &p, const QRectF &area) const;

    TDatosRptErrores FDatos;
    QDateTime FMomento;
};

} // namespace kferrox
