/*
 * Turns a dataset into a file in two stages: the content is first built whole in memory, then
 * EscribirArchivo puts it on disk in one go. GuardarTexto gets its lines from LineasTexto, which
 * filters fields with CampoExportable and cleans values with ValorTexto; GuardarXML writes the
 * dataset's own packet as UTF-8.
 */
#include "framework/comandos/ExportarDatos.h"

#include "core/Errors.h"
#include "data/dataset/TClientDataSet.h"
#include "data/dataset/TField.h"

#include <QSaveFile>
#include <QStringEncoder>

namespace kferrox {

using namespace Qt::StringLiterals;

bool TExportarDatos::CampoExportable(const TField &pCampo, bool pBoAuditor)
{
    if (pCampo.Calculated())
        return false;
    if (pBoAuditor)
        return true;
    static const QStringList auditoria{u"ACT_USUA"_s, u"ACT_HORA"_s, u"ACT_ESTA"_s};
    return !auditoria.contains(pCampo.FieldName(), Qt::CaseInsensitive);
}

QString TExportarDatos::ValorTexto(const QString &pStValor)
{
    // A tab or a line break inside a value would shift the columns or split the record.
    QString valor = pStValor;
    // The pair goes first so that a CR LF becomes one space; replaced one character at a time it
    // would leave two.
    valor.replace(u"\r\n"_s, u" "_s);
    for (const QChar separador : {u'\t', u'\r', u'\n'})
        valor.replace(separador, u' ');
    return valor;
}

void TExportarDatos::LineasTexto(TDataSet &pDataset, bool pBoAuditor, QStringList &pLineas)
{
    // The fields are chosen once, before the walk, so every line has the same columns in the same
    // order.
    QList<const TField *> campos;
    for (int i = 0; i < pDataset.FieldCount(); ++i)
        if (CampoExportable(pDataset.Fields(i), pBoAuditor))
            campos.append(&pDataset.Fields(i));
    pDataset.DisableControls();
    const auto marca = pDataset.GetBookmark();
    // The destructor runs on normal exit and on an exception alike, so the position is restored
    // and the DisableControls call is matched either way. The bookmark is checked first because it
    // may no longer be valid after the walk.
    struct Restaurar {
        TDataSet &ds;
        decltype(marca) m;
        ~Restaurar()
        {
            if (ds.BookmarkValid(m))
                ds.GotoBookmark(m);
            ds.EnableControls();
        }
    } restaurar{pDataset, marca};
    for (pDataset.First(); !pDataset.Eof(); pDataset.Next()) {
        QStringList valores;
        for (const TField *campo : std::as_const(campos))
            valores.append(ValorTexto(campo->AsString()));
        pLineas.append(valores.join(u'\t'));
    }
}

void TExportarDatos::EscribirArchivo(const QString &pStArchivo, const QByteArray &pBytes)
{
    QSaveFile archivo(pStArchivo);
    // The conditions run in order and stop at the first failure. Without a successful commit
    // QSaveFile discards its temporary file and the target stays as it was.
    if (!archivo.open(QIODevice::WriteOnly) || archivo.write(pBytes) != pBytes.size() || !archivo.commit())
        throw EInOutError(
            u"No se pudo escribir el archivo %1: %2\rElija una carpeta en la que pueda escribir."_s.arg(
                pStArchivo, archivo.errorString()));
}

void TExportarDatos::GuardarTexto(TDataSet &pDataset, bool pBoAuditor, const QString &pStArchivo)
{
    QStringList lineas;
    // The error is held back until the gathered lines are on disk, then rethrown, so the caller
    // still learns that the export is incomplete. If the writing fails too, EInOutError leaves
    // first and the held error is not raised.
    std::exception_ptr error;
    try {
        LineasTexto(pDataset, pBoAuditor, lineas);
    } catch (...) {
        error = std::current_exception();
    }
    // What was gathered is written even when the walk stopped on an error.
    QString texto;
    for (const QString &linea : std::as_const(lineas))
        texto += linea + u"\r\n"_s;
    QStringEncoder codificador(QStringEncoder::System);
    EscribirArchivo(pStArchivo, codificador.encode(texto));
    if (error)
        std::rethrow_exception(error);
}

void TExportarDatos::GuardarXML(const TClientDataSet &pDataset, const QString &pStArchivo)
{
    EscribirArchivo(pStArchivo, pDataset.XMLData().toUtf8());
}

} // namespace kferrox
