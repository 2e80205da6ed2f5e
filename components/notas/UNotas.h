#pragma once
// The notes window: the notes of a window or of one field value, each with its type, subject,
// five lines, free text, alert settings, files and linked employees. Opened modally by the
// notes button (TKNotas) for one call and released afterwards.

#include "core/TDateTime.h"
#include "ui/UiServices.h"

#include <QDialog>
#include <QHash>
#include <QString>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTabWidget;
class QTableView;
class QToolButton;

namespace kferrox {

class SClientDataSet;
class SDCOMConnection;
class TDataSet;
class TDataSetTableModel;
class TField;
class TNotaEnlaces;
class TNotaNavegador;

class TFrmNotas : public QDialog {
    Q_OBJECT
public:
    TFrmNotas(QWidget *owner, UiServices &ui);
    ~TFrmNotas() override;

    // The notes of a window (empty field name) or of one value of a field, shown modally.
    void PGenerarNotas(SDCOMConnection *pDCServidor, const QString &pCodigoUsuario,
                       const QString &pNombreForma, const QString &pTituloForma, const QString &pNombreCampo,
                       const QString &pTituloCampo, const QString &pTemaCampo);
    // Whether the user or anybody (general notes) has notes for the window or field value.
    bool PExistenNotas(SDCOMConnection *pDCServidor, const QString &pCodigoUsuario,
                       const QString &pNombreForma, const QString &pNombreCampo, const QString &pTemaCampo,
                       const QString &pAliasName);
    // One note of the user, shown modally.
    void PGenerarNotaUnica(SDCOMConnection *pDCServidor, const QString &pCodigoUsuario,
                           const QString &pNombreForma, const QString &pTituloForma,
                           const QString &pNombreCampo, const QString &pTituloCampo,
                           const QString &pTemaCampo, int pRmtNota);
    // One note by form and number, shown modally; "S" when a note was saved or deleted.
    QString PVerNota(SDCOMConnection *pDCServidor, const QString &pCodUsua, const QString &pStForNota,
                     int pInRmtNota);

    // The window's datasets, by their names.
    SClientDataSet &QryGnNotas() const { return *FQryGnNotas; }
    SClientDataSet &QryGnNfile() const { return *FQryGnNfile; }
    SClientDataSet &QryGnConot() const { return *FQryGnConot; }
    SClientDataSet &QryUsuarios() const { return *FQryUsuarios; }
    TNotaNavegador &Navegador() const { return *DBNavigator1; }
    TNotaNavegador &NavegadorArchivos() const { return *DBNavArchivos; }
    TNotaNavegador &NavegadorEmpleados() const { return *DBNavEmpleados; }
    bool Modificado() const { return gBoModificado; }
    int RmtNota() const { return FRMT_NOTA; }

public slots:
    // The grid button: notes grid or pages.
    void SpdBttnGridClick();
    // The print button: the host's note library lays the note out.
    void SpdBttnImprimirClick();
    // The navigator's delete: both confirmations, the note's files and employees, the note.
    void PEliminarNota();
    // "&Abrir" and a double click on a file.
    void BtnAbrirClick();
    // The ellipsis button of a file's path.
    void BtnRutaClick();

private:
    void CrearDataSets();
    void CrearComponentes();
    QWidget *CrearPaginaNotas();
    QWidget *CrearPaginaTexto();
    QWidget *CrearPaginaArchivos();
    QWidget *CrearGrupoEmpleados();
    void EnlazarControles();
    void AsignarServidor(SDCOMConnection *pDCServidor);
    void FormShow();
    void Mostrar();
    void MostrarEstado();

    // Dataset events.
    void QryGnNotasNewRecord(TDataSet &);
    void QryGnNotasAfterEdit(TDataSet &);
    void QryGnNotasBeforePost(TDataSet &);
    void QryGnNotasAfterPost(TDataSet &);
    void QryGnNotasAfterScroll(TDataSet &);
    void AleNotaChange(TField &);
    void QryGnNfileNewRecord(TDataSet &);
    void QryGnNfileAfterEdit(TDataSet &);
    void QryGnNfileAfterPost(TDataSet &);
    void QryGnConotNewRecord(TDataSet &);
    void QryGnConotBeforePost(TDataSet &);
    void QryGnConotAfterPost(TDataSet &);
    void QryGnConotCalcFields(TDataSet &);
    void CodEmplChange(TField &);
    QString NombreEmpleado(int empresa, double empleado);

    void AbrirDetalle();
    void AlertaCambiada();
    void EnviarCorreo();
    TDateTime FechaServidor();
    QString FormaActual() const;

    UiServices &FUi;
    SDCOMConnection *FServidor = nullptr;

    QString FUsuario;
    QString FNombreForma;
    QString FNombreCampo;
    QString FTemaCampo;
    QString FAliasName;
    QString FTituloForma;
    int FRMT_NOTA = 0;
    bool gBoModificado = false;
    QHash<QString, QString> FNombresEmpleados; // "empresa/empleado" -> name

    SClientDataSet *FQryGnNotas = nullptr;
    SClientDataSet *FQryGnNfile = nullptr;
    SClientDataSet *FQryGnConot = nullptr;
    SClientDataSet *FQryExiste = nullptr;
    SClientDataSet *FQryTemporal = nullptr;
    SClientDataSet *FQryUsuarios = nullptr;
    SClientDataSet *FQryValidar = nullptr;
    SClientDataSet *FQryBiEmple = nullptr;

    TNotaEnlaces *FEnlacesNota = nullptr;
    TDataSetTableModel *FModeloNotas = nullptr;
    TDataSetTableModel *FModeloArchivos = nullptr;
    TDataSetTableModel *FModeloEmpleados = nullptr;

    TNotaNavegador *DBNavigator1 = nullptr;
    QToolButton *SpdBttnGrid = nullptr;
    QToolButton *SpdBttnImprimir = nullptr;
    QPushButton *BitBtnCerrar = nullptr;
    QStackedWidget *PnlContenido = nullptr;
    QTableView *DBGrdNotas = nullptr;
    QTabWidget *PgCntrlNotas = nullptr;
    QWidget *TbShtNotas = nullptr;
    QWidget *TbShtTexto = nullptr;
    QWidget *TbShtArchivos = nullptr;
    QGroupBox *RdGrpTipo = nullptr;
    QButtonGroup *FTipos = nullptr;
    QLineEdit *DBEdtTema = nullptr;
    QLineEdit *DBEdtNota[5] = {};
    QComboBox *DBLkpCmbBxUsuario = nullptr;
    QGroupBox *GrpBxAlertas = nullptr;
    QCheckBox *DBChckBxAlerta = nullptr;
    QDateTimeEdit *DBFechaAlerta = nullptr;
    QCheckBox *DBChckBxCumplida = nullptr;
    QCheckBox *DBChckBxMostrar = nullptr;
    QCheckBox *DBChckBxCorreo = nullptr;
    QComboBox *CmbBxPrioridad = nullptr;
    QPlainTextEdit *DBMemoTexto = nullptr;
    QTableView *DBGrdArchivos = nullptr;
    TNotaNavegador *DBNavArchivos = nullptr;
    QToolButton *BtnRuta = nullptr;
    QPushButton *BtnAbrir = nullptr;
    QTableView *DBGrdEmpleados = nullptr;
    TNotaNavegador *DBNavEmpleados = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *FPanel[4] = {};
};

} // namespace kferrox
