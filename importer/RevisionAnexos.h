#pragma once
// The checks every file goes through when it is linked to a document type or a bulk load,
// shared by the importer window (its menu and file drops) and kferrox-import's review: the
// link itself (the bulk file-name rule, the company's size limit and extensions, that the
// person exists), then a file already linked to the entry, the document type, the content
// against the extension (an empty file too), files still being written, the same content twice
// and, when the store's address is given, content the record's attachment already holds. Each
// refusal carries its reason in a clerk's words and turns the file's node red.

#include "importer/InformeAnexos.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kferrox {

class TArbolFerrox;
class TDtmFerrox;
class TNodoFerrox;

// The reason of a file whose content the record's attachment already holds in the store.
QString MotivoYaEnAlmacen(const QString &guid);

// How a review asks the document store what each record's attachment holds.
struct TConsultaAlmacen {
    QString Url;
    // The company's ticket for the store ("" none); unset, the data module's own (TiqueteAlmacen).
    std::function<QString(qint32 empresa)> Ticket;
    // Told of an accepted file whose record's attachment `guid` could not be listed (`codigo` the
    // store's outcome, -1 when it did not answer; `error` why). Unset, such a file stays accepted
    // and a store that does not answer is asked no more.
    std::function<void(TFilaAnexo &fila, const QString &guid, int codigo, const QString &error)> SinRespuesta;
};

// Turns into duplicates the accepted rows whose content the record's attachment already holds
// (`nodos` are the rows' file nodes). Only reads: nothing is stored, recorded or removed.
void MarcarYaEnAlmacen(TDtmFerrox &dtmFerrox, const TConsultaAlmacen &consulta, QList<TFilaAnexo> &filas,
                       const QList<TNodoFerrox *> &nodos);

// Asks the store at `url` again, just before a hand-over, about the accepted files under the
// person or bulk load `entrega`: content stored since they were linked (by kferrox-import, or an
// earlier transfer) turns them red as duplicates. Returns their rows.
QList<TFilaAnexo> RevisarEnAlmacen(TDtmFerrox &dtmFerrox, TArbolFerrox &arbol, TNodoFerrox &entrega,
                                   const QString &url);

class TRevisionAnexos {
public:
    // The files are linked under `entrada` (a document type or a bulk load) of `arbol`.
    TRevisionAnexos(TDtmFerrox &dtmFerrox, TArbolFerrox &arbol, TNodoFerrox *entrada, qint32 empresa);

    // One row per file, in the order given, each file linked as the last child of the entry
    // (accepted, or rejected with the row's reason). `avance` is told after each file. Called
    // again, it goes on with the next files: a content seen before is a duplicate.
    QList<TFilaAnexo>
    Revisar(const QStringList &archivos,
            const std::function<void(int hechos, int total, const TFilaAnexo &)> &avance = {});

    // A file modified less than this long ago may still be being written.
    static constexpr qint64 kReposoMs = 1000;
    std::function<QDateTime()> Reloj = [] { return QDateTime::currentDateTimeUtc(); };
    // How many files are read and hashed at once.
    int Hilos = 8;
    // Whether a bulk-load file's person exists; unset, the data module asks the server.
    std::function<bool(qint32 pCodEmpr, qint32 pCodEmpl, const QString &pTypEmpl)> ExistePersona;
    // The first file seen with the content (raw SHA-256), or none, in which case `archivo` becomes
    // it. Unset, the contents are kept in memory for the life of the review.
    std::function<std::optional<QString>(const QByteArray &sha256, const QString &archivo)> VistoAntes;
    // The document store to ask what each record's attachment holds; unset, it is not asked.
    std::optional<QString> URLAlmacen;

private:
    void RevisarContenidos(QList<TFilaAnexo> &filas, const QList<bool> &soloHuella) const;
    std::optional<QString> Visto(const QByteArray &sha256, const QString &archivo);

    TDtmFerrox &FDtmFerrox;
    TArbolFerrox &FArbol;
    TNodoFerrox *FEntrada;
    qint32 FEmpresa;
    QHash<QByteArray, QString> FVistos; // when VistoAntes is unset
};

} // namespace kferrox
