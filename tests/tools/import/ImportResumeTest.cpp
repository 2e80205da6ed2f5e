// kferrox-import killed at random moments of a run and run again until it ends: every file is
// stored once, every row holds its GUID, and the stored bytes are the file's.

#include "tests/tools/import/ImportToolFixture.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

class ImportResume : public ImportTool {};

TEST_F(ImportResume, KilledAtRandomMomentsItResumesUntilEveryFileIsStoredOnceAndRecorded)
{
    struct Archivo {
        qint64 Empleado;
        int Tipo;
        QByteArray Bytes;
    };
    // 100 employees with three files each; half of them have two files of one document type,
    // which share the row's attachment.
    QList<Archivo> archivos;
    QRandomGenerator contenido(20240305);
    for (int e = 0; e < 100; ++e) {
        const qint64 empleado = qint64(FServidores->NuevoEmpleado(1));
        const int tipos[] = {2, 3, e % 2 == 0 ? 3 : 12};
        for (int k = 0; k < 3; ++k) {
            QByteArray cuerpo(1024 + int(contenido.bounded(6 * 1024)), Qt::Uninitialized);
            for (char &byte : cuerpo)
                byte = char(contenido.bounded(256));
            const QByteArray bytes = Pdf(cuerpo);
            Escribir(u"%1_%2_anexo%3.pdf"_s.arg(empleado).arg(tipos[k]).arg(k), bytes);
            archivos.append({empleado, tipos[k], bytes});
        }
    }
    ASSERT_EQ(archivos.size(), 300);

    const QString informe = FCarpeta.filePath(u"final.csv"_s);
    const QStringList orden =
        Conexion() + QStringList{u"--programa"_s, u"BIEMPDO"_s, u"--docstore"_s, FServidores->UrlDocStore(),
                                 u"--jobs"_s,     u"8"_s,       u"--report"_s,   informe,
                                 u"--json"_s,     FAnexos};
    const quint32 semilla = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(semilla));
    QRandomGenerator momentos(semilla);

    // Kills first: most while files are in flight, a random number of files after the transfer
    // began, then a few at any moment (the review, the login); then runs to the end. The kills by
    // files go first: a fast run would finish the whole batch before a kill by time lands.
    int interrumpidas = 0;
    Salida salida;
    for (int intento = 0; intento < 40; ++intento) {
        const bool matar = intento < 12;
        salida = intento < 9 ? Ejecutar(orden, 20000, 1 + int(momentos.bounded(20)))
                 : matar     ? Ejecutar(orden, 100 + int(momentos.bounded(1500)))
                             : Ejecutar(orden);
        if (salida.Matado) {
            ++interrumpidas;
            continue;
        }
        if (salida.Codigo == 0)
            break;
        ADD_FAILURE() << "run " << intento << " ended with " << salida.Codigo << ":\n"
                      << salida.Errores.toStdString();
        break;
    }
    ASSERT_EQ(salida.Codigo, 0) << salida.Errores.toStdString();
    EXPECT_GE(interrumpidas, 3) << "too few kills hit a running import to test anything";

    QJsonParseError error;
    const QJsonObject totales = QJsonDocument::fromJson(salida.Estandar.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << salida.Estandar.toStdString();
    EXPECT_EQ(totales.value(u"files"_s).toInt(), 300);
    EXPECT_EQ(totales.value(u"imported"_s).toInt() + totales.value(u"duplicates"_s).toInt(), 300);
    EXPECT_EQ(totales.value(u"failed"_s).toInt(), 0);
    EXPECT_EQ(totales.value(u"rejected"_s).toInt(), 0);

    // Each employee's document type has one row, whose GUID holds exactly its files' bytes, and no
    // file is kept anywhere else in the store.
    const QString almacen = FServidores->Carpeta() + u"/docstore"_s;
    QMap<QPair<qint64, int>, QList<QByteArray>> porRegistro;
    for (const Archivo &archivo : archivos)
        porRegistro[{archivo.Empleado, archivo.Tipo}].append(archivo.Bytes);
    for (auto it = porRegistro.cbegin(); it != porRegistro.cend(); ++it) {
        SCOPED_TRACE(u"%1 tipo %2"_s.arg(it.key().first).arg(it.key().second).toStdString());
        const QVariantList clave{it.key().first, it.key().second};
        EXPECT_EQ(
            FServidores
                ->Valor(
                    u"SELECT COUNT(*) FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = ?"_s,
                    clave)
                .toInt(),
            1);
        const QString guid =
            FServidores
                ->Valor(
                    u"SELECT ADJ_GUID FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = ?"_s,
                    clave)
                .toString();
        ASSERT_FALSE(guid.isEmpty());
        QList<QByteArray> guardados = FServidores->ArchivosGuardados(1, guid);
        QList<QByteArray> esperados = it.value();
        std::sort(guardados.begin(), guardados.end());
        std::sort(esperados.begin(), esperados.end());
        EXPECT_TRUE(guardados == esperados) << guardados.size() << " files under " << guid.toStdString();
        for (const QByteArray &bytes : it.value())
            EXPECT_EQ(
                CopiasEnAlmacen(almacen, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
                1);
    }
}

} // namespace
