#pragma once
// What was decided about each file of a load, and the CSV report of it that kferrox-import
// writes and the importer window saves from its lists of refused files: one row per file,
// columns "archivo,estado,motivo,empleado,tipo,sha256,guid".

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class QSaveFile;

namespace kferrox {

// One file's outcome. estado is "aceptado", "duplicado" or "rechazado" once reviewed; a
// transfer turns it into "importado" or "fallido".
struct TFilaAnexo {
    QString Archivo;
    QString Estado;
    QString Motivo;
    std::optional<qint64> Empleado;
    std::optional<qint32> Tipo;
    QString Sha256;
    QString Guid;
    bool Escribiendose = false; // refused because it was still being written
};

// The CSV text with its header, fields quoted where they need it (RFC 4180), lines ended by
// CR LF.
QString InformeCsv(const QList<TFilaAnexo> &filas);
// Writes it in UTF-8, replacing the file only once all of it is written; raises EInOutError
// with the reason.
void EscribirInforme(const QString &archivo, const QList<TFilaAnexo> &filas);

// The same report written as the rows come, so a run of any size holds none of them: written
// aside and put in place by Confirmar, so an earlier report is never left half overwritten.
class TEscritorInforme {
public:
    // Raises EInOutError with the reason.
    explicit TEscritorInforme(const QString &archivo);
    ~TEscritorInforme();
    void Agregar(const QList<TFilaAnexo> &filas);
    void Confirmar();

private:
    [[noreturn]] void Fallar();
    std::unique_ptr<QSaveFile> FArchivo;
};

} // namespace kferrox
