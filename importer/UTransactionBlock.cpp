#include "importer/UTransactionBlock.h"

#include "core/Errors.h"
#include "importer/DlgListaAnexos.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Auto-default is turned off because a dialog otherwise lets Enter press one of its buttons, which
// here could start an upload by accident.
QPushButton *Boton(QWidget *owner, const QString &name, const QString &caption, bool negrita)
{
    auto *boton = new QPushButton(caption, owner);
    boton->setObjectName(name);
    boton->setAutoDefault(false);
    boton->setMinimumWidth(120);
    if (negrita) {
        QFont fuente = boton->font();
        fuente.setBold(true);
        boton->setFont(fuente);
    }
    return boton;
}

} // namespace

// The transfer object gets the dialog as its parent and is deleted with it. The widgets are
// created before FormCreate connects the signals, as the handlers write to the log and the bar.
TFrmTransactionBlock::TFrmTransactionBlock(QWidget *owner, TDtmFerrox &dtmFerrox, UiServices &ui)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), FUi(ui),
      FTransferencia(new TTransferenciaAnexos(dtmFerrox, this))
{
    setObjectName(u"FrmTransactionBlock"_s);
    setWindowTitle(u"Transferencia Masiva de Anexos "_s);
    setModal(true);
    FTransferencia->SetCodigoPagina(CodigoPaginaConfigurada());
    CrearComponentes();
    FormCreate();
    setFixedSize(771, 425);
}

TFrmTransactionBlock::~TFrmTransactionBlock() = default;

void TFrmTransactionBlock::FormCreate()
{
    // Cleared before the signals are connected, so nothing reported by the clearing reaches the
    // log.
    FTransferencia->LimpiarListaArchivos();
    connect(FTransferencia, &TTransferenciaAnexos::LineaAgregada, this, &TFrmTransactionBlock::AgregarLinea);
    connect(FTransferencia, &TTransferenciaAnexos::Avance, this, &TFrmTransactionBlock::MostrarAvance);
}

void TFrmTransactionBlock::CrearComponentes()
{
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);

    PageControl3 = new QTabWidget(this);
    PageControl3->setObjectName(u"PageControl3"_s);
    // Tabs drawn as buttons, as the page control shows them.
    PageControl3->setDocumentMode(true);
    PageControl3->setStyleSheet(u"QTabBar::tab { border: 1px solid palette(mid); border-radius: 3px;"
                                u" padding: 3px 14px; margin: 3px 2px; background: palette(button); }"
                                u"QTabBar::tab:selected { background: palette(midlight); }"_s);
    raiz->addWidget(PageControl3);

    TbShtLogIntegracion = new QWidget;
    TbShtLogIntegracion->setObjectName(u"TbShtLogIntegracion"_s);
    PageControl3->addTab(TbShtLogIntegracion, u"Log"_s);
    auto *pagina = new QVBoxLayout(TbShtLogIntegracion);
    pagina->setContentsMargins(4, 0, 4, 6);
    pagina->setSpacing(6);

    MemoLog = new QPlainTextEdit(TbShtLogIntegracion);
    MemoLog->setObjectName(u"MemoLog"_s);
    MemoLog->setReadOnly(true);
    MemoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    MemoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    MemoLog->setFixedHeight(351);
    pagina->addWidget(MemoLog);

    auto *botones = new QHBoxLayout;
    PrgrssBrTransferencia = new QProgressBar(TbShtLogIntegracion);
    PrgrssBrTransferencia->setObjectName(u"PrgrssBrTransferencia"_s);
    PrgrssBrTransferencia->setFormat(u"%v de %m"_s);
    PrgrssBrTransferencia->setVisible(false);
    SpdBttnTransferir = Boton(TbShtLogIntegracion, u"SpdBttnTransferir"_s, u"&Transferencia"_s, true);
    SpdBttnSave = Boton(TbShtLogIntegracion, u"SpdBttnSave"_s, u"&Guardar LOG"_s, true);
    // Nothing to save until the log has a line.
    SpdBttnSave->setEnabled(false);
    BitBtn3 = Boton(TbShtLogIntegracion, u"BitBtn3"_s, u"&Salir"_s, false);
    BtnProblemas = Boton(TbShtLogIntegracion, u"BtnProblemas"_s, u"Ver &problemas"_s, false);
    BtnProblemas->setVisible(false);
    botones->addWidget(PrgrssBrTransferencia, 1);
    botones->addWidget(BtnProblemas);
    botones->addStretch(0);
    botones->addWidget(SpdBttnTransferir);
    botones->addWidget(SpdBttnSave);
    botones->addWidget(BitBtn3);
    pagina->addLayout(botones);
    pagina->addStretch(1);

    connect(SpdBttnTransferir, &QPushButton::clicked, this, [this] { runGuarded([this] { S(); }); });
    connect(SpdBttnSave, &QPushButton::clicked, this, [this] { runGuarded([this] { SpdBttnSaveClick(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { done(int(ModalResult::Ok)); });
    connect(BtnProblemas, &QPushButton::clicked, this,
            [this] { runGuarded([this] { BtnProblemasClick(); }); });
    PrgrssBrTransferencia->installEventFilter(this);

    // "C:\" of the suite's installations: the user's own folder here.
    SaveDialog.Title = u"Guardar LOG"_s;
    SaveDialog.InitialDir = QDir::homePath();
    SaveTextFileDialog.Title = u"Guardar LOG como texto"_s;
    SaveTextFileDialog.Filter = u"Text files (*.txt)"_s;
    SaveTextFileDialog.DefaultExt = u"txt"_s;
}

// Centres the dialog the first time it is shown; FCentrada makes later shows keep the place the
// user gave it. On a 1920 by 1040 area at the origin, the centre (959, 519) less the dialog's own
// (385, 212) puts its corner at (574, 307).
void TFrmTransactionBlock::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (FCentrada)
        return;
    FCentrada = true;
    if (const QScreen *pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
}

void TFrmTransactionBlock::AgregarLinea(const QString &linea)
{
    FLineasPendientes.append(linea);
    Repintar();
}

void TFrmTransactionBlock::VolcarLineas()
{
    if (FLineasPendientes.isEmpty())
        return;
    // One append lays out and scrolls the memo once for all of them, and a line costs the
    // memo nearly as much as a small file's upload.
    MemoLog->appendPlainText(FLineasPendientes.join(u'\n'));
    FLineasPendientes.clear();
    MemoLog->horizontalScrollBar()->setValue(0);
}

void TFrmTransactionBlock::MostrarAvance(int hechos, int total)
{
    // The maximum goes first because the bar ignores a value outside its range.
    PrgrssBrTransferencia->setMaximum(total);
    PrgrssBrTransferencia->setValue(hechos);
    const int fallidos = FTransferencia->Fallidos();
    // arg() fills %1 and leaves %v and %m for the bar: 2 failures give "%v de %m, 2 con
    // problemas".
    PrgrssBrTransferencia->setFormat(fallidos == 0 ? u"%v de %m"_s
                                                   : u"%v de %m, %1 con problemas"_s.arg(fallidos));
    Repintar();
}

void TFrmTransactionBlock::Repintar(bool siempre)
{
    // Every line is in the log at once; the memo takes them and the window is painted at most
    // every 50 ms, since a repaint per line costs more than a small file's upload.
    if (!siempre && FUltimoRepintado.isValid() && FUltimoRepintado.elapsed() < 50)
        return;
    VolcarLineas();
    FUi.ProcessPaintEvents();
    FUltimoRepintado.start();
}

void TFrmTransactionBlock::S()
{
    // The run is synchronous: the window repaints as it goes but takes no input, and
    // clicks made meanwhile must find the buttons disabled.
    FTransferido = true;
    SpdBttnTransferir->setEnabled(false);
    SpdBttnSave->setEnabled(false);
    BitBtn3->setEnabled(false);
    PrgrssBrTransferencia->setRange(0, qMax(1, Anexos()));
    PrgrssBrTransferencia->setValue(0);
    PrgrssBrTransferencia->setVisible(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restaurar = [&](bool terminado) {
        QApplication::restoreOverrideCursor();
        SpdBttnTransferir->setEnabled(!terminado);
        // The log can be saved once, when it has lines.
        SpdBttnSave->setEnabled(!FGuardado && !FTransferencia->Log().isEmpty());
        BitBtn3->setEnabled(true);
    };
    FUltimoRepintado.invalidate();
    try {
        FTransferencia->Transferir();
    } catch (...) {
        // An error that ends the run leaves the transfer button enabled.
        VolcarLineas();
        restaurar(false);
        throw;
    }
    Repintar(true); // the last lines and the full bar
    restaurar(true);
    MostrarProblemas();
}

void TFrmTransactionBlock::MostrarProblemas()
{
    const qsizetype problemas = FTransferencia->Problemas().size();
    BtnProblemas->setVisible(problemas > 0);
    BtnProblemas->setText(u"Ver &problemas (%1)"_s.arg(problemas));
    PrgrssBrTransferencia->setCursor(problemas > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    PrgrssBrTransferencia->setToolTip(problemas > 0 ? u"Clic para ver los anexos con problemas"_s
                                                    : QString());
}

bool TFrmTransactionBlock::eventFilter(QObject *objeto, QEvent *evento)
{
    if (objeto == PrgrssBrTransferencia && evento->type() == QEvent::MouseButtonRelease &&
        !FTransferencia->Problemas().isEmpty() && BitBtn3->isEnabled()) {
        runGuarded([this] { BtnProblemasClick(); });
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

void TFrmTransactionBlock::BtnProblemasClick()
{
    const QList<TFilaAnexo> &problemas = FTransferencia->Problemas();
    if (problemas.isEmpty())
        return;
    TDlgListaAnexos lista(
        this, FUi, u"Anexos con problemas"_s,
        u"%1 de %2 anexo(s) no quedaron guardados o registrados. El motivo de cada uno es lo que dice el "
        u"LOG; "
        u"corríjalo y vuelva a vincularlos."_s.arg(problemas.size())
            .arg(Anexos()),
        problemas,
        u"problemas_transferencia_%1.csv"_s.arg(QDateTime::currentDateTime().toString(u"yyyyMMdd_HHmm"_s)));
    FUi.ShowModal(&lista);
}

void TFrmTransactionBlock::SpdBttnSaveClick()
{
    if (FTransferencia->Log().isEmpty())
        return;
    const QString propuesto = FTransferencia->NombreLogPropuesto();
    SaveDialog.FileName = propuesto;
    SaveTextFileDialog.FileName = propuesto;
    std::optional<QString> archivo = FUi.SaveFile(SaveDialog);
    if (!archivo)
        archivo = FUi.SaveFile(SaveTextFileDialog);
    // A file that could not be written leaves the button enabled, so the log can still be
    // saved elsewhere.
    if (archivo)
        FTransferencia->GuardarLog(*archivo);
    SpdBttnSave->setEnabled(false);
    FGuardado = true;
    if (archivo)
        FUi.MessageDlg(u"El LOG se guardó en %1."_s.arg(QDir::toNativeSeparators(*archivo)),
                       MsgDlgType::Information, mbOK, windowTitle().trimmed());
}

void TFrmTransactionBlock::done(int r)
{
    if (!FTransferido && Anexos() > 0 && !property("kfSinPreguntar").toBool() &&
        FUi.MessageDlg(u"Aún no ha ejecutado la transferencia: ningún anexo se ha cargado.\r¿Salir sin "
                       u"transferir? Los %1 anexo(s) seguirán vinculados en el árbol."_s.arg(Anexos()),
                       MsgDlgType::Confirmation, mbYes | mbNo, windowTitle().trimmed()) != ModalResult::Yes)
        return;
    QDialog::done(r);
}

} // namespace kferrox
