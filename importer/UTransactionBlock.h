#pragma once
// The bulk attachment transfer window: the importer hands it the accepted files and shows it
// modally; "Transferencia" uploads them and records their GUIDs, the log shows every step and
// "Guardar LOG" saves it. A thin view over TTransferenciaAnexos, which does the work.

#include "core/Variant.h"
#include "importer/TransferenciaAnexos.h"
#include "ui/UiServices.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace kferrox {

class TDtmFerrox;

class TFrmTransactionBlock : public QDialog {
    Q_OBJECT
public:
    TFrmTransactionBlock(QWidget *owner, TDtmFerrox &dtmFerrox, UiServices &ui);
    ~TFrmTransactionBlock() override;

    QString URL() const { return FTransferencia->URL(); }
    void SetURL(const QString &value) { FTransferencia->SetURL(value); }
    qint32 Empresa() const { return FTransferencia->Empresa(); }
    void SetEmpresa(qint32 value) { FTransferencia->SetEmpresa(value); }
    QString Usuario() const { return FTransferencia->Usuario(); }
    void SetUsuario(const QString &value) { FTransferencia->SetUsuario(value); }
    bool EsMasivo() const { return FTransferencia->EsMasivo(); }
    void SetEsMasivo(bool value) { FTransferencia->SetEsMasivo(value); }
    qint32 Anexos() const { return FTransferencia->Anexos(); }

    void LimpiarListaArchivos() { FTransferencia->LimpiarListaArchivos(); }
    void AdicionarAdjunto(const Variant &PDataIN) { FTransferencia->AdicionarAdjunto(PDataIN); }

    TTransferenciaAnexos &Transferencia() const { return *FTransferencia; }
    // Whether "Transferencia" ran: until then nothing was handed to the store.
    bool Transferido() const { return FTransferido; }

    // Leaving before "Transferencia" asks first, whichever way the window is left (Salir,
    // Escape, the close box); a window closed by the program (property "kfSinPreguntar")
    // does not ask.
    void done(int r) override;

public slots:
    // "Transferencia": the run of the chosen mode, then the button stays disabled.
    void S();
    // "Guardar LOG".
    void SpdBttnSaveClick();
    // "Ver problemas", or a click on the progress line once a run had problems: the files that
    // failed, each with what the log said about it.
    void BtnProblemasClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    void FormCreate();
    void CrearComponentes();
    void AgregarLinea(const QString &linea);
    void MostrarAvance(int hechos, int total);
    void Repintar(bool siempre = false);
    // Puts the lines written since the last repaint into MemoLog, all in one append.
    void VolcarLineas();
    void MostrarProblemas();

    UiServices &FUi;
    TTransferenciaAnexos *FTransferencia = nullptr;
    QTabWidget *PageControl3 = nullptr;
    QWidget *TbShtLogIntegracion = nullptr;
    QPlainTextEdit *MemoLog = nullptr;
    QProgressBar *PrgrssBrTransferencia = nullptr;
    QPushButton *SpdBttnTransferir = nullptr;
    QPushButton *SpdBttnSave = nullptr;
    QPushButton *BitBtn3 = nullptr;
    QPushButton *BtnProblemas = nullptr;
    // The two save dialogs, asked through the UI seam.
    FileDialogOptions SaveDialog;
    FileDialogOptions SaveTextFileDialog;
    bool FCentrada = false;
    bool FTransferido = false;
    bool FGuardado = false;
    QElapsedTimer FUltimoRepintado;
    QStringList FLineasPendientes;
};

} // namespace kferrox
