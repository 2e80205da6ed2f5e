#include "tools/import/ImportCommand.h"

#include "core/CommandLine.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "core/TextUtils.h"
#include "data/remote/SDCOMConnection.h"
#include "host/SessionContext.h"
#include "importer/ArbolFerrox.h"
#include "importer/CargaMasiva.h"
#include "importer/DFerrox.h"
#include "importer/DefinicionesArbol.h"
#include "importer/VinculoAnexos.h"
#include "tools/import/HeadlessUi.h"
#include "tools/import/ImportReport.h"
#include "tools/import/ImportTransfer.h"
#include "tools/import/PreFlight.h"
#include "tools/transfer-window/AppServerSession.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

const QString kProgram = u"kferrox-import"_s;

QStringList ProgramasDe(const TNodoFerrox &nodo)
{
    QStringList codigos;
    for (int i = 0; i < nodo.Hijos(); ++i) {
        const TNodoFerrox &hijo = *nodo.Hijo(i);
        if (hijo.Tipo() == TipoNodo::Programa && hijo.Registro())
            codigos.append(hijo.Registro()->ProCodi);
        codigos += ProgramasDe(hijo);
    }
    return codigos;
}

void LeerArbol(TDtmFerrox &dtm, TArbolFerrox &arbol)
{
    Variant salida;
    QString error;
    dtm.GetParametersFromDB(Variant::Array({u"GetParametersFromDB"_s}), salida, error);
    QStringList nombres;
    SClientDataSet &fuentes = dtm.SClntGnPafex();
    if (fuentes.Active()) {
        const int campo = fuentes.FieldByName(u"NOM_FEXD"_s).Index();
        for (int fila = 0; fila < fuentes.ViewRowCount(); ++fila)
            nombres.append(fuentes.RowValue(fila, campo).ToString());
    }
    for (const QString &aviso : ConstruirArbol(arbol, salida, nombres))
        cli::PrintError(kProgram, aviso);
}

// NOM_DOCU of the company's document type; raises EUsageError when it has none of that code.
QString NombreTipo(TDtmFerrox &dtm, qint32 tipo, int empresa)
{
    if (!dtm.ExisteTipoDocumento(qint16(tipo)))
        cli::CommandLine::Refuse(
            u"El tipo de documento %1 no existe en la empresa %2 (--tipo)"_s.arg(tipo).arg(empresa));
    SClientDataSet &tipos = dtm.SClntDtsBiDocum();
    const int codigo = tipos.FieldByName(u"COD_DOCU"_s).Index();
    const int nombre = tipos.FieldByName(u"NOM_DOCU"_s).Index();
    for (int fila = 0; fila < tipos.ViewRowCount(); ++fila)
        if (tipos.RowValue(fila, codigo).ToInt() == tipo)
            return TrimRight(tipos.RowValue(fila, nombre).ToString());
    return {};
}

QString Texto(const ImportRow &fila)
{
    // The reason already starts with the outcome ("Rechazado: ...", "Duplicado: ...").
    return u"%1: %2"_s.arg(fila.Archivo, fila.Motivo.isEmpty() ? fila.Estado : fila.Motivo);
}

} // namespace

QStringList FilesOf(const QStringList &paths)
{
    QStringList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isFile()) {
            files.append(info.absoluteFilePath());
        } else if (info.isDir()) {
            const QDir dir(info.absoluteFilePath());
            for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name))
                files.append(entry.absoluteFilePath());
        } else {
            cli::CommandLine::Refuse(u"No existe la carpeta o el archivo %1"_s.arg(path));
        }
    }
    return files;
}

int RunImport(const ImportOptions &options)
{
    const QStringList files = FilesOf(options.Folders);
    const QString password = ReadPasswordFile(options.PasswordFile);

    HeadlessUi ui(kProgram);
    TSessionContext session;
    session.gStPrograma = u"KFerrox"_s;
    session.gStUsuario = options.User.toUpper();
    session.gStEmpresa = QString::number(options.Empresa);
    session.gInEmpresaActual = options.Empresa;

    SDCOMConnection connection;
    connection.SetName(u"DCOMCnction"_s);
    StartAppServerSession(connection, options.AppServerHost, options.AppServerPort, session.gStUsuario,
                          password, options.Empresa);

    TDtmFerrox dtm(nullptr, session, ui);
    dtm.SetRemoteServer(&connection);
    dtm.SetUsuario(session.gStUsuario);
    dtm.OpenInfoQuerys(options.Empresa);

    TArbolFerrox arbol;
    LeerArbol(dtm, arbol);
    TNodoFerrox *programa = BuscarPrograma(arbol, options.Programa);
    if (!programa) {
        QStringList codigos = ProgramasDe(*arbol.Raiz());
        codigos.sort();
        codigos.removeDuplicates();
        cli::CommandLine::Refuse(
            u"El programa %1 no está en las definiciones del árbol de la empresa %2 (--programa); %3"_s.arg(
                options.Programa, QString::number(options.Empresa),
                codigos.isEmpty() ? u"la empresa no tiene programas definidos"_s
                                  : u"los programas son: "_s + codigos.join(u", "_s)));
    }
    const QString nombreTipo = options.Tipo ? NombreTipo(dtm, *options.Tipo, options.Empresa) : QString();
    TNodoFerrox *carga = AgregarCargaMasiva(arbol, programa, options.Tipo, nombreTipo);

    PreFlight revision(dtm, arbol, carga, options.Empresa);
    QList<ImportRow> rows = revision.Revisar(files, [](int hechos, int total, const ImportRow &fila) {
        PrintLine(stderr, u"[%1/%2] %3"_s.arg(hechos).arg(total).arg(Texto(fila)));
    });

    if (!options.DryRun) {
        const QString url =
            options.DocStoreUrl.isEmpty() ? Trim(LeerURLServicio(dtm, options.Empresa)) : options.DocStoreUrl;
        TransferAccepted(dtm, *carga, url, options.Empresa, session.gStUsuario, rows);
    }
    const ImportTotals totals = TotalsOf(rows);
    if (!options.Report.isEmpty())
        WriteReport(options.Report, rows);
    if (options.DryRun)
        PrintLine(
            stderr,
            u"%1 archivos: %2 aceptados, %3 duplicados, %4 rechazados (revisión previa; nada se subió)"_s
                .arg(totals.Files)
                .arg(totals.Accepted)
                .arg(totals.Duplicates)
                .arg(totals.Rejected));
    else
        PrintLine(stderr,
                  u"%1 archivos: %2 importados, %3 duplicados, %4 rechazados, %5 fallidos"_s.arg(totals.Files)
                      .arg(totals.Imported)
                      .arg(totals.Duplicates)
                      .arg(totals.Rejected)
                      .arg(totals.Failed));
    if (!totals.Reconciled())
        throw Exception(u"Las cuentas no cuadran: %1 archivos vistos y %2 contados"_s.arg(totals.Files)
                            .arg(totals.Accepted + totals.Imported + totals.Duplicates + totals.Rejected +
                                 totals.Failed));
    if (options.Json)
        PrintLine(stdout, TotalsJson(totals, options.DryRun));
    return totals.ExitCode();
}

} // namespace kferrox::tools
