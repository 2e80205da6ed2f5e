#pragma once
// The preview window of a report, over Qt's print preview: the pages as they will print,
// with commands to print (the printer chosen in the print dialog), to save a PDF file, to
// zoom, to move between pages and to show one, two or all pages at once. Every question to
// the user goes through the UI seam.

#include <QDialog>
#include <QPrinter>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QSpinBox;
class QToolBar;

namespace kferrox {

class TDefinicionReporte;
class UiServices;

class TFrmVistaPrevia : public QDialog {
    Q_OBJECT
public:
    TFrmVistaPrevia(QWidget *parent, const TDefinicionReporte &pReporte, UiServices &pUi);
    ~TFrmVistaPrevia() override;

    QPrintPreviewWidget *Vista() const { return FVista; }
    QPrinter &Impresora() { return FImpresora; }
    int Paginas() const;
    int PaginaActual() const;

    // Where the window learns which printers exist; the system's print queues by default.
    void SetImpresorasDisponibles(std::function<QStringList()> value)
    {
        FImpresorasDisponibles = std::move(value);
    }

public slots:
    void Imprimir();
    void GuardarPdf();
    void IrAPagina(int pInPagina);

private:
    void CrearBarra();
    QAction *Accion(const QString &pStNombre, const QString &pStTexto, const QString &pStIcono,
                    const QKeySequence &pAtajo = {});
    void Pintar(QPrinter *pImpresora);
    void ActualizarEstado();
    void ElegirZoom(int pInIndice);
    void ZoomEscrito();

    const TDefinicionReporte &FReporte;
    UiServices &FUi;
    QPrinter FImpresora;
    int FPaginasPintadas = 0;
    QString FErrorPintura; // why the last painting stopped, empty when it did not
    std::function<QStringList()> FImpresorasDisponibles;

    QToolBar *FBarra = nullptr;
    QPrintPreviewWidget *FVista = nullptr;
    QSpinBox *FPagina = nullptr;
    QLabel *FDePaginas = nullptr;
    QComboBox *FZoom = nullptr;
    QLabel *FEstado = nullptr;
    QAction *FPrimera = nullptr;
    QAction *FAnterior = nullptr;
    QAction *FSiguiente = nullptr;
    QAction *FUltima = nullptr;
};

} // namespace kferrox
