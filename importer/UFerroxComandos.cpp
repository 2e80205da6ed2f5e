// The importer window's commands: the nodes its lookups add, linking files and handing them
// over to the transfer window.

#include "components/lookup/KPField.h"
#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/dataset/SClientDataSet.h"
#include "importer/ArbolVista.h"
#include "importer/CargaMasiva.h"
#include "importer/RevisionAnexos.h"
#include "importer/UFerrox.h"
#include "importer/UTransactionBlock.h"
#include "importer/VinculoAnexos.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>

#include <memory>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

// Creates a record of type R that inherits the parent node's data. Just the TRecFerrox part is
// copied; the fields R adds keep their initial values, and the caller must fill them.
template <typename R> std::unique_ptr<R> Copia(const TRecFerrox &origen)
{
    auto registro = std::make_unique<R>();
    static_cast<TRecFerrox &>(*registro) = origen;
    return registro;
}

// False for a null node, a node of another type or one without a record. Callers rely on the last
// test to dereference Registro() without checking it again.
bool EsDeTipo(const TNodoFerrox *nodo, int tipo)
{
    return nodo && nodo->Tipo() == tipo && nodo->Registro();
}

} // namespace

// Builds the lookup's query as three lines, limited to the current company. For table BI_EMPLE and
// company 5 they are the given SELECT, "FROM   BI_EMPLE" padded to 72 characters, and "WHERE
// COD_EMPR = 5". The callers end the SELECT with blanks, so the clauses stay apart even if the
// lines are run together.
QStringList TFrmFerrox::LineasLupa(const QString &seleccion, const QString &tabla) const
{
    return {seleccion, PadRight(u"FROM   "_s + tabla, 72),
            u"WHERE  COD_EMPR = "_s + QString::number(FSession.gInEmpresaActual)};
}

void TFrmFerrox::ConDestino(SClientDataSet &destino, const std::function<void()> &paso)
{
    // Declared before Open and Insert, so its destructor also cleans up when one of those fails.
    // It forgets the lookup's node, drops the unsaved insert and closes the dataset, which serves
    // purely as a landing place for the chosen row.
    struct Cerrar {
        SClientDataSet &destino;
        TFrmFerrox *ventana;
        ~Cerrar()
        {
            ventana->FNodoLupa = nullptr;
            // An exception leaving a destructor would end the program, and one may already be on
            // its way from the step, so failures while closing are swallowed.
            try {
                if (destino.State() == TDataSetState::dsInsert)
                    destino.Cancel();
                destino.Close();
            } catch (...) {
            }
        }
    } cerrar{destino, this};
    destino.Open();
    // The lookup handlers test for this insert state before they run, so a lookup started outside
    // ConDestino adds nothing.
    destino.Insert();
    paso();
}

void TFrmFerrox::CargaMasivaProgramaClick()
{
    TNodoFerrox *programa = NodoSeleccionado();
    if (!EsDeTipo(programa, TipoNodo::Programa))
        return;
    // nullopt makes a bulk load for the program as a whole, not tied to one document type.
    Seleccionar(AgregarCargaMasiva(*FArbol, programa, std::nullopt));
}

void TFrmFerrox::CargaMasivaDocumentoClick()
{
    TNodoFerrox *programa = NodoSeleccionado();
    if (!EsDeTipo(programa, TipoNodo::Programa))
        return;
    SClientDataSet &destino = FDtmFerrox.SClntDtSBoDocum();
    ConDestino(destino, [&] {
        FNodoLupa = programa;
        // The lookup is run directly and not through click(): KPFldBiDocumClick would look for a
        // person node in FNodoLupa, and here it holds a program.
        if (!FGetTipoDocumenetoMasivo())
            return;
        // Read inside the step, because the chosen values are lost once ConDestino cancels the
        // insert.
        Seleccionar(AgregarCargaMasiva(*FArbol, programa, destino.FieldByName(u"COD_DOCU"_s).AsInteger(),
                                       TrimRight(destino.FieldByName(u"NOM_DOCU"_s).AsString())));
    });
}

bool TFrmFerrox::FGetTipoDocumenetoMasivo()
{
    KPFldBiDocum->AssignSQL(*KPFldBiDocum);
    return KPFldBiDocum->EjecutarLupa();
}

// The program's record decides which lookup opens: employees are sought in BI_EMPLE, everyone else
// in RL_EMPLE. The matching dataset has to be the one put in insert mode, since the lookup writes
// there.
void TFrmFerrox::AdiiconarFuncionarioClick()
{
    TNodoFerrox *programa = NodoSeleccionado();
    if (!EsDeTipo(programa, TipoNodo::Programa))
        return;
    const bool empleados = EsEmpleado(programa->Registro()->TypEmpl);
    TKPField *lupa = empleados ? KPFldCodEmpl : KPFldCodExte;
    ConDestino(empleados ? FDtmFerrox.SClntDtSBiEmple() : FDtmFerrox.SClntDtSRlEmple(), [&] {
        FNodoLupa = programa;
        // click() works on a hidden button and returns after its handler has run, so the person is
        // added while the dataset is still open.
        lupa->click();
    });
}

void TFrmFerrox::KPFldCodEmplClick()
{
    KPFldCodEmpl->SetSQL(LineasLupa(u"SELECT COD_EMPL,APE_EMPL,NOM_EMPL "_s, u"BI_EMPLE"_s));
    SClientDataSet &destino = FDtmFerrox.SClntDtSBiEmple();
    if (destino.State() == TDataSetState::dsInsert && KPFldCodEmpl->EjecutarLupa())
        AgregarPersona(destino);
}

void TFrmFerrox::KPFldCodExteClick()
{
    KPFldCodExte->SetSQL(LineasLupa(u"SELECT COD_EMPL,APE_EMPL,NOM_EMPL "_s, u"RL_EMPLE"_s));
    SClientDataSet &destino = FDtmFerrox.SClntDtSRlEmple();
    if (destino.State() == TDataSetState::dsInsert && KPFldCodExte->EjecutarLupa())
        AgregarPersona(destino);
}

// Adds the chosen person under the program that started the lookup. The person's record starts as
// a copy of the program's data and gains the person's code.
void TFrmFerrox::AgregarPersona(SClientDataSet &destino)
{
    if (!EsDeTipo(FNodoLupa, TipoNodo::Programa))
        return;
    auto registro = Copia<TRecGnInfoX>(*FNodoLupa->Registro());
    registro->CodEmpl = destino.FieldByName(u"COD_EMPL"_s).AsFloat();
    // The lookup stores the surnames in NOM_EMPL, so they come first: code 123 with surnames PEREZ
    // and given name ANA reads "[123]PEREZ ANA".
    const QString nombres =
        destino.FieldByName(u"NOM_EMPL"_s).AsString() + u' ' + destino.FieldByName(u"APE_EMPL"_s).AsString();
    const QString texto = Format(u"[%s]%s"_s, {destino.FieldByName(u"COD_EMPL"_s).AsString(), nombres});
    Seleccionar(FArbol->Agregar(FNodoLupa, TipoNodo::Persona, texto, std::move(registro)));
}

void TFrmFerrox::AdicionarTipoDocumentoClick()
{
    TNodoFerrox *persona = NodoSeleccionado();
    if (!EsDeTipo(persona, TipoNodo::Persona))
        return;
    ConDestino(FDtmFerrox.SClntDtSBoDocum(), [&] {
        FNodoLupa = persona;
        KPFldBiDocum->click();
    });
}

void TFrmFerrox::KPFldBiDocumAssignSQL()
{
    KPFldBiDocum->SetSQL(LineasLupa(PadRight(u"SELECT COD_DOCU,NOM_DOCU"_s, 72), u"BI_DOCUM"_s));
}

// Serves the person's branch of the document lookup: the chosen type becomes a child of the person
// in FNodoLupa. Nothing is added if the dataset is not in insert mode, the lookup is cancelled or
// the node is not a person.
void TFrmFerrox::KPFldBiDocumClick()
{
    KPFldBiDocum->AssignSQL(*KPFldBiDocum);
    SClientDataSet &destino = FDtmFerrox.SClntDtSBoDocum();
    if (destino.State() != TDataSetState::dsInsert || !KPFldBiDocum->EjecutarLupa())
        return;
    const auto *persona =
        EsDeTipo(FNodoLupa, TipoNodo::Persona) ? FNodoLupa->RegistroComo<TRecGnInfoX>() : nullptr;
    if (!persona)
        return;
    auto registro = std::make_unique<TRecGnDataX>();
    // The document type takes over the person's whole record, code included, so the node carries
    // its owner's data along with its own TipDocu.
    static_cast<TRecGnInfoX &>(*registro) = *persona;
    registro->TipDocu = destino.FieldByName(u"COD_DOCU"_s).AsInteger();
    Seleccionar(FArbol->Agregar(FNodoLupa, TipoNodo::TipoDocumento,
                                TrimRight(destino.FieldByName(u"NOM_DOCU"_s).AsString()),
                                std::move(registro)));
}

bool TFrmFerrox::FBoIsValidAnexo(const QString &aFilename) const
{
    return TVinculoAnexos(FDtmFerrox).FBoIsValidAnexo(aFilename);
}

qint64 TFrmFerrox::FileSize(const QString &aFilename)
{
    return TVinculoAnexos::FileSize(aFilename);
}

void TFrmFerrox::AdicionarAnexos1Click()
{
    TNodoFerrox *entrada = NodoSeleccionado();
    if (!TVinculoAnexos::AceptaArchivos(entrada))
        return;
    const std::optional<QStringList> archivos = Ui().OpenFiles(OpenDialog);
    if (!archivos)
        return;
    // The next choice starts where the clerk's scans were, not back in the home folder.
    if (!archivos->isEmpty())
        OpenDialog.InitialDir = QFileInfo(archivos->constFirst()).absolutePath();
    VincularArchivos(entrada, *archivos);
}

void TFrmFerrox::ArchivosSoltados(TNodoFerrox *nodo, const QStringList &archivos)
{
    if (TVinculoAnexos::AceptaArchivos(nodo))
        VincularArchivos(nodo, archivos);
}

void TFrmFerrox::VincularArchivos(TNodoFerrox *entrada, const QStringList &archivos)
{
    // The checks kferrox-import makes, and what the record's attachment already holds.
    TRevisionAnexos revision(FDtmFerrox, *FArbol, entrada, StrToInt(FSession.gStEmpresa));
    revision.URLAlmacen = FURLService;
    QList<TFilaAnexo> filas;
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct Restaurar {
            ~Restaurar() { QApplication::restoreOverrideCursor(); }
        } restaurar;
        filas = revision.Revisar(archivos);
    }
    VirtualStringTree->expand(FArbol->Indice(entrada));

    const TNodoFerrox *entrega = EntregaDe(entrada);
    TRechazosEntrada &rechazos = FRechazos[entrega];
    if (rechazos.Entregada)
        rechazos = {};
    FUltimaEntrada = entrega;
    int aceptados = 0;
    for (const TFilaAnexo &fila : filas) {
        if (fila.Estado == u"aceptado")
            ++aceptados;
        else
            rechazos.Filas.append(fila);
    }
    ActualizarRechazados();
    const qsizetype rechazados = filas.size() - aceptados;
    Avisar(rechazados == 0 ? u"%1 anexo(s) vinculado(s)."_s.arg(aceptados)
                           : u"%1 aceptado(s), %2 rechazado(s): «Ver rechazados» los lista con su motivo."_s
                                 .arg(aceptados)
                                 .arg(rechazados));
}

void TFrmFerrox::LeerURLServicio()
{
    // Emptied first, so that if the read throws, the previous company's address is not left in
    // use.
    FURLService.clear();
    // The qualifier picks the namespace's function; the bare name would find this method and not
    // the one that takes arguments.
    FURLService = kferrox::LeerURLServicio(FDtmFerrox, FSession.gInEmpresaActual);
}

void TFrmFerrox::VerificarServicio()
{
    FServiceOnline = true;
    const TVerificacionServicio verificacion = kferrox::VerificarServicio(FURLService);
    FServiceOnline = verificacion.Online;
    // The error text is tested apart from the online flag, so a problem is reported whatever state
    // the check returned.
    if (!verificacion.Error.isEmpty())
        Ui().MessageDlg(u"Problemas verificando Servicio(MTOM):"_s + verificacion.Error, MsgDlgType::Error,
                        mbOK, FApplication.Title());
}

void TFrmFerrox::CargarAnexos1Click()
{
    TNodoFerrox *entrada = NodoSeleccionado();
    if (!EsDeTipo(entrada, TipoNodo::Persona) && !EsDeTipo(entrada, TipoNodo::CargaMasiva))
        return;
    VerificarServicio();
    if (!FServiceOnline) {
        const QString aviso =
            u"El almacén de documentos no responde en %1; los anexos siguen vinculados. Inténtelo de nuevo o "
            u"revise el servicio \"M\" de la empresa."_s.arg(
                FURLService.isEmpty() ? u"su dirección por omisión"_s : FURLService);
        Avisar(aviso);
        // It needs the user to act: the status panel alone is easy to miss.
        Ui().MessageDlg(aviso, MsgDlgType::Warning, mbOK, FApplication.Title());
        return;
    }
    // Content stored since the files were linked (kferrox-import, another transfer) is not sent again.
    const QList<TFilaAnexo> yaGuardados = RevisarEnAlmacen(FDtmFerrox, *FArbol, *entrada, FURLService);
    if (!yaGuardados.isEmpty()) {
        TRechazosEntrada &rechazos = FRechazos[entrada];
        if (rechazos.Entregada)
            rechazos = {};
        rechazos.Filas += yaGuardados;
        FUltimaEntrada = entrada;
        ActualizarRechazados();
    }
    auto ventana = std::make_unique<TFrmTransactionBlock>(this, FDtmFerrox, Ui());
    ventana->LimpiarListaArchivos();
    ventana->SetURL(FURLService);
    ventana->SetEmpresa(FSession.gInEmpresaActual);
    ventana->SetUsuario(FSession.gStUsuario);
    ventana->SetEsMasivo(entrada->Tipo() == TipoNodo::CargaMasiva);
    for (const Variant &entrega : TVinculoAnexos::Entregas(*entrada))
        ventana->AdicionarAdjunto(entrega);
    if (ventana->Anexos() == 0) {
        Avisar(yaGuardados.isEmpty()
                   ? u"No hay anexos aceptados para cargar: vincule anexos válidos primero."_s
                   : u"No hay anexos aceptados para cargar: el almacén ya guarda %1 de ellos (vea «Ver "
                     u"rechazados»)."_s.arg(yaGuardados.size()));
        return;
    }
    Ui().ShowModal(ventana.get());
    Seleccionar(entrada);
    if (!ventana->Transferido()) {
        // Nothing reached the store: the links are kept for a later hand-over.
        Avisar(u"No se hizo la transferencia: los anexos siguen vinculados en el árbol."_s);
        return;
    }
    // After a run, whatever happened in it, the entry's files leave the tree; its list of refused
    // files stays until the next link, and takes the files the run could not store, so their
    // reasons are not lost with the transfer window.
    FArbol->EliminarHijos(entrada);
    const QList<TFilaAnexo> &fallidos = ventana->Transferencia().Problemas();
    TRechazosEntrada &rechazos = FRechazos[entrada];
    if (rechazos.Entregada)
        rechazos = {};
    rechazos.Filas += fallidos;
    rechazos.Entregada = true;
    FUltimaEntrada = entrada;
    Seleccionar(entrada);
    ActualizarRechazados();
    Avisar(
        fallidos.isEmpty()
            ? u"Los anexos entregados salieron del árbol; el LOG de la transferencia dice cuáles se cargaron."_s
            : u"%1 anexo(s) no quedaron guardados: «Ver rechazados» los lista con su motivo."_s.arg(
                  fallidos.size()));
}

} // namespace kferrox
