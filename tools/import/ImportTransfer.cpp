#include "tools/import/ImportTransfer.h"

#include "core/CommandLine.h"
#include "core/Console.h"
#include "core/Errors.h"
#include "importer/ArbolFerrox.h"
#include "importer/DFerrox.h"
#include "importer/TransferenciaAnexos.h"
#include "importer/VinculoAnexos.h"

#include <QHash>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace kferrox::tools {

void TransferAccepted(TDtmFerrox &dtm, const TNodoFerrox &cargaMasiva, const QString &url, qint32 empresa,
                      const QString &usuario, QList<ImportRow> &rows)
{
    QHash<QString, qsizetype> porArchivo;
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (rows.at(i).Estado == u"aceptado")
            porArchivo.insert(rows.at(i).Archivo, i);

    TTransferenciaAnexos transferencia(dtm);
    transferencia.SetURL(url);
    transferencia.SetEmpresa(empresa);
    transferencia.SetUsuario(usuario);
    transferencia.SetEsMasivo(true);
    for (const Variant &entrega : TVinculoAnexos::Entregas(cargaMasiva))
        transferencia.AdicionarAdjunto(entrega);

    QString ultimaLinea;
    int fallidosAntes = 0;
    QObject::connect(&transferencia, &TTransferenciaAnexos::LineaAgregada, [&](const QString &linea) {
        PrintLine(stderr, linea);
        ultimaLinea = linea;
    });
    QObject::connect(&transferencia, &TTransferenciaAnexos::Avance, [&](int hechos, int) {
        const QString archivo = transferencia.Anexo(hechos - 1).NmbFile;
        ImportRow &fila = rows[porArchivo.value(archivo)];
        if (transferencia.Fallidos() > fallidosAntes) {
            fila.Estado = u"fallido"_s;
            // The log line without its "[date time]:" prefix.
            fila.Motivo = u"Fallido: "_s + ultimaLinea.mid(ultimaLinea.indexOf(u"]:"_s) + 2);
        } else {
            // Right after a stored file the data module holds the GUID the store answered.
            fila.Estado = u"importado"_s;
            fila.Motivo.clear();
            fila.Guid = dtm.Identificador();
        }
        fallidosAntes = transferencia.Fallidos();
    });
    try {
        transferencia.TransferirMasivo();
    } catch (...) {
        cli::PrintError(u"kferrox-import"_s, MessageOf(std::current_exception()));
    }
    // An entry the run never reached (an error that ended it) is not imported.
    for (ImportRow &fila : rows)
        if (fila.Estado == u"aceptado") {
            fila.Estado = u"fallido"_s;
            fila.Motivo =
                u"Fallido: la transferencia terminó antes de llegar a este archivo; vea los mensajes."_s;
        }
}

} // namespace kferrox::tools
