#include "tests/importer/FerroxServidores.h"

#include "core/Errors.h"
#include "docstore/MTOMDBStoreNativeObject.h"
#include "servers/common/StoreTicket.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

namespace kferrox::test {

using namespace Qt::StringLiterals;

// Gives the text after the first ";" of the user's line, so a password may itself contain one:
// "ana;x;y" gives "x;y". A missing file or user gives an empty string.
QString ClaveDemo(const QString &usuario)
{
    QFile archivo(QDir(SourceDir()).filePath(u"db/demo/passwords.txt"_s));
    if (!archivo.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    while (!archivo.atEnd()) {
        const QString linea = QString::fromUtf8(archivo.readLine()).trimmed();
        const qsizetype separador = linea.indexOf(u';');
        // Greater than zero skips lines without a separator, where the position is -1, and lines
        // with nothing before it.
        if (separador > 0 && linea.left(separador) == usuario)
            return linea.mid(separador + 1);
    }
    return QString();
}

FerroxServidores::~FerroxServidores()
{
    Detener();
}

QString FerroxServidores::Tiquete(int empresa) const
{
    return servers::StoreTicketKey(QByteArray(kClaveTiquetes))
        .Sign(u"ADMIN"_s, empresa, servers::UnixSeconds() + servers::StoreTicketKey::kLifetimeSeconds);
}

QString FerroxServidores::ClaveTiquetes() const
{
    return FCarpeta.filePath(u"tiquetes.key"_s);
}

QString FerroxServidores::Iniciar(bool tiquetes, bool firmados)
{
    FTiquetes = tiquetes;
    if (!FCarpeta.isValid())
        return u"no temporary folder"_s;
    const QString db = FCarpeta.filePath(u"appserver.sqlite"_s);
    if (const QString error = SembrarDemo(db); !error.isEmpty())
        return error;

    // With `tiquetes` the store asks for the application server's ticket of each company, as a
    // store set up with tickets does.
    if (const QString error = EscribirClaveTiquetes(); !error.isEmpty())
        return error;
    if (!FAppServer.StartOnFreePort(u"kferrox-appserver"_s,
                                    QStringList{u"--db"_s, db} +
                                        (tiquetes && firmados
                                             ? QStringList{u"--docstore-ticket-key"_s, ClaveTiquetes()}
                                             : QStringList())))
        return u"kferrox-appserver did not start: "_s + FAppServer.Output();
    FPuertoAppServer = FAppServer.Port();
    if (const QString error = IniciarDocStore(); !error.isEmpty())
        return error;

    return AbrirConexion(u"QSQLITE"_s, db);
}

QString FerroxServidores::SembrarDemo(const QString &db)
{
    QProcess semilla;
    StopWithTest(semilla);
    semilla.setProcessChannelMode(QProcess::MergedChannels);
    semilla.start(BinPath(u"kferrox-appserver"_s), {u"--db"_s, db, u"--init-db"_s, u"--seed"_s, u"demo"_s});
    if (!semilla.waitForFinished(60000) || semilla.exitCode() != 0)
        return u"seeding the database failed: "_s + QString::fromLocal8Bit(semilla.readAll());
    return QString();
}

QString FerroxServidores::EscribirClaveTiquetes() const
{
    QFile clave(ClaveTiquetes());
    if (!clave.open(QIODevice::WriteOnly) || clave.write(QByteArray(kClaveTiquetes) + '\n') < 0 ||
        !clave.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return u"cannot write the ticket key"_s;
    return QString();
}

QString FerroxServidores::AbrirConexion(const QString &driver, const QString &baseDatos, const QString &host,
                                        int puerto, const QString &usuario)
{
    if (FNombreDb.isEmpty())
        FNombreDb = u"ferrox-%1"_s.arg(QUuid::createUuid().toString(QUuid::Id128));
    QSqlDatabase conexion = QSqlDatabase::addDatabase(driver, FNombreDb);
    conexion.setDatabaseName(baseDatos);
    if (!host.isEmpty()) {
        conexion.setHostName(host);
        conexion.setPort(puerto);
        conexion.setUserName(usuario);
    }
    if (driver == u"QSQLITE")
        conexion.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT=15000"_s);
    if (!conexion.open())
        return u"cannot open the database: "_s + conexion.lastError().text();
    return QString();
}

QString FerroxServidores::IniciarDocStore()
{
    // A port of its own each time: the one it had before a stop may be another's by now. The
    // tests take the address from UrlDocStore() when they start.
    if (!FDocStore.StartOnFreePort(
            u"kferrox-docstore"_s,
            QStringList{u"--data"_s, FCarpeta.filePath(u"docstore"_s), u"--max-size"_s,
                        QString::number(MaxSizeBytes)} +
                (FTiquetes ? QStringList{u"--require-ticket"_s, ClaveTiquetes()} : QStringList())))
        return u"kferrox-docstore did not start: "_s + FDocStore.Output();
    FPuertoDocStore = FDocStore.Port();
    return QString();
}

// Can be called more than once: the name is cleared after the first time, so the destructor finds
// no connection left to remove.
void FerroxServidores::Detener()
{
    FDocStore.Stop();
    FAppServer.Stop();
    if (!FNombreDb.isEmpty()) {
        // The false argument prevents a closed connection from being opened just to close it. The
        // temporary handle is gone at the end of the statement, as removeDatabase needs no handle
        // to be left in use.
        QSqlDatabase::database(FNombreDb, false).close();
        QSqlDatabase::removeDatabase(FNombreDb);
        FNombreDb.clear();
    }
}

QString FerroxServidores::UrlDocStore() const
{
    return u"http://127.0.0.1:%1/MTOMServiceManager/SMTOMServiceManager.svc"_s.arg(FPuertoDocStore);
}

QSqlDatabase FerroxServidores::Db() const
{
    return QSqlDatabase::database(FNombreDb);
}

// A failed ASSERT returns only from this function, so the calling test goes on with the failure
// recorded.
void FerroxServidores::Ejecutar(const QString &sql, const QVariantList &valores) const
{
    QSqlQuery consulta(Db());
    ASSERT_TRUE(consulta.prepare(sql)) << consulta.lastError().text().toStdString();
    for (const QVariant &valor : valores)
        consulta.addBindValue(valor);
    ASSERT_TRUE(consulta.exec()) << consulta.lastError().text().toStdString() << "\n" << sql.toStdString();
}

// Returns the first column of the first row. No row gives an invalid variant, which also counts as
// null. Errors are recorded with ADD_FAILURE because ASSERT cannot be used where a value is
// returned.
QVariant FerroxServidores::Valor(const QString &sql, const QVariantList &valores) const
{
    QSqlQuery consulta(Db());
    if (!consulta.prepare(sql)) {
        ADD_FAILURE() << consulta.lastError().text().toStdString();
        return {};
    }
    for (const QVariant &valor : valores)
        consulta.addBindValue(valor);
    if (!consulta.exec()) {
        ADD_FAILURE() << consulta.lastError().text().toStdString();
        return {};
    }
    return consulta.next() ? consulta.value(0) : QVariant();
}

double FerroxServidores::NuevoEmpleado(int empresa)
{
    // The counter is raised before it is added, so codes run 900001, 900002 and so on, and no two
    // calls on one instance share one.
    const double id = 900000 + ++FSiguienteEmpleado;
    Ejecutar(u"INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, NOM_EMPL, APE_EMPL, ACT_USUA, ACT_HORA, ACT_ESTA) "
             u"VALUES (?, ?, 'PRUEBA', 'IMPORTADOR', 'ADMIN', '2024-01-15 08:00:00.000', 'A')"_s,
             {empresa, id});
    return id;
}

QString FerroxServidores::CrearArchivo(const QString &nombre, qint64 tamano) const
{
    const QString ruta = FCarpeta.filePath(nombre);
    QByteArray bytes(tamano, Qt::Uninitialized);
    QRandomGenerator generador(quint32(qHash(nombre)));
    for (char &byte : bytes)
        byte = char(generador.bounded(256));
    // The signature of its kind (and a PDF's end marker) where the size leaves room, so the
    // checks at linking take it for what its name says.
    const QString extension = QFileInfo(nombre).suffix().toLower();
    QByteArray inicio;
    QByteArray fin;
    if (extension == u"pdf") {
        inicio = "%PDF-1.4\n";
        fin = "\n%%EOF\n";
    } else if (extension == u"jpg" || extension == u"jpeg") {
        inicio = "\xFF\xD8\xFF\xE0";
    } else if (extension == u"png") {
        inicio = "\x89PNG\r\n\x1A\n";
    } else if (extension == u"tif" || extension == u"tiff") {
        inicio = QByteArray("II*\0", 4);
    }
    if (inicio.size() + fin.size() <= tamano) {
        bytes.replace(0, inicio.size(), inicio);
        bytes.replace(tamano - fin.size(), fin.size(), fin);
    }
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(bytes) != tamano)
        ADD_FAILURE() << "cannot write " << ruta.toStdString();
    archivo.close();
    // Settled, as a scan copied a while ago: not one still being written.
    if (archivo.open(QIODevice::ReadWrite))
        archivo.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    return ruta;
}

QList<QByteArray> FerroxServidores::ArchivosGuardados(int empresa, const QString &guid) const
{
    TMTOMDBStoreNativeObject cliente;
    cliente.SetURL(UrlDocStore());
    cliente.SetTICKET(Tiquete(empresa));
    cliente.KEY()->SetEMPRESA(empresa);
    cliente.KEY()->SetGUID(guid);
    cliente.ViewListOfAttachments();
    QList<QByteArray> archivos;
    if (cliente.SALIDA()->CODIGO_SALIDA() != 0)
        return archivos;
    const QJsonArray lista = QJsonDocument::fromJson(cliente.SALIDA()->DESCRIPCION_SALIDA().toUtf8()).array();
    for (const QJsonValue &item : lista) {
        cliente.INFO()->SetEMPRESA(empresa);
        cliente.INFO()->SetKEY(item[u"KEY"_s].toInt());
        cliente.INFO()->SetCURRENT(item[u"CURRENT"_s].toInt());
        archivos.append(cliente.GetFileFromNativeStorage());
    }
    return archivos;
}

QString FerroxSesion::Iniciar(const FerroxServidores &servidores, int empresa, quint16 puerto)
{
    try {
        TServerRegistry registro;
        registro.Register({QString::fromUtf16(kNombreServidor), QUuid::fromString(QStringView(kGuidServidor)),
                           puerto ? puerto : servidores.PuertoAppServer(), u"127.0.0.1"_s});
        Conexion.SetName(u"DCOMCnction"_s);
        Conexion.SetRegistry(std::make_shared<const TServerRegistry>(registro));
        Conexion.SetComputerName(u"127.0.0.1"_s);
        Conexion.SetServerName(QString::fromUtf16(kNombreServidor));
        Conexion.Open();
        Variant pedido = Variant::Array({u""_s, u"ADMIN"_s, ClaveDemo(u"ADMIN"_s), u""_s, empresa,
                                         u"KFerrox"_s, u"127.0.0.1"_s, u"DCOM"_s});
        Variant respuesta(VariantArray{});
        Variant error(QString{});
        const Variant resultado =
            Conexion.GetAppServer().Call(u"ProgramLogin"_s, {&pedido, &respuesta, &error});
        if (resultado.ToInt() == 1)
            return u"login refused by %1: "_s.arg(Conexion.Endpoint()) + error.ToString();
        Variant empresas = Variant::Array({empresa});
        Conexion.GetAppServer().Call(u"AsignaEmpresa"_s, {&empresas});

        Session.gStUsuario = u"ADMIN"_s;
        Session.gStEmpresa = QString::number(empresa);
        Session.gInEmpresaActual = empresa;
        Dtm = std::make_unique<TDtmFerrox>(nullptr, Session, Ui);
        Dtm->SetRemoteServer(&Conexion);
        Dtm->OpenInfoQuerys(empresa);
        return QString();
    } catch (...) {
        return MessageOf(std::current_exception());
    }
}

// The fixed moment used as the current time: whole days for 5 March 2024 plus the time as a
// fraction of a day, here 50829 of 86400 seconds, about 0.588.
TDateTime Ahora()
{
    return TDateTime::EncodeDate(2024, 3, 5) + TDateTime::EncodeTime(14, 7, 9, 0).Value();
}

} // namespace kferrox::test
