// kferrox-import writes its records a batch at a time; the rows must be those the importer
// window's bulk transfer writes one file at a time. Two sets of employees in the same
// situations, one imported by the tool and one by the window's transfer, must end with the same
// rows, column by column (the employee, the GUID's value and the time of the write aside).

#include "importer/TransferenciaAnexos.h"
#include "tests/tools/import/ImportToolFixture.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

const QString kHoraSemilla = u"2024-01-15 08:00:00.000"_s;

class ImportBatchRows : public ImportTool {
protected:
    // One employee per situation, each with the files it gets.
    struct Situacion {
        const char *Nombre;
        QString Tabla;           // BI_EMPDO or NM_CONTR
        int Tipo;                // the document type of the files
        QVariant Fila;           // invalid: no row; else the row's ADJ_GUID (null: none)
        QList<QByteArray> Bytes; // the files, in name order
    };

    static QList<Situacion> Situaciones()
    {
        const QVariant sinGuid{QMetaType(QMetaType::QString)};
        return {
            {"no row yet", u"BI_EMPDO"_s, 3, {}, {Pdf("contrato nuevo")}},
            {"a row without its GUID", u"BI_EMPDO"_s, 2, sinGuid, {Pdf("hoja sin anexo")}},
            {"a row with its GUID",
             u"BI_EMPDO"_s,
             4,
             u"0b9e1d4c-5a7f-4e2b-8c3d-6f1a2b3c4d5e"_s,
             {Pdf("cedula")}},
            {"two files for one new row", u"BI_EMPDO"_s, 5, {}, {Pdf("primera"), Pdf("segunda")}},
            {"a contract without its GUID", u"NM_CONTR"_s, 3, sinGuid, {Pdf("contrato firmado")}},
        };
    }

    // A new employee in the situation, with a distinct GUID where the row has one.
    double Preparar(const Situacion &s, int juego)
    {
        const double empleado = FServidores->NuevoEmpleado(1);
        QVariant guid = s.Fila;
        if (guid.isValid() && !guid.isNull())
            guid = QString(guid.toString().left(35) + QString::number(juego));
        if (s.Tabla == u"BI_EMPDO" && s.Fila.isValid())
            FServidores->Ejecutar(u"INSERT INTO BI_EMPDO (COD_EMPR, COD_EMPL, COD_DOCU, NUM_DOCU, ACT_USUA, "
                                  u"ACT_HORA, ACT_ESTA, EST_DOCU, ADJ_GUID) VALUES (1, ?, ?, '0', 'OTRO', ?, "
                                  u"'A', 'V', ?)"_s,
                                  {empleado, s.Tipo, kHoraSemilla, guid});
        if (s.Tabla == u"NM_CONTR")
            FServidores->Ejecutar(u"INSERT INTO NM_CONTR (COD_EMPR, COD_EMPL, NUM_CONT, IND_ACTI, ADJ_GUID, "
                                  u"ACT_USUA, ACT_HORA, ACT_ESTA) VALUES (1, ?, 5, 'A', ?, 'OTRO', ?, 'A')"_s,
                                  {empleado, guid, kHoraSemilla});
        return empleado;
    }

    // Every column of the employee's row but the employee; the GUID as whether it holds exactly
    // the files, the time as whether it was written.
    QMap<QString, QString> Fila(const Situacion &s, double empleado, const QList<QByteArray> &bytes) const
    {
        QSqlQuery consulta(FServidores->Db());
        consulta.prepare(
            s.Tabla == u"BI_EMPDO"
                ? u"SELECT * FROM BI_EMPDO WHERE COD_EMPR = 1 AND COD_EMPL = ? AND COD_DOCU = ?"_s
                : u"SELECT * FROM NM_CONTR WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s);
        consulta.addBindValue(empleado);
        if (s.Tabla == u"BI_EMPDO")
            consulta.addBindValue(s.Tipo);
        QMap<QString, QString> fila;
        if (!consulta.exec() || !consulta.next()) {
            ADD_FAILURE() << "no row for " << s.Nombre;
            return fila;
        }
        const QSqlRecord registro = consulta.record();
        for (int i = 0; i < registro.count(); ++i) {
            const QString nombre = registro.fieldName(i).toUpper();
            const QVariant valor = registro.value(i);
            if (nombre == u"COD_EMPL")
                continue;
            if (nombre == u"ADJ_GUID") {
                QList<QByteArray> guardados = FServidores->ArchivosGuardados(1, valor.toString());
                QList<QByteArray> esperados = bytes;
                std::sort(guardados.begin(), guardados.end());
                std::sort(esperados.begin(), esperados.end());
                fila.insert(nombre, guardados == esperados ? u"holds the files"_s : u"does not"_s);
            } else if (nombre == u"ACT_HORA") {
                fila.insert(nombre, valor.toString() == kHoraSemilla ? u"not written"_s : u"written"_s);
            } else {
                fila.insert(nombre, valor.isNull() ? u"NULL"_s : valor.toString());
            }
        }
        EXPECT_FALSE(consulta.next()) << "two rows for " << s.Nombre;
        return fila;
    }
};

TEST_F(ImportBatchRows, TheToolWritesTheRowsTheWindowsTransferWrites)
{
    const QList<Situacion> situaciones = Situaciones();
    QList<double> porHerramienta;
    QList<double> porVentana;
    const QString carpetaEmpdo = FCarpeta.filePath(u"empdo"_s);
    const QString carpetaContratos = FCarpeta.filePath(u"contratos"_s);
    ASSERT_TRUE(QDir().mkpath(carpetaEmpdo) && QDir().mkpath(carpetaContratos));

    TTransferenciaAnexos ventana(*FSesion.Dtm);
    ventana.SetURL(FServidores->UrlDocStore());
    ventana.SetEmpresa(1);
    ventana.SetUsuario(u"ADMIN"_s); // the user the tool logs in as
    ventana.SetEsMasivo(true);
    for (const Situacion &s : situaciones) {
        const double herramienta = Preparar(s, 1);
        const double enVentana = Preparar(s, 2);
        porHerramienta.append(herramienta);
        porVentana.append(enVentana);
        for (qsizetype k = 0; k < s.Bytes.size(); ++k) {
            // Each set gets its own content, so neither is a duplicate of the other.
            const QString nombre = u"%1_%2_anexo%3.pdf"_s.arg(herramienta, 0, 'f', 0).arg(s.Tipo).arg(k);
            const QString carpeta = s.Tabla == u"BI_EMPDO" ? carpetaEmpdo : carpetaContratos;
            FAnexos = carpeta;
            Escribir(nombre, s.Bytes[k] + "1");
            const QString archivo = FCarpeta.filePath(u"ventana-%1-%2.pdf"_s.arg(enVentana).arg(k));
            QFile copia(archivo);
            ASSERT_TRUE(copia.open(QIODevice::WriteOnly));
            copia.write(s.Bytes[k] + "2");
            copia.close();
            ventana.AdicionarAdjunto(Variant::Array({s.Tabla, 1, enVentana, u"PRUEBAS"_s, u"Pruebas"_s, u""_s,
                                                     s.Tipo, archivo, u"COD_EMPL"_s, Variant()}));
        }
    }

    ventana.Transferir();
    for (const auto &[programa, carpeta] :
         {std::pair{u"BIEMPDO"_s, carpetaEmpdo}, std::pair{u"NMCONTR"_s, carpetaContratos}}) {
        const Salida salida =
            Ejecutar(Conexion() + QStringList{u"--programa"_s, programa, u"--docstore"_s,
                                              FServidores->UrlDocStore(), u"--json"_s, carpeta});
        EXPECT_EQ(salida.Codigo, 0) << salida.Errores.toStdString();
    }

    for (qsizetype i = 0; i < situaciones.size(); ++i) {
        const Situacion &s = situaciones[i];
        SCOPED_TRACE(s.Nombre);
        QList<QByteArray> deHerramienta, deVentana;
        for (const QByteArray &bytes : s.Bytes) {
            deHerramienta.append(bytes + "1");
            deVentana.append(bytes + "2");
        }
        const QMap<QString, QString> herramienta = Fila(s, porHerramienta[i], deHerramienta);
        const QMap<QString, QString> enVentana = Fila(s, porVentana[i], deVentana);
        EXPECT_EQ(herramienta, enVentana);
        EXPECT_FALSE(herramienta.isEmpty());
    }
}

} // namespace
