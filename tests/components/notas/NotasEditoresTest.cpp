// The notes window used as a person uses it: keys typed into its editors, clicks on its
// navigators and buttons, the window closed by Escape or "Cerrar".
#include "components/notas/NotaNavegador.h"
#include "components/notas/UNotas.h"
#include "core/Errors.h"
#include "tests/components/notas/NotasFixture.h"
#include "tests/framework/Screenshot.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// Collects what reaches the application's error display while it lives.
class ErroresVistos {
public:
    ErroresVistos()
    {
        SetApplicationErrorHandler([this](std::exception_ptr e) { FMensajes << MessageOf(e); });
    }
    ~ErroresVistos() { SetApplicationErrorHandler(nullptr); }
    QStringList FMensajes;
};

void Pulsar(TNotaNavegador &navegador, TNotaNavegador::TBoton boton)
{
    QToolButton *b = navegador.Boton(boton);
    ASSERT_TRUE(b && b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
}

QLineEdit *Editor(TFrmNotas &notas, const QString &nombre)
{
    auto *editor = notas.findChild<QLineEdit *>(nombre);
    EXPECT_NE(editor, nullptr) << nombre.toStdString();
    return editor;
}

TEST_F(NotasTest, TypedWordsKeepTheirSpacesAndANewNoteTakesOnlyItsOwnFiles)
{
    const QString forma = FormaNueva();
    const int previa = NuevaNota(u"ADMIN"_s, forma, u"Con un archivo"_s);
    FServidores->Ejecutar(
        u"INSERT INTO GN_NFILE (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, "
        "DES_FILE) VALUES ('ADMIN', '2024-03-05 14:07:09.000', 'A', ?, ?, '/tmp/previo.pdf', "
        "'de la nota previa')"_s,
        {forma, previa});
    const QString archivo = FServidores->CrearArchivo(u"acta de entrega.txt"_s, 10);
    FSesion.Ui.AnswerOpen(QStringList{archivo});
    ErroresVistos errores;
    int nueva = 0;
    ConNotas(u"ADMIN"_s, forma, [&](TFrmNotas &notas) {
        notas.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&notas));
        ASSERT_EQ(notas.QryGnNfile().RecordCount(), 1);

        Pulsar(notas.Navegador(), TNotaNavegador::nbInsert);
        // The new note lists no file of the note shown before it.
        EXPECT_EQ(notas.QryGnNfile().RecordCount(), 0);
        QTest::keyClicks(Editor(notas, u"DBEdtTema"_s), u"Dos palabras"_s);
        QTest::keyClicks(Editor(notas, u"DBEdtNota1"_s), u"Revisar el acta firmada "_s);
        EXPECT_EQ(Editor(notas, u"DBEdtTema"_s)->text(), u"Dos palabras"_s);
        EXPECT_EQ(Texto(notas.QryGnNotas(), u"TEM_NOTA"_s), u"Dos palabras"_s);
        Screenshot(notas, u"notas-escribiendo.png"_s);

        // A file waits until its note is saved.
        auto *paginas = notas.findChild<QTabWidget *>(u"PgCntrlNotas"_s);
        paginas->setCurrentWidget(notas.findChild<QWidget *>(u"TbShtArchivos"_s));
        Pulsar(notas.NavegadorArchivos(), TNotaNavegador::nbInsert);
        EXPECT_EQ(errores.FMensajes, QStringList{u"Guarde la nota antes de agregarle archivos."_s});
        EXPECT_EQ(notas.QryGnNfile().State(), TDataSetState::dsBrowse);

        Pulsar(notas.Navegador(), TNotaNavegador::nbPost);
        nueva = notas.RmtNota();
        EXPECT_EQ(notas.QryGnNfile().RecordCount(), 0);
        Pulsar(notas.NavegadorArchivos(), TNotaNavegador::nbInsert);
        QTest::mouseClick(notas.findChild<QToolButton *>(u"BtnRuta"_s), Qt::LeftButton);
        Pulsar(notas.NavegadorArchivos(), TNotaNavegador::nbPost);
        EXPECT_EQ(notas.QryGnNfile().RecordCount(), 1);
        notas.hide();
    });
    EXPECT_EQ(errores.FMensajes.size(), 1) << errores.FMensajes.join(u'|').toStdString();
    ASSERT_EQ(nueva, previa + 1);
    EXPECT_EQ(FServidores
                  ->Valor(u"SELECT TRIM(TEM_NOTA) || '|' || TRIM(DES_NOT1) FROM GN_NOTAS WHERE FOR_NOTA = ? "
                          "AND RMT_NOTA = ?"_s,
                          {forma, nueva})
                  .toString(),
              u"Dos palabras|Revisar el acta firmada"_s);
    const auto archivos = [&](int numero) {
        return FServidores
            ->Valor(
                u"SELECT GROUP_CONCAT(TRIM(RUT_FILE)) FROM GN_NFILE WHERE FOR_NOTA = ? AND RMT_NOTA = ?"_s,
                {forma, numero})
            .toString();
    };
    EXPECT_EQ(archivos(previa), u"/tmp/previo.pdf"_s);
    EXPECT_EQ(archivos(nueva), archivo);
}

TEST_F(NotasTest, ClosingTheWindowAbandonsANoteNotSaved)
{
    const struct {
        const char *Nombre;
        bool Nueva;      // a new note, else an edit of the saved one
        bool Alerta;     // "Alertas" ticked and no date: the note would not pass its checks
        bool PorTeclado; // Escape, else the "Cerrar" button
    } casos[] = {
        {"new note, Escape", true, false, true},
        {"edit, Cerrar", false, false, false},
        {"new alert without date, Cerrar", true, true, false},
        {"edit to an alert without date, Escape", false, true, true},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        const QString forma = FormaNueva();
        NuevaNota(u"ADMIN"_s, forma, u"Original"_s);
        const qsizetype vistos = FSesion.Ui.History().size();
        ErroresVistos errores;
        ConNotas(u"ADMIN"_s, forma, [&](TFrmNotas &notas) {
            notas.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&notas));
            if (caso.Nueva)
                Pulsar(notas.Navegador(), TNotaNavegador::nbInsert);
            QLineEdit *tema = Editor(notas, u"DBEdtTema"_s);
            tema->selectAll();
            QTest::keyClicks(tema, u"Borrador"_s);
            if (caso.Alerta) {
                // On the box itself: the row is wider than the box and its caption.
                auto *alerta = notas.findChild<QCheckBox *>(u"DBChckBxAlerta"_s);
                QTest::mouseClick(alerta, Qt::LeftButton, {}, QPoint(8, alerta->height() / 2));
                EXPECT_EQ(Texto(notas.QryGnNotas(), u"ALE_NOTA"_s), u"S"_s);
            }
            ASSERT_NE(notas.QryGnNotas().State(), TDataSetState::dsBrowse);
            if (caso.PorTeclado)
                QTest::keyClick(tema, Qt::Key_Escape);
            else
                QTest::mouseClick(notas.findChild<QPushButton *>(u"BitBtnCerrar"_s), Qt::LeftButton);
            EXPECT_FALSE(notas.isVisible());
        });
        EXPECT_TRUE(errores.FMensajes.isEmpty()) << errores.FMensajes.join(u'|').toStdString();
        for (qsizetype i = vistos; i < FSesion.Ui.History().size(); ++i)
            EXPECT_EQ(FSesion.Ui.History()[i].Kind, u"ShowModal"_s)
                << FSesion.Ui.History()[i].Text.toStdString();
        EXPECT_EQ(
            FServidores
                ->Valor(u"SELECT GROUP_CONCAT(TRIM(TEM_NOTA) || ALE_NOTA) FROM GN_NOTAS WHERE FOR_NOTA = ?"_s,
                        {forma})
                .toString(),
            u"OriginalN"_s);
    }
}

} // namespace
