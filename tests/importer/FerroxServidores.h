#pragma once
// The two reference servers the importer talks to, started for a test suite: the application
// server on a temporary SQLite database with the demo data, and the document store on a
// temporary folder (refusing files above MaxSizeBytes). Tests prepare and check rows through
// their own connection to the same database file.

#include "data/remote/SDCOMConnection.h"
#include "importer/DFerrox.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failures for Qt text in the tests.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral("\n ")).toStdString() << ']';
}

namespace kferrox::test {

// The demo user's password, from the seed's credentials beside it (db/demo/passwords.txt).
QString ClaveDemo(const QString &usuario);

// Tests reach the servers only through PuertoAppServer(), UrlDocStore() and Db(), so a derived
// class may put other topologies behind them (several processes behind a balancer, say).
class FerroxServidores {
public:
    static constexpr qint64 MaxSizeBytes = 64 * 1024;
    // The key both servers sign and check the document store's tickets with.
    static constexpr char kClaveTiquetes[] = "5d3c8b1a9e7f2064c1b5a8d3e9f70246b8c1d5e3a7f90b2c";
    QString ClaveTiquetes() const;
    // A ticket of the company signed with that key, for the tests' own look-ups in the store.
    QString Tiquete(int empresa) const;

    virtual ~FerroxServidores();
    // Empty on success, else why the servers did not start. With `tiquetes`, the store requires
    // the document store's tickets and the application server signs them, unless `firmados` is
    // false (a server set up without the key).
    virtual QString Iniciar(bool tiquetes = false, bool firmados = true);
    virtual void Detener();
    // Why these servers cannot run on this machine (an engine not installed), empty when they
    // can; the tests are skipped then.
    virtual QString Faltante() const { return QString(); }
    // Stops the document store, and starts it again on the same folder and a port of its own,
    // which UrlDocStore() then names.
    void DetenerDocStore() { FDocStore.Stop(); }
    QString IniciarDocStore();

    QString UrlDocStore() const;
    quint16 PuertoAppServer() const { return FPuertoAppServer; }
    QString Carpeta() const { return FCarpeta.path(); }

    // A connection of the test itself to the server's database file.
    QSqlDatabase Db() const;
    // Runs a statement on the database; fails the test when it does not run.
    void Ejecutar(const QString &sql, const QVariantList &valores = {}) const;
    // The first column of the first row, or an invalid QVariant when there is none.
    QVariant Valor(const QString &sql, const QVariantList &valores = {}) const;

    // A fresh employee of the company with an identification no other test uses.
    double NuevoEmpleado(int empresa);

    // A file of `tamano` pseudo-random bytes under the suite's folder, opened by the signature of
    // its kind (PDF, JPEG, PNG, TIFF; a PDF also ends with its marker) and modified a minute ago.
    QString CrearArchivo(const QString &nombre, qint64 tamano) const;
    // What the store keeps under the GUID, through the client: the bytes of its files in order.
    QList<QByteArray> ArchivosGuardados(int empresa, const QString &guid) const;

protected:
    // Installs the schema and the demo data into `db` (a file or a postgresql:// address).
    static QString SembrarDemo(const QString &db);
    // Writes the key both servers use for the tickets into the suite's folder.
    QString EscribirClaveTiquetes() const;
    // The tests' own connection (Db()) under a name of its own; `driver` QSQLITE or QPSQL.
    QString AbrirConexion(const QString &driver, const QString &baseDatos, const QString &host = {},
                          int puerto = -1, const QString &usuario = {});

    QTemporaryDir FCarpeta;
    ServerProcess FAppServer;
    ServerProcess FDocStore;
    quint16 FPuertoAppServer = 0;
    quint16 FPuertoDocStore = 0;
    QString FNombreDb;
    int FSiguienteEmpleado = 0;
    bool FTiquetes = false;
};

// A logged-in connection and the importer's data module bound to it, for one test.
struct FerroxSesion {
    ScriptedUi Ui;
    TSessionContext Session;
    SDCOMConnection Conexion;
    std::unique_ptr<TDtmFerrox> Dtm;

    // Logs ADMIN in (the demo password) for the company and opens its settings; through
    // `puerto` instead of the server's own when one is given (a proxy in front of it).
    QString Iniciar(const FerroxServidores &servidores, int empresa, quint16 puerto = 0);
};

// The fixed "now" of the tests' clocks: 5 March 2024, 14:07:09 (a function, so no date is
// built during static initialisation).
TDateTime Ahora();

// A suite against both servers, started once for the suite, with a fresh logged-in session in
// company 1 for every test. Derived fixtures call this SetUp first.
class FerroxServidoresTest : public ::testing::Test {
public:
    // Which servers the suites of this program talk to: the reference pair unless a program
    // sets another (before the tests start).
    static inline FerroxServidores *(*FFabrica)() = nullptr;

protected:
    static void SetUpTestSuite()
    {
        FServidores = FFabrica ? FFabrica() : new FerroxServidores;
        if (FServidores->Faltante().isEmpty())
            FError = FServidores->Iniciar();
    }
    static void TearDownTestSuite()
    {
        delete FServidores;
        FServidores = nullptr;
    }
    void SetUp() override
    {
        if (const QString faltante = FServidores->Faltante(); !faltante.isEmpty())
            GTEST_SKIP() << faltante.toStdString();
        ASSERT_TRUE(FError.isEmpty()) << FError.toStdString();
        const QString error = FSesion.Iniciar(*FServidores, 1);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    }

    static inline FerroxServidores *FServidores = nullptr;
    static inline QString FError;
    FerroxSesion FSesion;
};

} // namespace kferrox::test
