// A dry run asks the document store what each record's attachment already holds, as the real run
// does, and only reads: after an import, a dry run of the same folder gives every file the verdict
// and the reason the real run gives it, and the store and BI_EMPDO stay as they were.

#include "tests/tools/import/ImportToolFixture.h"

#include <QTcpServer>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// How many files the store at `carpetaAlmacen` keeps, whatever attachment holds them.
int ArchivosEnAlmacen(const QString &carpetaAlmacen)
{
    int archivos = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, u"almacen-todos"_s);
        db.setDatabaseName(carpetaAlmacen + u"/docstore.sqlite"_s);
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY"_s);
        if (db.open()) {
            QSqlQuery consulta(u"SELECT COUNT(*) FROM files"_s, db);
            if (consulta.next())
                archivos = consulta.value(0).toInt();
            else
                ADD_FAILURE() << consulta.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(u"almacen-todos"_s);
    return archivos;
}

class ImportDryRun : public ImportTool {
protected:
    QStringList Orden(const QString &docstore, const QString &informe) const
    {
        return Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s, docstore,
                                        u"--report"_s,   informe,      FAnexos};
    }

    // Three files of a new employee under two document types, imported.
    qint64 Importar()
    {
        const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
        Escribir(u"%1_3_contrato.pdf"_s.arg(empleado), Pdf("contrato del ensayo"));
        Escribir(u"%1_3_adenda.pdf"_s.arg(empleado), Pdf("adenda del ensayo"));
        Escribir(u"%1_2_hoja.pdf"_s.arg(empleado), Pdf("hoja de vida del ensayo"));
        const Salida primera =
            Ejecutar(Orden(FServidores->UrlDocStore(), FCarpeta.filePath(u"primera.csv"_s)));
        EXPECT_EQ(primera.Codigo, 0) << primera.Errores.toStdString();
        return empleado;
    }

    int FilasBiEmpdo() const { return FServidores->Valor(u"SELECT COUNT(*) FROM BI_EMPDO"_s).toInt(); }
    QString Almacen() const { return FServidores->Carpeta() + u"/docstore"_s; }

    // A dry run, then the real run, of the folder already imported: the same verdicts, reasons and
    // GUIDs, every file a duplicate whose reason starts with `motivo`, and nothing written by the dry run.
    void CompararConLaRealidad(const QString &motivo)
    {
        const int filas = FilasBiEmpdo();
        const int archivos = ArchivosEnAlmacen(Almacen());
        const QString revision = FCarpeta.filePath(u"revision.csv"_s);
        const Salida seca =
            Ejecutar(Orden(FServidores->UrlDocStore(), revision) + QStringList{u"--dry-run"_s});
        EXPECT_EQ(seca.Codigo, 0) << seca.Errores.toStdString();
        EXPECT_EQ(FilasBiEmpdo(), filas);
        EXPECT_EQ(ArchivosEnAlmacen(Almacen()), archivos);

        const QString real = FCarpeta.filePath(u"real.csv"_s);
        const Salida salida = Ejecutar(Orden(FServidores->UrlDocStore(), real));
        EXPECT_EQ(salida.Codigo, 0) << salida.Errores.toStdString();
        const QMap<QString, QStringList> esperadas = LeerInforme(real);
        const QMap<QString, QStringList> halladas = LeerInforme(revision);
        ASSERT_EQ(halladas.size(), 3);
        EXPECT_EQ(halladas, esperadas);
        for (const QStringList &fila : halladas) {
            EXPECT_EQ(fila.value(1), u"duplicado") << fila.value(0).toStdString();
            EXPECT_TRUE(fila.value(2).startsWith(motivo)) << fila.value(2).toStdString();
        }
        EXPECT_EQ(FilasBiEmpdo(), filas);
        EXPECT_EQ(ArchivosEnAlmacen(Almacen()), archivos);
    }
};

TEST_F(ImportDryRun, OnAFolderAlreadyImportedItGivesTheRealRunsVerdictsAndWritesNothing)
{
    const qint64 empleado = Importar();
    // Where the import ran, its history answers first; elsewhere only the store can tell.
    for (const QString estado : {u"estado"_s, u"otro-equipo"_s}) {
        SCOPED_TRACE(estado.toStdString());
        FEstado = estado;
        CompararConLaRealidad(estado == u"estado" ? u"Duplicado: este contenido ya se importó el "_s
                                                  : u"Duplicado: el almacén ya guarda este contenido en el "
                                                    u"anexo "_s);
    }
    // The store's reason names the record's own attachment.
    const QMap<QString, QStringList> filas = LeerInforme(FCarpeta.filePath(u"revision.csv"_s));
    const QString guid =
        FServidores
            ->Valor(u"SELECT ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = 3"_s,
                    {empleado})
            .toString();
    EXPECT_EQ(
        filas.value(u"%1_3_contrato.pdf"_s.arg(empleado)).value(2),
        u"Duplicado: el almacén ya guarda este contenido en el anexo %1 del registro; se omite."_s.arg(guid));
}

TEST_F(ImportDryRun, AFileTheStoreCannotBeAskedAboutFailsWithTheStoresAddress)
{
    const qint64 empleado = Importar();
    FEstado = u"otro-equipo"_s; // no history: only the store could tell
    // A new document type of the same employee has no attachment yet: the store is not needed.
    const QString nuevo = u"%1_12_foto.pdf"_s.arg(empleado);
    Escribir(nuevo, Pdf("foto nueva"));
    QTcpServer cerrado;
    ASSERT_TRUE(cerrado.listen(QHostAddress::LocalHost));
    const QString url = u"http://127.0.0.1:%1/"_s.arg(cerrado.serverPort());
    cerrado.close();

    const QString informe = FCarpeta.filePath(u"caido.csv"_s);
    const Salida salida = Ejecutar(Orden(url, informe) + QStringList{u"--dry-run"_s, u"--json"_s});
    EXPECT_EQ(salida.Codigo, 1) << salida.Errores.toStdString();
    EXPECT_EQ(salida.Estandar.trimmed(),
              u"{\"files\":4,\"imported\":0,\"duplicates\":0,\"rejected\":0,\"failed\":3,\"accepted\":1}"_s)
        << salida.Errores.toStdString();
    for (const QStringList &fila : LeerInforme(informe)) {
        SCOPED_TRACE(fila.value(0).toStdString());
        if (QFileInfo(fila.value(0)).fileName() == nuevo) {
            EXPECT_EQ(fila.value(1), u"aceptado");
            continue;
        }
        EXPECT_EQ(fila.value(1), u"fallido");
        EXPECT_TRUE(fila.value(2).contains(u"responda en "_s + url)) << fila.value(2).toStdString();
    }
}

// The store requires the application server's tickets: the dry run's questions carry them.
class ImportDryRunTickets : public ImportDryRun {
protected:
    static void SetUpTestSuite()
    {
        FServidores = new FerroxServidores;
        FError = FServidores->Iniciar(true);
    }
};

TEST_F(ImportDryRunTickets, ItAsksAStoreThatRequiresTicketsWithTheCompanysTicket)
{
    Importar();
    FEstado = u"otro-equipo"_s;
    CompararConLaRealidad(u"Duplicado: el almacén ya guarda este contenido en el anexo "_s);
}

} // namespace
