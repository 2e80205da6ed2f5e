/*
 * Shows a report in a preview window and sends it to a printer or a PDF file. The preview widget
 * and the print command share one printer object, and whenever the widget needs pages its signal
 * leads to Pintar, which runs the report and records the page count or the error. Commands change
 * the widget's page or zoom, and ActualizarEstado then copies the widget's state back to the
 * controls with their signals blocked. The widget is therefore the one source of the current page
 * and zoom.
 */
#include "reports/vistaprevia/FrmVistaPrevia.h"

#include "core/Errors.h"
#include "reports/vistaprevia/ReportePdf.h"
#include "reports/vistaprevia/TDefinicionReporte.h"
#include "ui/UiServices.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// The desktop theme's icon, else the one Qt's own print preview carries.
QIcon Icono(const QString &tema, const QString &recurso)
{
    return QIcon::fromTheme(
        tema, QIcon(u":/qt-project.org/dialogs/qprintpreviewdialog/images/%1-24.png"_s.arg(recurso)));
}

QString NombrePapel(const QPageSize &papel)
{
    // Letter and Legal get their Spanish names; other sizes keep the name Qt gives them.
    switch (papel.id()) {
    case QPageSize::Letter:
        return u"Carta"_s;
    case QPageSize::Legal:
        return u"Oficio"_s;
    default:
        return papel.name();
    }
}

struct TZoom {
    const char16_t *Texto;
    int Porcentaje; // 0: the two fitting modes
};
// The order matters: ElegirZoom and ActualizarEstado take index 0 as fit to width and index 1 as
// the whole page.
constexpr TZoom kZooms[] = {
    {u"Ajustar al ancho", 0}, {u"Página completa", 0}, {u"50 %", 50},   {u"75 %", 75},  {u"100 %", 100},
    {u"125 %", 125},          {u"150 %", 150},         {u"200 %", 200}, {u"400 %", 400}};

} // namespace

// The report and the UI services are kept as references, so both must outlive the window.
TFrmVistaPrevia::TFrmVistaPrevia(QWidget *parent, const TDefinicionReporte &pReporte, UiServices &pUi)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      FReporte(pReporte), FUi(pUi), FImpresora(QPrinter::HighResolution),
      FImpresorasDisponibles([] { return QPrinterInfo::availablePrinterNames(); })
{
    setObjectName(u"FrmVistaPrevia"_s);
    setWindowTitle(u"Vista previa - "_s + pReporte.Titulo());
    // The page layout is set before the preview first paints, because the report reads its page
    // size from the device.
    FImpresora.setPageLayout(pReporte.Pagina());
    FImpresora.setDocName(pReporte.Titulo());

    // Created before the toolbar, whose actions use it as the receiver of their connections.
    FVista = new QPrintPreviewWidget(&FImpresora, this);
    FVista->setObjectName(u"PrvVistaPrevia"_s);
    connect(FVista, &QPrintPreviewWidget::paintRequested, this, &TFrmVistaPrevia::Pintar);
    connect(FVista, &QPrintPreviewWidget::previewChanged, this, &TFrmVistaPrevia::ActualizarEstado);
    // The toolbar and the status label must exist before the first updatePreview, since
    // ActualizarEstado writes to both without a null check.
    CrearBarra();
    FEstado = new QLabel(this);
    FEstado->setObjectName(u"LblEstado"_s);
    FEstado->setContentsMargins(8, 3, 8, 3);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FBarra);
    layout->addWidget(FVista, 1);
    layout->addWidget(FEstado);
    resize(960, 720);

    FVista->setZoomMode(QPrintPreviewWidget::FitToWidth);
    // Laid out now, so the pages are known before the window shows.
    FVista->updatePreview();
    ActualizarEstado();
}

TFrmVistaPrevia::~TFrmVistaPrevia() = default;

QAction *TFrmVistaPrevia::Accion(const QString &pStNombre, const QString &pStTexto, const QString &pStIcono,
                                 const QKeySequence &pAtajo)
{
    // Needs FBarra already created, as the action is added to it; the order of the calls is the
    // order of the buttons.
    auto *accion = new QAction(pStTexto, this);
    accion->setObjectName(pStNombre);
    if (!pStIcono.isEmpty())
        accion->setIcon(Icono(pStIcono, pStIcono));
    if (!pAtajo.isEmpty()) {
        accion->setShortcut(pAtajo);
        // The mnemonic mark is taken out of the tooltip: "&Imprimir..." with Ctrl+P reads
        // "Imprimir... (Ctrl+P)".
        accion->setToolTip(
            u"%1 (%2)"_s.arg(QString(pStTexto).remove(u'&'), pAtajo.toString(QKeySequence::NativeText)));
    }
    FBarra->addAction(accion);
    return accion;
}

void TFrmVistaPrevia::CrearBarra()
{
    FBarra = new QToolBar(this);
    FBarra->setObjectName(u"TlbVistaPrevia"_s);
    FBarra->setIconSize(QSize(24, 24));
    // The button exists only once the action is in the toolbar, so this runs after Accion.
    auto conTexto = [this](QAction *accion) {
        if (auto *boton = qobject_cast<QToolButton *>(FBarra->widgetForAction(accion)))
            boton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    };

    QAction *imprimir = Accion(u"ActImprimir"_s, u"&Imprimir..."_s, QString(), QKeySequence::Print);
    // Set apart from Accion, which uses one name for both sources: here the theme's icon and Qt's
    // have different names.
    imprimir->setIcon(Icono(u"document-print"_s, u"printer"_s));
    connect(imprimir, &QAction::triggered, this, &TFrmVistaPrevia::Imprimir);
    conTexto(imprimir);
    QAction *pdf = Accion(u"ActGuardarPdf"_s, u"Guardar &PDF..."_s, QString(), QKeySequence::Save);
    pdf->setIcon(QIcon::fromTheme(u"document-save"_s, style()->standardIcon(QStyle::SP_DialogSaveButton)));
    connect(pdf, &QAction::triggered, this, &TFrmVistaPrevia::GuardarPdf);
    conTexto(pdf);
    FBarra->addSeparator();

    FPrimera = Accion(u"ActPrimeraPagina"_s, u"Primera página"_s, u"go-first"_s, Qt::CTRL | Qt::Key_Home);
    connect(FPrimera, &QAction::triggered, this, [this] { IrAPagina(1); });
    FAnterior = Accion(u"ActPaginaAnterior"_s, u"Página anterior"_s, u"go-previous"_s, Qt::Key_PageUp);
    connect(FAnterior, &QAction::triggered, this, [this] { IrAPagina(PaginaActual() - 1); });
    FPagina = new QSpinBox(this);
    FPagina->setObjectName(u"SpnPagina"_s);
    FPagina->setToolTip(u"Página que se muestra"_s);
    FPagina->setAlignment(Qt::AlignRight);
    FPagina->setMinimumWidth(64);
    // Typing a page or using the arrows goes through the same range check as the buttons.
    connect(FPagina, &QSpinBox::valueChanged, this, &TFrmVistaPrevia::IrAPagina);
    FBarra->addWidget(FPagina);
    FDePaginas = new QLabel(this);
    FDePaginas->setObjectName(u"LblPaginas"_s);
    FDePaginas->setContentsMargins(4, 0, 4, 0);
    FBarra->addWidget(FDePaginas);
    FSiguiente = Accion(u"ActPaginaSiguiente"_s, u"Página siguiente"_s, u"go-next"_s, Qt::Key_PageDown);
    connect(FSiguiente, &QAction::triggered, this, [this] { IrAPagina(PaginaActual() + 1); });
    FUltima = Accion(u"ActUltimaPagina"_s, u"Última página"_s, u"go-last"_s, Qt::CTRL | Qt::Key_End);
    connect(FUltima, &QAction::triggered, this, [this] { IrAPagina(Paginas()); });
    FBarra->addSeparator();

    QAction *alejar = Accion(u"ActAlejar"_s, u"Alejar"_s, u"zoom-out"_s, QKeySequence::ZoomOut);
    connect(alejar, &QAction::triggered, FVista, [this] { FVista->zoomOut(); });
    FZoom = new QComboBox(this);
    FZoom->setObjectName(u"CmbZoom"_s);
    FZoom->setToolTip(u"Tamaño de las páginas en pantalla"_s);
    FZoom->setEditable(true);
    // A typed percentage is applied by ZoomEscrito and not added to the list.
    FZoom->setInsertPolicy(QComboBox::NoInsert);
    FZoom->setMinimumContentsLength(16);
    for (const TZoom &zoom : kZooms)
        FZoom->addItem(QString::fromUtf16(zoom.Texto), zoom.Porcentaje);
    // This signal comes only from a choice by the user, so the index set by ActualizarEstado does
    // not come back as a command.
    connect(FZoom, &QComboBox::activated, this, &TFrmVistaPrevia::ElegirZoom);
    connect(FZoom->lineEdit(), &QLineEdit::editingFinished, this, &TFrmVistaPrevia::ZoomEscrito);
    FBarra->addWidget(FZoom);
    QAction *acercar = Accion(u"ActAcercar"_s, u"Acercar"_s, u"zoom-in"_s, QKeySequence::ZoomIn);
    connect(acercar, &QAction::triggered, FVista, [this] { FVista->zoomIn(); });
    FBarra->addSeparator();

    // The group is exclusive, so checking one view unchecks the other two.
    auto *vistas = new QActionGroup(this);
    const struct {
        const char16_t *Nombre;
        const char16_t *Texto;
        const char16_t *Icono;
        QPrintPreviewWidget::ViewMode Modo;
    } modos[] = {
        {u"ActUnaPagina", u"Una página", u"view-pages-single", QPrintPreviewWidget::SinglePageView},
        {u"ActDosPaginas", u"Dos páginas", u"view-pages-facing", QPrintPreviewWidget::FacingPagesView},
        {u"ActTodasPaginas", u"Todas las páginas", u"view-pages-overview",
         QPrintPreviewWidget::AllPagesView}};
    for (const auto &modo : modos) {
        QAction *accion = Accion(QString::fromUtf16(modo.Nombre), QString::fromUtf16(modo.Texto),
                                 QString::fromUtf16(modo.Icono));
        accion->setCheckable(true);
        // The checked action matches the single page view the widget starts with.
        accion->setChecked(modo.Modo == QPrintPreviewWidget::SinglePageView);
        vistas->addAction(accion);
        // The mode is captured by value because the table is gone when the action is triggered.
        connect(accion, &QAction::triggered, FVista, [this, m = modo.Modo] { FVista->setViewMode(m); });
    }

    // An empty widget that takes up the spare width, which pushes the close button to the right
    // end.
    auto *relleno = new QWidget(this);
    relleno->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    FBarra->addWidget(relleno);
    QAction *cerrar = Accion(u"ActCerrar"_s, u"&Cerrar"_s, QString());
    cerrar->setIcon(QIcon::fromTheme(u"window-close"_s, style()->standardIcon(QStyle::SP_DialogCloseButton)));
    connect(cerrar, &QAction::triggered, this, &QDialog::reject);
    conTexto(cerrar);
}

int TFrmVistaPrevia::Paginas() const
{
    return FVista->pageCount();
}

int TFrmVistaPrevia::PaginaActual() const
{
    return FVista->currentPage();
}

void TFrmVistaPrevia::Pintar(QPrinter *pImpresora)
{
    // Called from Qt's signal: nothing may escape into its event loop.
    FErrorPintura.clear();
    // The outcome is left in two fields: Imprimir reads both to judge the print job, and
    // ActualizarEstado shows the error. Each painting, on screen or on paper, overwrites them.
    try {
        FPaginasPintadas = FReporte.Imprimir(*pImpresora);
    } catch (...) {
        FPaginasPintadas = 0;
        FErrorPintura = MessageOf(std::current_exception());
    }
}

void TFrmVistaPrevia::IrAPagina(int pInPagina)
{
    // Out of range pages are ignored, so stepping past either end does nothing, and the page
    // already shown causes no extra work.
    if (pInPagina < 1 || pInPagina > Paginas() || pInPagina == PaginaActual())
        return;
    FVista->setCurrentPage(pInPagina);
    ActualizarEstado();
}

void TFrmVistaPrevia::ActualizarEstado()
{
    const int paginas = Paginas();
    const int actual = PaginaActual();
    {
        // Without the blocker, a new range or value would call IrAPagina in the middle of the
        // update.
        const QSignalBlocker bloqueo(FPagina);
        // The range goes first because the spin box clamps its value to it; a report without pages
        // gets 0 to 0.
        FPagina->setRange(paginas > 0 ? 1 : 0, paginas);
        FPagina->setValue(actual);
    }
    FDePaginas->setText(u"de %1"_s.arg(paginas));
    FPrimera->setEnabled(actual > 1);
    FAnterior->setEnabled(actual > 1);
    FSiguiente->setEnabled(actual < paginas);
    FUltima->setEnabled(actual < paginas);

    // Rounded for display only: a factor of 0.756 shows as 76 %, and the widget keeps the exact
    // one.
    const int porcentaje = qRound(FVista->zoomFactor() * 100);
    {
        // In the fitting modes the box names the mode, and the actual percentage is seen in the
        // status line.
        const QSignalBlocker bloqueo(FZoom);
        if (FVista->zoomMode() == QPrintPreviewWidget::FitToWidth)
            FZoom->setCurrentIndex(0);
        else if (FVista->zoomMode() == QPrintPreviewWidget::FitInView)
            FZoom->setCurrentIndex(1);
        else
            FZoom->setEditText(u"%1 %"_s.arg(porcentaje));
    }

    const QPageLayout pagina = FImpresora.pageLayout();
    const QSizeF mm = pagina.pageSize().size(QPageSize::Millimeter);
    const QLocale local(QLocale::Spanish);
    // Letter gives "Carta (215,9 × 279,4 mm), vertical". The size is that of the upright sheet
    // even in landscape, so the orientation is told apart.
    const QString papel = u"%1 (%2 × %3 mm), %4"_s.arg(
        NombrePapel(pagina.pageSize()), local.toString(mm.width(), 'f', 1),
        local.toString(mm.height(), 'f', 1),
        pagina.orientation() == QPageLayout::Portrait ? u"vertical"_s : u"horizontal"_s);
    // A painting error takes the place of the page information, though the controls above are
    // already up to date.
    if (!FErrorPintura.isEmpty()) {
        FEstado->setText(u"No se pudo dibujar el reporte: "_s + FErrorPintura);
        return;
    }
    FEstado->setText(paginas > 0
                         ? u"Página %1 de %2    ·    %3    ·    Zoom %4 %"_s.arg(actual).arg(paginas).arg(
                               papel, QString::number(porcentaje))
                         : u"El reporte no tiene páginas."_s);
}

void TFrmVistaPrevia::ElegirZoom(int pInIndice)
{
    // The list positions of kZooms decide the mode; from 2 on, the item's data is the percentage,
    // so 75 gives a factor of 0.75. A negative index changes nothing.
    if (pInIndice == 0)
        FVista->setZoomMode(QPrintPreviewWidget::FitToWidth);
    else if (pInIndice == 1)
        FVista->setZoomMode(QPrintPreviewWidget::FitInView);
    else if (pInIndice > 1)
        FVista->setZoomFactor(FZoom->itemData(pInIndice).toInt() / 100.0);
    ActualizarEstado();
}

void TFrmVistaPrevia::ZoomEscrito()
{
    const QString texto = FZoom->currentText();
    // A text equal to a list entry is handled as a choice from the list, the only way a typed
    // fitting mode can work.
    const int indice = FZoom->findText(texto);
    if (indice >= 0) {
        ElegirZoom(indice);
        return;
    }
    bool ok = false;
    // Accepts a decimal comma and a percent sign: "87,5 %" becomes 87.5 and then a factor of
    // 0.875.
    const double porcentaje = QString(texto).remove(u'%').trimmed().replace(u',', u'.').toDouble(&ok);
    // Both limits are included; anything outside 10 to 800, or not a number, leaves the zoom
    // alone.
    if (ok && porcentaje >= 10 && porcentaje <= 800)
        FVista->setZoomFactor(porcentaje / 100.0);
    ActualizarEstado(); // an unusable text gives way to the zoom in use
}

void TFrmVistaPrevia::Imprimir()
{
    // Asked on each attempt, so a printer installed while the window is open is found.
    if (FImpresorasDisponibles().isEmpty()) {
        FUi.MessageDlg(
            u"No hay impresoras instaladas en este equipo.\rInstale una impresora o guarde el reporte "
            u"como archivo con \"Guardar PDF\"."_s,
            MsgDlgType::Warning, mbOK, windowTitle());
        return;
    }
    // The dialog works on the preview's own printer, so the printer and paper chosen there apply
    // to the job and to the preview afterwards.
    QPrintDialog dialogo(&FImpresora, this);
    dialogo.setObjectName(u"DlgImprimir"_s);
    dialogo.setWindowTitle(u"Imprimir - "_s + FReporte.Titulo());
    // A file is written by "Guardar PDF", which never leaves half a file behind; the report
    // prints whole, so the dialog offers no page range.
    for (const auto opcion : {QAbstractPrintDialog::PrintToFile, QAbstractPrintDialog::PrintPageRange,
                              QAbstractPrintDialog::PrintSelection, QAbstractPrintDialog::PrintCurrentPage})
        dialogo.setOption(opcion, false);
    if (FUi.ShowModal(&dialogo) != ModalResult::Ok)
        return;
    // Cleared so that the count left by the preview can't pass for a successful print; the print
    // call reaches Pintar, which sets it again.
    FPaginasPintadas = 0;
    FVista->print();
    // Checked before the preview is refreshed below, because that runs Pintar again and replaces
    // the count and the error of the print job.
    if (FPaginasPintadas <= 0 || FImpresora.printerState() == QPrinter::Error) {
        // When no printer is named, the message gives the output file instead.
        const QString impresora =
            FImpresora.printerName().isEmpty() ? FImpresora.outputFileName() : FImpresora.printerName();
        FUi.MessageDlg(u"No se pudo imprimir el reporte en %1.\rRevise que la impresora esté encendida y "
                       u"conectada, o guarde el reporte con \"Guardar PDF\"."_s.arg(impresora) +
                           (FErrorPintura.isEmpty() ? QString() : u"\r"_s + FErrorPintura),
                       MsgDlgType::Error, mbOK, windowTitle());
    }
    // The print dialog may have changed the paper.
    FVista->updatePreview();
}

void TFrmVistaPrevia::GuardarPdf()
{
    FileDialogOptions opciones;
    opciones.Title = u"ZelnoR - Guardar Reporte "_s;
    opciones.Filter = u"Documentos PDF (*.pdf)"_s;
    opciones.DefaultExt = u"pdf"_s;
    opciones.FileName = FReporte.NombreArchivo();
    // No value means the user cancelled, which ends the command without a message.
    const std::optional<QString> archivo = FUi.SaveFile(opciones);
    if (!archivo)
        return;
    QString error;
    // The file is made from the report itself and not from FImpresora, so a paper chosen in the
    // print dialog isn't passed on.
    if (!GuardarReportePdf(FReporte, *archivo, &error))
        FUi.MessageDlg(error, MsgDlgType::Error, mbOK, windowTitle());
}

} // namespace kferrox
