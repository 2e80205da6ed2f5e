/*
 * Drives the notes window for the tests without a person at the screen. Each helper that reads or
 * writes notes goes through ConNotas, which queues an answer for the modal run, opens the window
 * and does the work inside that answer. The window closes when the answer returns.
 */
#include "tests/components/notas/NotasFixture.h"

namespace kferrox::test {

using namespace Qt::StringLiterals;

void NotasTest::ConNotas(const QString &usuario, const QString &forma,
                         const std::function<void(TFrmNotas &)> &mientras, const QString &campo,
                         const QString &tema)
{
    TFrmNotas notas(nullptr, FSesion.Ui);
    // Must be queued before PGenerarNotas opens the window. The references are good because that
    // call returns only after the answer has run.
    FSesion.Ui.AnswerModal([&](QObject *window) {
        EXPECT_EQ(window, &notas);
        mientras(notas);
        return Cerrar();
    });
    notas.PGenerarNotas(&FSesion.Conexion, usuario, forma, u"Pruebas de notas"_s, campo,
                        campo.isEmpty() ? QString() : u"Identificación"_s, tema);
}

int NotasTest::NuevaNota(const QString &usuario, const QString &forma, const QString &tema,
                         const QString &tipo, const std::function<void(TDataSet &)> &completar)
{
    int numero = 0;
    ConNotas(usuario, forma, [&](TFrmNotas &notas) {
        TDataSet &nota = notas.QryGnNotas();
        nota.Insert();
        nota.FieldByName(u"TEM_NOTA"_s).SetAsString(tema);
        nota.FieldByName(u"TIP_ALER"_s).SetAsString(tipo);
        if (completar)
            completar(nota);
        nota.Post();
        // Read after Post, while the window still exists.
        numero = notas.RmtNota();
    });
    return numero;
}

QStringList NotasTest::Temas(const QString &usuario, const QString &forma)
{
    QStringList temas;
    ConNotas(usuario, forma, [&](TFrmNotas &notas) {
        TDataSet &nota = notas.QryGnNotas();
        for (nota.First(); !nota.Eof(); nota.Next())
            temas << Texto(nota, u"TEM_NOTA"_s);
    });
    return temas;
}

QString NotasTest::FormaNueva()
{
    // The counter is shared by all fixtures, giving FrmPrueba1, FrmPrueba2 and so on.
    return u"FrmPrueba%1"_s.arg(++FFormas);
}

QString NotasTest::Texto(TDataSet &dataSet, const QString &campo)
{
    return dataSet.FieldByName(campo).AsString().trimmed();
}

} // namespace kferrox::test
