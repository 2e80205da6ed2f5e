#include "tests/cluster/ServidoresCluster.h"

#include "tests/support/CephGateway.h"
#include "tests/support/HaproxyFront.h"
#include "tests/support/PgCluster.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QXmlStreamReader>

namespace kferrox::test {

using namespace Qt::StringLiterals;

namespace {

constexpr char kAlmacenDb[] = "almacen";
// The SHA-256 of no bytes, for requests without a body.
constexpr char kSha256Vacio[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char kAppDb[] = "ferrox";

} // namespace

ServidoresCluster::ServidoresCluster(int almacenes, int appServers)
    : FNumAlmacenes(almacenes), FNumAppServers(appServers)
{
}

ServidoresCluster::~ServidoresCluster()
{
    Detener();
}

QString ServidoresCluster::Faltante() const
{
    QString por;
    if (!PgCluster::ServerAvailable(&por))
        return por;
    if (!CephGateway::Available(&por))
        return por;
    if (!HaproxyFront::Available(&por))
        return por;
    return QString();
}

QStringList ServidoresCluster::ArgumentosAlmacen(int i) const
{
    QStringList argumentos{u"--max-size"_s, QString::number(MaxSizeBytes)};
    if (FTiquetes)
        argumentos += {u"--require-ticket"_s, ClaveTiquetes()};
    return argumentos +
           QStringList{u"--s3"_s,
                       FCeph->Endpoint(),
                       u"--s3-bucket"_s,
                       FBucket,
                       u"--s3-credentials"_s,
                       FCeph->CredentialsFile(),
                       u"--db"_s,
                       FPg->Url(QString::fromLatin1(kAlmacenDb)),
                       u"--data"_s,
                       FCarpeta.filePath(u"spool-%1"_s.arg(i))} +
           FExtraAlmacen;
}

QStringList ServidoresCluster::ArgumentosAppServer() const
{
    return QStringList{u"--db"_s, FPg->Url(QString::fromLatin1(kAppDb))} +
           (FTiquetes ? QStringList{u"--docstore-ticket-key"_s, ClaveTiquetes()} : QStringList());
}

QString ServidoresCluster::Iniciar(bool tiquetes, bool)
{
    FTiquetes = tiquetes;
    if (!FCarpeta.isValid())
        return u"no temporary folder"_s;
    if (const QString error = EscribirClaveTiquetes(); !error.isEmpty())
        return error;
    QString error;
    FPg = std::make_unique<PgCluster>();
    if (!FPg->Start(&error) || !FPg->CreateDatabase(QString::fromLatin1(kAppDb), &error) ||
        !FPg->CreateDatabase(QString::fromLatin1(kAlmacenDb), &error))
        return u"PostgreSQL: "_s + error;
    if (const QString sembrado = SembrarDemo(FPg->Url(QString::fromLatin1(kAppDb))); !sembrado.isEmpty())
        return sembrado;

    FCeph = std::make_unique<CephGateway>();
    if (!FCeph->Start(&error))
        return u"Ceph: "_s + error;
    FBucket = FCeph->NewBucketName(u"anexos"_s);
    for (int i = 0; i < FNumAlmacenes; ++i) {
        auto almacen = std::make_unique<ServerProcess>();
        if (!almacen->StartOnFreePort(u"kferrox-docstore"_s, ArgumentosAlmacen(i), 60000))
            return u"kferrox-docstore %1 did not start: "_s.arg(i) + almacen->Output();
        FPuertosAlmacen.append(almacen->Port());
        FAlmacenes.push_back(std::move(almacen));
    }
    for (int i = 0; i < FNumAppServers; ++i) {
        auto app = std::make_unique<ServerProcess>();
        if (!app->StartOnFreePort(u"kferrox-appserver"_s, ArgumentosAppServer()))
            return u"kferrox-appserver %1 did not start: "_s.arg(i) + app->Output();
        FPuertosApp.append(app->Port());
        FAppServers.push_back(std::move(app));
    }

    FPuertoDocStore = FPuertosAlmacen[0];
    FPuertoAppServer = FPuertosApp[0];
    FFrenteAlmacen = std::make_unique<HaproxyFront>(HaproxyFront::Kind::DocumentStore, FPuertosAlmacen);
    FFrenteApp = std::make_unique<HaproxyFront>(HaproxyFront::Kind::AppServer, FPuertosApp);
    if (!FFrenteAlmacen->Start(&error) || !FFrenteApp->Start(&error))
        return u"HAProxy: "_s + error;
    if (!FFrenteAlmacen->WaitForBackendsUp(int(FAlmacenes.size())) ||
        !FFrenteApp->WaitForBackendsUp(int(FAppServers.size())))
        return u"HAProxy does not count every server up"_s;
    FPuertoDocStore = FFrenteAlmacen->Port();
    FPuertoAppServer = FFrenteApp->Port();

    if (const QString abierta = AbrirConexion(u"QPSQL"_s, QString::fromLatin1(kAppDb), u"127.0.0.1"_s,
                                              FPg->Port(), FPg->Superuser());
        !abierta.isEmpty())
        return abierta;
    // The company's store is the balanced one.
    QSqlQuery consulta(Db());
    consulta.prepare(u"UPDATE GN_WEBSE SET WES_URLU = ? WHERE TIP_SERV = 'M'"_s);
    consulta.addBindValue(UrlDocStore());
    if (!consulta.exec())
        return consulta.lastError().text();
    return QString();
}

QString ServidoresCluster::Descripcion() const
{
    return u"%1 kferrox-docstore (objects in Ceph's S3 gateway, index in PostgreSQL), %2 kferrox-appserver "
           u"on "
           u"PostgreSQL, HAProxy in front of each kind"_s.arg(FAlmacenes.size())
               .arg(FAppServers.size());
}

void ServidoresCluster::Detener()
{
    FFrenteApp.reset();
    FFrenteAlmacen.reset();
    FAppServers.clear();
    FAlmacenes.clear();
    FerroxServidores::Detener();
    FCeph.reset();
    FPg.reset();
}

void ServidoresCluster::MatarAlmacen(int i)
{
    FAlmacenes.at(i)->Kill();
}

void ServidoresCluster::MatarAppServer(int i)
{
    FAppServers.at(i)->Kill();
}

QString ServidoresCluster::ReiniciarAlmacen(int i, const QStringList &extra)
{
    ServerProcess &almacen = *FAlmacenes.at(i);
    almacen.Stop();
    const quint16 puerto = FPuertosAlmacen.at(i);
    if (!almacen.Start(u"kferrox-docstore"_s,
                       ArgumentosAlmacen(i) + extra + QStringList{u"--port"_s, QString::number(puerto)},
                       puerto, 60000))
        return u"kferrox-docstore %1 did not start again: "_s.arg(i) + almacen.Output();
    return QString();
}

QString ServidoresCluster::ReiniciarAppServer(int i)
{
    ServerProcess &app = *FAppServers.at(i);
    app.Stop();
    const quint16 puerto = FPuertosApp.at(i);
    if (!app.Start(u"kferrox-appserver"_s,
                   ArgumentosAppServer() + QStringList{u"--port"_s, QString::number(puerto)}, puerto))
        return u"kferrox-appserver %1 did not start again: "_s.arg(i) + app.Output();
    return QString();
}

bool ServidoresCluster::AlmacenVivo(int i) const
{
    return FAlmacenes.at(i)->IsRunning();
}

bool ServidoresCluster::AppServerVivo(int i) const
{
    return FAppServers.at(i)->IsRunning();
}

QString ServidoresCluster::Curl(const QStringList &argumentos, QByteArray *salida,
                                const QByteArray &sha256) const
{
    // The keys go on standard input, not on a command line others can read.
    QProcess curl;
    StopWithTest(curl);
    curl.start(u"curl"_s,
               QStringList{u"--silent"_s, u"--show-error"_s, u"--fail"_s, u"--config"_s, u"-"_s,
                           u"--aws-sigv4"_s, u"aws:amz:us-east-1:s3"_s, u"--header"_s,
                           // radosgw wants the payload's SHA-256 signed.
                           u"x-amz-content-sha256: "_s +
                               QString::fromLatin1(sha256.isEmpty() ? QByteArray(kSha256Vacio) : sha256)} +
                   argumentos);
    curl.write(u"user = \"%1:%2\"\n"_s.arg(FCeph->AccessKey(), FCeph->SecretKey()).toUtf8());
    curl.closeWriteChannel();
    if (!curl.waitForFinished(60000) || curl.exitCode() != 0)
        return u"curl: "_s + QString::fromUtf8(curl.readAllStandardError()) + argumentos.join(u' ');
    *salida = curl.readAllStandardOutput();
    return QString();
}

QString ServidoresCluster::PonerObjeto(const QString &clave, const QByteArray &bytes) const
{
    const QString ruta = FCarpeta.filePath(u"objeto-suelto"_s);
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(bytes) != bytes.size())
        return u"cannot write "_s + ruta;
    archivo.close();
    QByteArray salida;
    return Curl({u"--upload-file"_s, ruta, FCeph->Endpoint() + u'/' + FBucket + u'/' + clave}, &salida,
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString ServidoresCluster::EjecutarEnIndice(const QStringList &sentencias) const
{
    QString error;
    return FPg->RunSql(QString::fromLatin1(kAlmacenDb), sentencias, &error) ? QString() : error;
}

QStringList ServidoresCluster::Objetos(QString *error) const
{
    QStringList claves;
    // ListObjectsV2, page by page.
    QString siguiente;
    do {
        // The query's parameters in their signed (sorted) order: curl signs them as they stand.
        QString url = FCeph->Endpoint() + u'/' + FBucket + u'?';
        if (!siguiente.isEmpty())
            url += u"continuation-token="_s + QString::fromLatin1(QUrl::toPercentEncoding(siguiente)) + u'&';
        url += u"list-type=2"_s;
        QByteArray xml;
        if (const QString fallo = Curl({url}, &xml); !fallo.isEmpty()) {
            *error = fallo;
            return claves;
        }
        siguiente.clear();
        bool truncada = false;
        for (QXmlStreamReader lector(xml); !lector.atEnd();) {
            if (lector.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (lector.name() == u"Key")
                claves.append(lector.readElementText());
            else if (lector.name() == u"IsTruncated")
                truncada = lector.readElementText() == u"true";
            else if (lector.name() == u"NextContinuationToken")
                siguiente = lector.readElementText();
        }
        if (!truncada)
            siguiente.clear();
    } while (!siguiente.isEmpty());
    return claves;
}

QStringList ServidoresCluster::FilasDelAlmacen(QString *error) const
{
    QStringList filas;
    const QString nombre = u"filas-almacen"_s;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QPSQL"_s, nombre);
        db.setHostName(u"127.0.0.1"_s);
        db.setPort(FPg->Port());
        db.setUserName(FPg->Superuser());
        db.setDatabaseName(QString::fromLatin1(kAlmacenDb));
        if (!db.open()) {
            *error = db.lastError().text();
        } else {
            QSqlQuery consulta(db);
            if (!consulta.exec(u"SELECT object_key || ' ' || sha256 FROM files"_s))
                *error = consulta.lastError().text();
            while (consulta.next())
                filas.append(consulta.value(0).toString());
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(nombre);
    return filas;
}

QString ServidoresCluster::Barrer(const QString &gracia)
{
    FExtraAlmacen = {u"--sweep-after"_s, gracia};
    for (int i = 0; i < Almacenes(); ++i)
        if (const QString error = ReiniciarAlmacen(i); !error.isEmpty())
            return error;
    return QString();
}

} // namespace kferrox::test
