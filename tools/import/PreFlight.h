#pragma once
// The check of every file of a bulk load before anything is stored, with the importer's own
// rules: the bulk file-name rule, the company's size limit and extensions and that the person
// exists (the linking the importer window does), then the document type, the real type by
// content, files still being written and duplicates by content within the batch.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kferrox {
class TArbolFerrox;
class TDtmFerrox;
class TNodoFerrox;
} // namespace kferrox

namespace kferrox::tools {

class KnownPersons;
class SeenContents;

// One file's outcome: estado is "aceptado", "duplicado" or "rechazado" here.
struct ImportRow {
    QString Archivo;
    QString Estado;
    QString Motivo;
    std::optional<qint64> Empleado;
    std::optional<qint32> Tipo;
    QString Sha256;
    QString Guid;
    bool Escribiendose = false; // refused because it was still being written
};

class PreFlight {
public:
    // `cargaMasiva` is the bulk-load node under its program in `arbol`; the files are linked
    // under it.
    // `personas`, when given, answers the persons of a bulk load from one look-up per batch.
    PreFlight(TDtmFerrox &dtmFerrox, TArbolFerrox &arbol, TNodoFerrox *cargaMasiva, qint32 empresa,
              KnownPersons *personas = nullptr);
    ~PreFlight();

    // One row per file, in the order given. `avance` is told after each file. Called again, it
    // goes on with the next files of the same batch: a content seen before is a duplicate.
    QList<ImportRow>
    Revisar(const QStringList &archivos,
            const std::function<void(int hechos, int total, const ImportRow &)> &avance = {});

    // A file modified less than this long ago may still be being written.
    static constexpr qint64 kReposoMs = 1000;
    std::function<QDateTime()> Reloj = [] { return QDateTime::currentDateTimeUtc(); };
    // How many files are read and hashed at once.
    int Hilos = 8;

private:
    void BuscarPersonas(const QStringList &archivos);
    void RevisarContenidos(QList<ImportRow> &filas, const QList<bool> &soloHuella) const;

    TDtmFerrox &FDtmFerrox;
    TArbolFerrox &FArbol;
    TNodoFerrox *FCargaMasiva;
    qint32 FEmpresa;
    KnownPersons *FPersonas;
    std::unique_ptr<SeenContents> FVistos; // the first accepted file of each content
};

} // namespace kferrox::tools
