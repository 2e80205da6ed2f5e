#include "importer/DLLUFORM.h"

#include "components/controls/KsCmCod.h"
#include "components/controls/UZelnorDBgrid.h"
#include "components/qbe/KDBQBE.h"
#include "core/Errors.h"
#include "core/TDateTime.h"
#include "data/dataset/FieldValue.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDataSource.h"
#include "data/dataset/TDataSetTableModel.h"
#include "data/remote/SDCOMConnection.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolButton>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Column and field names as the lookup's lists compare them.
QString Normalizar(const QString &pStNombre)
{
    return pStNombre.trimmed().toUpper();
}

TField *CampoNormalizado(const TDataSet &pDataSet, const QString &pStNombre)
{
    for (int i = 0; i < pDataSet.FieldCount(); ++i)
        if (Normalizar(pDataSet.Fields(i).FieldName()) == pStNombre)
            return &pDataSet.Fields(i);
    return nullptr;
}

QString LineaVacia(const QString &pStLista, qsizetype pInPosicion)
{
    return u"[Error en "_s + pStLista + u"][Linea ("_s + QString::number(pInPosicion + 1) + u") vacia ]"_s;
}

} // namespace

TCaptura::TCaptura(QWidget *parent, UiServices &ui)
    : TCapturaLupa(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FUi(ui)
{
    setObjectName(u"Captura"_s);
    setWindowTitle(u" Lista de Valores "_s);
    setModal(true);
    CrearComponentes();
    EnlazarGrilla();
    // A fixed pick list: the grid scrolls, the window does not grow.
    setFixedSize(721, 409);

    CdsTmp->AfterOpen = [this](TDataSet &) { CdsTmpAfterOpen(); };
    for (auto senal : {&TDataSet::DataSetChanged, &TDataSet::StateChanged})
        connect(CdsTmp, senal, this, &TCaptura::Datos1DataChange);
    for (auto senal : {&TDataSet::RecordInserted, &TDataSet::RecordRemoved, &TDataSet::CurrentChanged})
        connect(CdsTmp, senal, this, &TCaptura::Datos1DataChange);
    connect(CmbCampos, &QComboBox::activated, this, &TCaptura::CmbCamposClick);
    connect(edtBusqueda, &QLineEdit::textChanged, this, &TCaptura::edtBusquedaChange);
    connect(SpeedButton1, &QToolButton::clicked, this, &TCaptura::SpeedButton1Click);
    connect(DBGrid1, &TZelnorDBgrid::doubleClicked, this, &TCaptura::DBGrid1DblClick);
    connect(BitBtnAceptar, &QPushButton::clicked, this, &TCaptura::BitBtnAceptarClick);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { done(int(ModalResult::Cancel)); });
    Datos1DataChange();
}

TCaptura::~TCaptura()
{
    // The list goes with the window's children, after this part of the window: it must not
    // call back into it.
    CdsTmp->AfterOpen = {};
    disconnect(CdsTmp, nullptr, this, nullptr);
    // The model resets when the list goes, and the grid's selection follows it.
    disconnect(FModelo, nullptr, this, nullptr);
    disconnect(DBGrid1->selectionModel(), nullptr, this, nullptr);
}

bool TCaptura::EjecutarLupa(TKPField &pLookup)
{
    if (!pLookup.Servidor())
        throw Exception(
            u"El componente "_s + pLookup.objectName() +
            u" no tiene servidor asignado: la ventana debe conectarse al servidor de aplicaciones "
            u"antes de abrir la lista."_s);
    FBoAbrir = pLookup.Tag() == 0;
    FLupaActual = &pLookup;
    // Each run starts without a choice: a double click of an earlier run must not count.
    FBoElegido = false;
    FBoTitulosAviso = false;
    FValores.clear();
    FVariables = pLookup.Variables();
    FDestino = pLookup.Destino();
    FDataSet = pLookup.DataSet();
    setWindowTitle(pLookup.Titulo());

    // Whatever happens, the list is left closed and no lookup stays current.
    struct Cierre {
        TCaptura &Ventana;
        ~Cierre()
        {
            Ventana.CdsTmp->Close();
            Ventana.FLupaActual.clear();
        }
    } cierre{*this};

    CdsTmp->Close();
    CdsTmp->SetRemoteServer(pLookup.Servidor());
    CdsTmp->SetCommandText(QString());
    QString texto;
    for (const QString &linea : pLookup.SQL())
        texto += linea + u"\r\n"_s;
    CdsTmp->SetCommandText(texto);
    KSDBQbe1->SetDataset(CdsTmp);
    FTitulos = pLookup.Titulos();

    bool hayWhere = false;
    for (const QString &linea : pLookup.SQL())
        hayWhere = hayWhere || linea.contains(u"WHERE"_s, Qt::CaseInsensitive);
    // Later conditions join the lookup's own WHERE with AND, or begin one.
    KSDBQbe1->SetTag(hayWhere ? 1 : 0);
    if (FormatSettings().ShortDateFormat.trimmed().isEmpty())
        FormatSettings().ShortDateFormat = u"dd/MM/yyyy"_s;
    KSDBQbe1->SetFormatoFecha(FormatSettings().ShortDateFormat);
    KSDBQbe1->SetRefrescar(true);
    KSDBQbe1->Inicializar(false);
    // Opened empty first, so that the columns are known before the window shows.
    KSDBQbe1->Kquery(hayWhere ? u" AND 1=0"_s : u" WHERE 1=0"_s);

    DBGrid1->setEnabled(true);
    FormShow();
    const ModalResult resultado = FUi.ShowModal(this);
    const bool elegido = resultado == ModalResult::Ok || FBoElegido;
    if (!FValores.isEmpty())
        pLookup.SetValores(FValores);
    return elegido;
}

void TCaptura::FormShow()
{
    if (QScreen *pantalla = screen() ? screen() : QGuiApplication::primaryScreen())
        move(pantalla->availableGeometry().center() - rect().center());
    KSDBQbe1->setAutoRaise(false);
    // A failing query leaves the list empty; the query-by-example button names the statement
    // in the error that goes to the application's handler.
    runGuarded([&] {
        if (FBoAbrir)
            KSDBQbe1->Kquery(QString());
        else
            KSDBQbe1->click(); // criteria first
    });
    LlenarCampos();
    edtBusqueda->clear();
    edtValor->clear();
    FTextoAnterior.clear();
    DBGrid1->setFocus();
}

void TCaptura::LlenarCampos()
{
    CmbCampos->clear();
    QStringList codigos;
    for (int i = 0; i < CdsTmp->FieldCount(); ++i) {
        const QString nombre = CdsTmp->Fields(i).FieldName();
        // A heading list shorter than the columns names the columns it lacks by themselves.
        CmbCampos->addItem(i < FTitulos.size() ? FTitulos.at(i) : nombre);
        codigos.append(nombre);
    }
    CmbCampos->SetCodigos(codigos);
    if (CmbCampos->count() > 0)
        CmbCampos->setCurrentIndex(0);
}

QString TCaptura::CampoElegido() const
{
    return CmbCampos->CodigoActual();
}

void TCaptura::CdsTmpAfterOpen()
{
    if (FTitulos.isEmpty())
        return;
    if (FTitulos.size() != CdsTmp->FieldCount()) {
        // Once a run: the list opens more than once (its columns, its rows, each refinement).
        if (!FBoTitulosAviso) {
            FBoTitulosAviso = true;
            Avisar(u"[Error en TITULOS][Falta definicion de titulos]"_s);
        }
        return;
    }
    for (int i = 0; i < CdsTmp->FieldCount(); ++i)
        CdsTmp->Fields(i).SetDisplayLabel(FTitulos.at(i));
}

void TCaptura::Datos1DataChange()
{
    BitBtnAceptar->setEnabled(CdsTmp->Active() && !CdsTmp->IsEmpty());
}

void TCaptura::CmbCamposClick()
{
    edtBusqueda->clear();
    edtValor->clear();
}

void TCaptura::edtBusquedaChange(const QString &pStTexto)
{
    // What the box held before this change: a key, a paste or the search-by-value button.
    const QString anterior = FTextoAnterior;
    FTextoAnterior = pStTexto;
    if (pStTexto.isEmpty() || !CdsTmp->Active())
        return;
    TField *campo = CdsTmp->FindField(CampoElegido());
    if (!campo)
        return;
    Variant valor;
    try {
        valor = CoerceValue(Variant(pStTexto), campo->DataType(), 0, campo->FieldName());
    } catch (const Exception &) {
        // Text that is not of the column's type is undone without a word.
        const QSignalBlocker bloqueo(edtBusqueda);
        edtBusqueda->setText(anterior);
        FTextoAnterior = anterior;
        edtValor->clear();
        return;
    }
    runGuarded([&] {
        TLocateOptions opciones = loCaseInsensitive;
        if (IsTextType(campo->DataType()))
            opciones |= loPartialKey;
        if (CdsTmp->Locate(campo->FieldName(), valor, opciones))
            MostrarColumna(campo->Index());
    });
}

void TCaptura::SpeedButton1Click()
{
    FTextoAnterior = edtBusqueda->text();
    const QString valor = edtValor->text();
    if (valor == edtBusqueda->text())
        edtBusquedaChange(valor); // the same text searches again from the top
    else
        edtBusqueda->setText(valor);
}

void TCaptura::DBGrid1DblClick()
{
    if (!CdsTmp->Active() || CdsTmp->IsEmpty())
        return;
    runGuarded([&] { CopiarValores(); });
    FBoElegido = true;
    done(int(ModalResult::Cancel));
}

void TCaptura::BitBtnAceptarClick()
{
    // The run counts as accepted whatever the copying met.
    runGuarded([&] { CopiarValores(); });
    done(int(ModalResult::Ok));
}

void TCaptura::CopiarValores()
{
    bool avisoLookUp = false;
    for (qsizetype i = 0; i < FVariables.size(); ++i) {
        const QString variable = Normalizar(FVariables.at(i));
        FVariables[i] = variable;
        if (variable.isEmpty()) {
            Avisar(LineaVacia(u"VARIABLES"_s, i));
            return;
        }
        // Checked with or without a target: a missing column must not end in a raw field error.
        const TField *columna = CampoNormalizado(*CdsTmp, variable);
        if (!columna) {
            Avisar(u"[Error en VARIABLES][no existe variable <"_s + variable + u"> en Query ]"_s);
            return;
        }
        const QString valor = columna->AsString();
        FValores.append(valor);
        if (!FDataSet)
            continue;

        const QString destino = i < FDestino.size() ? Normalizar(FDestino.at(i)) : QString();
        if (i < FDestino.size())
            FDestino[i] = destino;
        if (destino.isEmpty()) {
            Avisar(LineaVacia(u"DESTINO"_s, i));
            return;
        }
        const TDataSetState estado = FDataSet->State();
        if (estado != TDataSetState::dsInsert && estado != TDataSetState::dsEdit)
            continue;
        if (FLupaActual) {
            const QString lookUpField = FLupaActual->LookUpField();
            if (lookUpField.isEmpty()) {
                FLupaActual->SetLookUpValue(QString());
            } else if (const TField *clave = CdsTmp->FindField(lookUpField.trimmed())) {
                FLupaActual->SetLookUpValue(clave->AsString());
            } else if (!avisoLookUp) {
                // The same setting would fail at every position: said once.
                avisoLookUp = true;
                FUi.MessageDlg(u" Error de parametrización de componente ["_s + FLupaActual->objectName() +
                                   u"] campo LookUpField ["_s + lookUpField +
                                   u"] no encontrado en query de consulta "_s,
                               MsgDlgType::Error, mbOK);
            }
        }
        FDataSet->FieldByName(destino).SetAsString(valor);
    }
}

void TCaptura::Avisar(const QString &pStTexto)
{
    FUi.ShowMessage(pStTexto);
}

} // namespace kferrox
