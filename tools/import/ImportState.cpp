#include "tools/import/ImportState.h"

#include "core/Errors.h"
#include "core/PrivateFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

namespace {

// The hash is part of the key, so a file edited between two runs gets a new entry instead of
// inheriting the old state and GUID.
const QStringList kEsquemaDiario = {
    u"CREATE TABLE IF NOT EXISTS archivos (ruta TEXT NOT NULL, sha256 TEXT NOT NULL, estado TEXT NOT NULL, "
    u"guid TEXT NOT NULL DEFAULT '', guid_nuevo INTEGER NOT NULL DEFAULT 0, motivo TEXT NOT NULL DEFAULT '', "
    u"PRIMARY KEY (ruta, sha256))"_s,
};

const QStringList kEsquemaHistoria = {
    u"CREATE TABLE IF NOT EXISTS importados (servidor TEXT NOT NULL, empresa INTEGER NOT NULL, "
    u"sha256 TEXT NOT NULL, ruta TEXT NOT NULL, guid TEXT NOT NULL, fecha TEXT NOT NULL, "
    u"PRIMARY KEY (servidor, empresa, sha256))"_s,
};

// These texts are stored in the journal and read back by EstadoDe. Change both together, or
// entries already on disk will read as Fallido.
QString TextoEstado(ImportJournal::Estado estado)
{
    switch (estado) {
    case ImportJournal::Estado::Pendiente:
        return u"pendiente"_s;
    case ImportJournal::Estado::Cargado:
        return u"cargado"_s;
    case ImportJournal::Estado::Registrado:
        return u"registrado"_s;
    case ImportJournal::Estado::Fallido:
        break;
    }
    return u"fallido"_s;
}

ImportJournal::Estado EstadoDe(const QString &texto)
{
    if (texto == u"pendiente")
        return ImportJournal::Estado::Pendiente;
    if (texto == u"cargado")
        return ImportJournal::Estado::Cargado;
    if (texto == u"registrado")
        return ImportJournal::Estado::Registrado;
    return ImportJournal::Estado::Fallido;
}

// Names that stay readable in a listing of the state folder and safe on any file system.
QString Legible(const QString &texto)
{
    QString nombre;
    for (const QChar c : texto)
        nombre += (c.isLetterOrNumber() && c.unicode() < 128) || c == u'-' ? c : u'_';
    // Different names can end up equal, through the cut at 40 or the underscores (a.b and a:b both
    // give a_b). DefaultJournalPath adds a hash to tell them apart.
    return nombre.left(40);
}

// Why a write of the state failed, said so that it can be acted on: a full folder is named as
// such (SQLite often calls it "disk I/O error", when the file it cannot grow is its shared
// memory or its log).
QString MotivoEscritura(const QString &archivo, const QSqlError &error)
{
    const QString carpeta = QFileInfo(archivo).absolutePath();
    const QStorageInfo disco(carpeta);
    constexpr qint64 kCasiLleno = 1 << 20;
    if (error.nativeErrorCode() == u"13" || (disco.isValid() && disco.bytesAvailable() < kCasiLleno))
        return u"No se pudo escribir %1: la carpeta de estado %2 está llena (quedan %3 bytes libres); libere "
               u"espacio o indique otra carpeta con XDG_STATE_HOME (o --journal) y vuelva a ejecutar la "
               u"misma "
               u"orden."_s.arg(archivo, carpeta)
                   .arg(disco.isValid() ? disco.bytesAvailable() : 0);
    return u"No se pudo escribir %1: %2; revise el espacio libre y los permisos."_s.arg(archivo,
                                                                                        error.text());
}

} // namespace

QString ServerKey(const QString &host, quint16 port)
{
    QString nombre = host.trimmed().toLower();
    if (nombre.startsWith(u'[') && nombre.endsWith(u']'))
        nombre = nombre.mid(1, nombre.size() - 2);
    if (nombre.endsWith(u'.'))
        nombre.chop(1);
    const QHostAddress direccion(nombre);
    if (!direccion.isNull())
        nombre = direccion.toString();
    if (nombre.contains(u':'))
        nombre = u'[' + nombre + u']';
    return nombre + u':' + QString::number(port);
}

QString StateDirectory()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an empty one. Otherwise the folder would depend on
    // where the command is started, and a resumed run could miss its journal.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + u"/.local/state"_s;
    const QString carpeta = base + u"/kferrox"_s;
    if (!QDir().mkpath(carpeta))
        throw EInOutError(u"No se pudo crear la carpeta de estado %1; revise sus permisos o indique otra "
                          u"con XDG_STATE_HOME."_s.arg(carpeta));
    QFile::setPermissions(carpeta, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return carpeta;
}

QString DefaultJournalPath(const QString &servidor, int empresa, const QString &programa,
                           std::optional<qint32> tipo, const QStringList &carpetas)
{
    QStringList absolutas;
    for (const QString &carpeta : carpetas)
        absolutas.append(QFileInfo(carpeta).absoluteFilePath());
    // Sorted so that the order of the folders does not matter: the same two folders given the
    // other way round lead to the same journal.
    absolutas.sort();
    // The control character keeps the borders between fields in the hash. No type gives an empty
    // field and type 0 gives "0", so those two runs have different journals.
    const QString identidad = QStringList{servidor, QString::number(empresa), programa.toUpper(),
                                          tipo ? QString::number(*tipo) : QString(), absolutas.join(u'\n')}
                                  .join(u'\x1f');
    const QString huella =
        QString::fromLatin1(QCryptographicHash::hash(identidad.toUtf8(), QCryptographicHash::Sha256).toHex())
            .left(16);
    return StateDirectory() + u"/diario-%1-e%2-%3-%4.sqlite"_s.arg(Legible(servidor))
                                  .arg(empresa)
                                  .arg(Legible(programa.toUpper()), huella);
}

StateDatabase::StateDatabase(const QString &archivo, const QStringList &esquema)
    : FArchivo(archivo), FConexion(u"kferrox-import-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(u"QSQLITE"_s, FConexion);
        MakePrivateFile(archivo);
        db.setDatabaseName(archivo);
        if (!db.open())
            throw EInOutError(u"No se pudo abrir %1: %2; revise la carpeta y sus permisos."_s.arg(
                archivo, db.lastError().text()));
    }
    // WAL with full sync: a commit that returned is on disk, even after a power cut.
    Exec(u"PRAGMA journal_mode = WAL"_s);
    Exec(u"PRAGMA synchronous = FULL"_s);
    Exec(u"PRAGMA busy_timeout = 5000"_s);
    // Look-ups go by key: a small page cache keeps the tool's memory flat however long the run.
    Exec(u"PRAGMA cache_size = -256"_s);
    for (const QString &sentencia : esquema)
        Exec(sentencia);
}

// A transaction still open is undone, not committed. The inner block ends the local handle before
// removeDatabase, which needs every copy of the connection to be gone.
StateDatabase::~StateDatabase()
{
    {
        QSqlDatabase db = QSqlDatabase::database(FConexion, false);
        if (FEnTransaccion)
            db.rollback();
        db.close();
    }
    QSqlDatabase::removeDatabase(FConexion);
}

QSqlDatabase StateDatabase::Db() const
{
    return QSqlDatabase::database(FConexion, false);
}

void StateDatabase::Exec(const QString &sql, const QVariantList &valores) const
{
    QSqlQuery consulta(Db());
    if (!consulta.prepare(sql))
        throw EInOutError(u"%1: %2"_s.arg(FArchivo, consulta.lastError().text()));
    for (const QVariant &valor : valores)
        consulta.addBindValue(valor);
    if (!consulta.exec())
        throw EInOutError(MotivoEscritura(FArchivo, consulta.lastError()));
}

void StateDatabase::Begin()
{
    if (!Db().transaction())
        throw EInOutError(MotivoEscritura(FArchivo, Db().lastError()));
    FEnTransaccion = true;
}

void StateDatabase::Commit()
{
    FEnTransaccion = false;
    if (!Db().commit())
        throw EInOutError(MotivoEscritura(FArchivo, Db().lastError()));
}

void StateDatabase::Rollback()
{
    FEnTransaccion = false;
    Db().rollback();
}

ImportJournal::ImportJournal(const QString &archivo)
{
    const QString carpeta = QFileInfo(archivo).absolutePath();
    if (!QDir().mkpath(carpeta))
        throw EInOutError(u"No se pudo crear la carpeta del diario %1; revise sus permisos."_s.arg(carpeta));
    // A run killed with kill -9 leaves its lock behind; QLockFile sees that its process is gone.
    FBloqueo = std::make_unique<QLockFile>(archivo + u".lock"_s);
    FBloqueo->setStaleLockTime(0);
    if (!FBloqueo->tryLock(0)) {
        qint64 pid = 0;
        QString host, aplicacion;
        FBloqueo->getLockInfo(&pid, &host, &aplicacion);
        throw EInOutError(
            u"Otra ejecución de kferrox-import (proceso %1) usa el diario %2; espere a que termine o "
            u"deténgala antes de volver a ejecutar."_s.arg(pid)
                .arg(archivo));
    }
    FDb = std::make_unique<StateDatabase>(archivo, kEsquemaDiario);
    // A journal of an earlier version has no table: its files are never taken out of the store
    // by a guess.
    QSqlQuery columnas(FDb->Db());
    bool conTabla = false;
    if (columnas.exec(u"PRAGMA table_info(archivos)"_s))
        while (columnas.next())
            conTabla = conTabla || columnas.value(1).toString() == u"tabla";
    if (!conTabla)
        FDb->Exec(u"ALTER TABLE archivos ADD COLUMN tabla TEXT NOT NULL DEFAULT ''"_s);
}

// Members are destroyed in reverse order, so the database closes before the lock is released.
// Without Terminar the journal stays on disk for a later run.
ImportJournal::~ImportJournal() = default;

std::optional<ImportJournal::Entrada> ImportJournal::Buscar(const QString &ruta, const QString &sha256) const
{
    QSqlQuery consulta(FDb->Db());
    consulta.prepare(
        u"SELECT estado, guid, guid_nuevo, motivo FROM archivos WHERE ruta = ? AND sha256 = ?"_s);
    consulta.addBindValue(ruta);
    consulta.addBindValue(sha256);
    if (!consulta.exec())
        throw EInOutError(u"No se pudo leer el diario %1: %2"_s.arg(Archivo(), consulta.lastError().text()));
    if (!consulta.next())
        return std::nullopt;
    return Entrada{EstadoDe(consulta.value(0).toString()),
                   consulta.value(1).toString(),
                   consulta.value(2).toBool(),
                   consulta.value(3).toString(),
                   {}};
}

void ImportJournal::Poner(const QString &ruta, const QString &sha256, const Entrada &entrada)
{
    FDb->Exec(u"INSERT OR REPLACE INTO archivos (ruta, sha256, estado, guid, guid_nuevo, motivo, tabla) "
              u"VALUES (?, ?, ?, ?, ?, ?, ?)"_s,
              {ruta, sha256, TextoEstado(entrada.EstadoArchivo), entrada.Guid, entrada.GuidNuevo ? 1 : 0,
               entrada.Motivo, entrada.Tabla});
}

QList<ImportJournal::Anotado> ImportJournal::SinAsentar() const
{
    QSqlQuery consulta(FDb->Db());
    if (!consulta.exec(u"SELECT ruta, sha256, estado, guid, guid_nuevo, motivo, tabla FROM archivos "
                       u"WHERE estado <> 'registrado' AND guid <> '' ORDER BY ruta"_s))
        throw EInOutError(u"No se pudo leer el diario %1: %2"_s.arg(Archivo(), consulta.lastError().text()));
    QList<Anotado> archivos;
    while (consulta.next())
        archivos.append(
            {consulta.value(0).toString(),
             consulta.value(1).toString(),
             {EstadoDe(consulta.value(2).toString()), consulta.value(3).toString(),
              consulta.value(4).toBool(), consulta.value(5).toString(), consulta.value(6).toString()}});
    return archivos;
}

void ImportJournal::Terminar()
{
    // A copy, because Archivo() refers to a string inside FDb, which is destroyed before the files
    // are removed.
    const QString archivo = Archivo();
    FDb.reset();
    for (const QString &sufijo : {u""_s, u"-wal"_s, u"-shm"_s})
        QFile::remove(archivo + sufijo);
    // Released last, so no other run can open the journal while its files are being deleted. After
    // this FDb is null and the object must not be used.
    FBloqueo.reset();
}

ImportHistory::ImportHistory(const QString &archivo, const QString &servidor, int empresa)
    : FDb(std::make_unique<StateDatabase>(archivo, kEsquemaHistoria)), FServidor(servidor), FEmpresa(empresa)
{
}

std::optional<ImportHistory::Previo> ImportHistory::Buscar(const QString &sha256) const
{
    QSqlQuery consulta(FDb->Db());
    consulta.prepare(
        u"SELECT ruta, guid, fecha FROM importados WHERE servidor = ? AND empresa = ? AND sha256 = ?"_s);
    consulta.addBindValue(FServidor);
    consulta.addBindValue(FEmpresa);
    consulta.addBindValue(sha256);
    if (!consulta.exec())
        throw EInOutError(
            u"No se pudo leer el historial %1: %2"_s.arg(FDb->Archivo(), consulta.lastError().text()));
    if (!consulta.next())
        return std::nullopt;
    return Previo{consulta.value(0).toString(), consulta.value(1).toString(),
                  QDateTime::fromString(consulta.value(2).toString(), Qt::ISODate)};
}

void ImportHistory::Agregar(const QList<Registro> &registros)
{
    if (registros.isEmpty())
        return;
    const QString ahora = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    FDb->Begin();
    try {
        for (const Registro &registro : registros)
            FDb->Exec(u"INSERT OR IGNORE INTO importados (servidor, empresa, sha256, ruta, guid, fecha) "
                      u"VALUES (?, ?, ?, ?, ?, ?)"_s,
                      {FServidor, FEmpresa, registro.Sha256, registro.Ruta, registro.Guid, ahora});
        FDb->Commit();
    } catch (...) {
        // Also reached when Commit itself fails and has already cleared its flag; Rollback does
        // not look at the flag.
        FDb->Rollback();
        throw;
    }
}

} // namespace kferrox::tools
