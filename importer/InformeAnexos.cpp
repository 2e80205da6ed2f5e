#include "importer/InformeAnexos.h"

#include "core/Errors.h"

#include <QSaveFile>
#include <QStringList>

namespace kferrox {

using namespace Qt::StringLiterals;

namespace {

const QString kCabecera = u"archivo,estado,motivo,empleado,tipo,sha256,guid\r\n"_s;

QString Campo(const QString &texto)
{
    if (!texto.contains(u',') && !texto.contains(u'"') && !texto.contains(u'\n') && !texto.contains(u'\r'))
        return texto;
    return u"\""_s + QString(texto).replace(u"\""_s, u"\"\""_s) + u"\""_s;
}

QString LineasCsv(const QList<TFilaAnexo> &filas)
{
    QString csv;
    for (const TFilaAnexo &fila : filas) {
        const QStringList campos{fila.Archivo,
                                 fila.Estado,
                                 fila.Motivo,
                                 fila.Empleado ? QString::number(*fila.Empleado) : QString(),
                                 fila.Tipo ? QString::number(*fila.Tipo) : QString(),
                                 fila.Sha256,
                                 fila.Guid};
        QStringList escritos;
        for (const QString &campo : campos)
            escritos.append(Campo(campo));
        csv += escritos.join(u',') + u"\r\n"_s;
    }
    return csv;
}

} // namespace

QString InformeCsv(const QList<TFilaAnexo> &filas)
{
    return kCabecera + LineasCsv(filas);
}

void EscribirInforme(const QString &archivo, const QList<TFilaAnexo> &filas)
{
    TEscritorInforme informe(archivo);
    informe.Agregar(filas);
    informe.Confirmar();
}

TEscritorInforme::TEscritorInforme(const QString &archivo) : FArchivo(std::make_unique<QSaveFile>(archivo))
{
    if (!FArchivo->open(QIODevice::WriteOnly) || FArchivo->write(kCabecera.toUtf8()) < 0)
        Fallar();
}

TEscritorInforme::~TEscritorInforme() = default;

void TEscritorInforme::Agregar(const QList<TFilaAnexo> &filas)
{
    if (FArchivo->write(LineasCsv(filas).toUtf8()) < 0)
        Fallar();
}

void TEscritorInforme::Confirmar()
{
    if (!FArchivo->commit())
        Fallar();
}

void TEscritorInforme::Fallar()
{
    throw EInOutError(
        u"No se pudo escribir el informe %1: %2"_s.arg(FArchivo->fileName(), FArchivo->errorString()));
}

} // namespace kferrox
