#pragma once
// kferrox-import's own state, kept in SQLite files written durably (every commit synced):
// the journal of one run, which lets an interrupted run resume where it was, and the history
// of every file the tool has recorded, by content, for the duplicates of later runs.

#include <QDateTime>
#include <QList>
#include <QLockFile>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace kferrox::tools {

// The application server as the tool's state names it: the host in lower case, without a
// trailing dot or IPv6 brackets, an address literal in its canonical form, and the port always
// written, so that "Localhost:8710", "localhost.:8710" and "http://localhost:8710" name one
// server. Names are not resolved: "localhost" and "127.0.0.1" stay two.
QString ServerKey(const QString &host, quint16 port);

// $XDG_STATE_HOME/kferrox (by default ~/.local/state/kferrox), created when missing.
QString StateDirectory();

// The journal's default name, derived from what makes a run the same run: the application
// server, the company, the program, the document type and the folders.
QString DefaultJournalPath(const QString &servidor, int empresa, const QString &programa,
                           std::optional<qint32> tipo, const QStringList &carpetas);

// One SQLite file, its connection and its transactions; every commit is on disk when it returns.
class StateDatabase {
public:
    // Raises EInOutError naming the file and what to do.
    StateDatabase(const QString &archivo, const QStringList &esquema);
    ~StateDatabase();
    StateDatabase(const StateDatabase &) = delete;
    StateDatabase &operator=(const StateDatabase &) = delete;

    const QString &Archivo() const { return FArchivo; }
    QSqlDatabase Db() const;
    // Raises EInOutError with the statement's reason.
    void Exec(const QString &sql, const QVariantList &valores = {}) const;

    // A group of writes that reaches the disk as one.
    void Begin();
    void Commit();
    void Rollback();

private:
    QString FArchivo;
    QString FConexion;
    bool FEnTransaccion = false;
};

// Where each file of a run is: pending (its GUID chosen, its upload may have happened),
// uploaded (the store holds it under its GUID), recorded (its row holds the GUID) or failed.
class ImportJournal {
public:
    enum class Estado { Pendiente, Cargado, Registrado, Fallido };
    struct Entrada {
        Estado EstadoArchivo = Estado::Pendiente;
        QString Guid;
        bool GuidNuevo = false; // the upload started the attachment: removing it loses nothing else
        QString Motivo;
        QString Tabla; // where the record that holds Guid lives
    };
    struct Anotado {
        QString Ruta;
        QString Sha256;
        Entrada Datos;
    };

    // Opens or creates the journal and holds it for this run. Raises EInOutError when another
    // run holds it or it cannot be written.
    explicit ImportJournal(const QString &archivo);
    ~ImportJournal();

    const QString &Archivo() const { return FDb->Archivo(); }
    std::optional<Entrada> Buscar(const QString &ruta, const QString &sha256) const;

    void Begin() { FDb->Begin(); }
    void Commit() { FDb->Commit(); }
    void Poner(const QString &ruta, const QString &sha256, const Entrada &entrada);

    // The files that may be in the store without their record: neither recorded nor surely out
    // of the store (a failure with no GUID left).
    QList<Anotado> SinAsentar() const;

    // The run is over: the journal goes (a crash before this only leaves a run to resume).
    void Terminar();

private:
    std::unique_ptr<QLockFile> FBloqueo;
    std::unique_ptr<StateDatabase> FDb;
};

// Files recorded by earlier imports into a company of an application server, by SHA-256.
class ImportHistory {
public:
    struct Previo {
        QString Ruta;
        QString Guid;
        QDateTime Fecha;
    };

    ImportHistory(const QString &archivo, const QString &servidor, int empresa);
    std::optional<Previo> Buscar(const QString &sha256) const;
    struct Registro {
        QString Sha256;
        QString Ruta;
        QString Guid;
    };
    // Durable when it returns; recording the same content again keeps the first.
    void Agregar(const QList<Registro> &registros);

private:
    std::unique_ptr<StateDatabase> FDb;
    QString FServidor;
    int FEmpresa;
};

} // namespace kferrox::tools
