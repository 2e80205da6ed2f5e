#pragma once
// The check of every file of a bulk load before anything is stored: the importer window's own
// checks at linking (importer/RevisionAnexos.h: the bulk file-name rule, the company's size
// limit and extensions, that the person exists, the document type, the real type by content,
// files still being written and duplicates by content within the batch), with the persons
// looked up a batch at a time and the contents seen kept on disk.

#include "importer/InformeAnexos.h"
#include "importer/RevisionAnexos.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kferrox {
class TArbolFerrox;
class TDtmFerrox;
class TNodoFerrox;
} // namespace kferrox

namespace kferrox::tools {

class KnownPersons;
class SeenContents;

// One file's outcome: estado is "aceptado", "duplicado" or "rechazado" here.
using ImportRow = TFilaAnexo;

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
    static constexpr qint64 kReposoMs = TRevisionAnexos::kReposoMs;
    std::function<QDateTime()> Reloj = [] { return QDateTime::currentDateTimeUtc(); };
    // How many files are read and hashed at once.
    int Hilos = 8;

private:
    void BuscarPersonas(const QStringList &archivos);

    TDtmFerrox &FDtmFerrox;
    TNodoFerrox *FCargaMasiva;
    qint32 FEmpresa;
    KnownPersons *FPersonas;
    std::unique_ptr<SeenContents> FVistos; // the first accepted file of each content
    TRevisionAnexos FRevision;
};

} // namespace kferrox::tools
