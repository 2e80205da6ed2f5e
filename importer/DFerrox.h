#pragma once
// The importer's data module: the datasets through which the importer reads a company's
// attachment settings, allowed extensions, document types, tree definitions and web-service
// settings, the lists of its lookups, and the record operations that tie a stored file to an
// employee (BI_EMPDO or the program's own table). Created first at load, before any window;
// its datasets reach the application server through the importer window's connection,
// given with SetRemoteServer. Engine code: it asks the user nothing.

#include "core/TDateTime.h"
#include "core/Variant.h"
#include "data/dataset/SClientDataSet.h"
#include "host/SessionContext.h"
#include "importer/TicketsAlmacen.h"
#include "ui/UiServices.h"

#include <QObject>
#include <QString>

#include <functional>

namespace kferrox {

class SDCOMConnection;

class TDtmFerrox : public QObject {
    Q_OBJECT
public:
    TDtmFerrox(QObject *owner, TSessionContext &session, UiServices &ui);
    ~TDtmFerrox() override;

    // Binds every dataset to the connection (closing them); nullptr unbinds.
    void SetRemoteServer(SDCOMConnection *value);
    SDCOMConnection *RemoteServer() const { return FRemoteServer; }
    // The document store's ticket of the company for this connection's user, for every store call
    // of the importer that names a company; empty when the server signs none (the store then gets
    // the requests as it always did).
    QString TiqueteAlmacen(qint32 empresa) { return FTiquetes.Ticket(empresa, FRemoteServer); }

    // Result of the last ExisteRegistroBase: the employee has a row in the program's table.
    bool RegistroBase() const { return FRegistroBase; }
    void SetRegistroBase(bool value) { FRegistroBase = value; }
    // ADJ_GUID of that row; the transfer also keeps each GUID the store answers here.
    const QString &Identificador() const { return FIdentificador; }
    void SetIdentificador(const QString &value) { FIdentificador = value; }
    // User code written into ACT_USUA; set by the caller before it writes.
    const QString &Usuario() const { return FUsuario; }
    void SetUsuario(const QString &value) { FUsuario = value; }

    TSessionContext &Session() const { return FSession; }

    // Opens the company's attachment settings, allowed extensions and document types.
    void OpenInfoQuerys(int pCodEmpr);
    // Sets the always-empty selection; true when pCodEmpr is 0.
    bool SetSQLInfoEmptyDataSet(int pCodEmpr);
    // The tree definitions. pDataOUT is [status, payload]: [0, definitions] where the
    // definitions are indexed from 1 (element 0 unassigned, elements 1..n the DAT_FEXD
    // texts), [1, [unassigned, ""]] when there is none, and [1, message] after an error,
    // with the message also in pStError. Never raises; always returns 0.
    int GetParametersFromDB(const Variant &pDataIN, Variant &pDataOUT, QString &pStError);
    // Whether the file's extension (with its dot, in lower case) is allowed for the company.
    bool VerifyFileExtension(const QString &FileName);
    bool ExisteTipoDocumento(qint16 pTipoDocu);
    // Looks the employee up in the program's table: sets RegistroBase and, when found,
    // Identificador (left as it was otherwise). Raises the server's errors, and
    // EDatabaseError for a table or column name that is not a plain identifier.
    bool ExisteRegistroBase(int pCodEmpr, const QString &pStField, const QString &pStTable, double pCodEmpl);
    // ADJ_GUID of the employee's BI_EMPDO row for the document type; "" when there is none.
    QString GetRegistroBaseDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl);
    // The same, telling in pBoExiste whether the row exists (it may exist without a GUID).
    QString GetRegistroBaseDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl, bool &pBoExiste);
    // Whether the employee ("I") or applicant (any other kind) exists in the company. Raises
    // the server's errors.
    bool ExistePersona(int pCodEmpr, double pCodEmpl, const QString &pTypEmpl);
    // The writes: true on success; a failure is only reported by the result.
    bool AddRegistroBase(int pCodEmpr, double pCodEmpl);
    bool AddRegistroBase(int pCodEmpr, int pCodDocu, double pCodEmpl, const QString &pAdjGUID);
    bool UpdateStatusGuidOnTable(int pCodEmpr, const QString &pStField, const QString &pStTable,
                                 double pCodEmpl, const QString &pGuid);
    // Writes the GUID into the employee's existing BI_EMPDO row for the document type.
    bool UpdateGuidDocumento(int pCodEmpr, int pCodDocu, double pCodEmpl, const QString &pGuid);
    // Why the last of those writes failed (the server's text, or the call's error); "" after one
    // that succeeded.
    const QString &ErrorEscritura() const { return FErrorEscritura; }

    // An update conflict on SClntDtSBiEmpdo: cancel the change and raise the server's message.
    void SClntDtSBiEmpdoReconcileError(TClientDataSet &DataSet, const EReconcileError &E,
                                       TUpdateKind UpdateKind, TReconcileAction &Action);

    // The time written into ACT_HORA; the local clock unless a test fixes it.
    std::function<TDateTime()> Reloj = [] { return TDateTime::Now(); };

    SClientDataSet &SClntDtStGnInfoEmpty() const { return *FSClntDtStGnInfoEmpty; }
    SClientDataSet &SClntDtSBiEmple() const { return *FSClntDtSBiEmple; }
    SClientDataSet &SClntDtSRlEmple() const { return *FSClntDtSRlEmple; }
    SClientDataSet &SClntDtSBoDocum() const { return *FSClntDtSBoDocum; }
    SClientDataSet &SClntDtsBiDocum() const { return *FSClntDtsBiDocum; }
    SClientDataSet &SClntDtSGnPakac() const { return *FSClntDtSGnPakac; }
    SClientDataSet &SClntDtSGnDpext() const { return *FSClntDtSGnDpext; }
    SClientDataSet &SClntGnPafex() const { return *FSClntGnPafex; }
    SClientDataSet &SClntDtStGnWebse() const { return *FSClntDtStGnWebse; }
    SClientDataSet &SClntDtSTemporal() const { return *FSClntDtSTemporal; }
    SClientDataSet &SClntDtSBiEmpdo() const { return *FSClntDtSBiEmpdo; }

private:
    SClientDataSet *CrearDataSet(const QString &name, const QString &provider);
    void CrearComponentes();
    // Runs a one-line look-up in the scratch dataset and leaves it open on its rows.
    void AbrirTemporal(const QString &linea);
    // Puts the statement into the scratch dataset and sends [text, values...] to EjecutarSQL.
    bool EjecutarSentencia(const QStringList &lineas, const VariantArray &pDataIN);

    TSessionContext &FSession;
    UiServices &FUi;
    SDCOMConnection *FRemoteServer = nullptr;
    TTicketsAlmacen FTiquetes; // of FRemoteServer's session
    bool FRegistroBase = false;
    QString FIdentificador;
    QString FUsuario;
    QString FErrorEscritura;

    SClientDataSet *FSClntDtStGnInfoEmpty = nullptr;
    SClientDataSet *FSClntDtSBiEmple = nullptr;
    SClientDataSet *FSClntDtSRlEmple = nullptr;
    SClientDataSet *FSClntDtSBoDocum = nullptr;
    SClientDataSet *FSClntDtsBiDocum = nullptr;
    SClientDataSet *FSClntDtSGnPakac = nullptr;
    SClientDataSet *FSClntDtSGnDpext = nullptr;
    SClientDataSet *FSClntGnPafex = nullptr;
    SClientDataSet *FSClntDtStGnWebse = nullptr;
    SClientDataSet *FSClntDtSTemporal = nullptr;
    SClientDataSet *FSClntDtSBiEmpdo = nullptr;
};

} // namespace kferrox
