/*
 * Checks the notes window and the button that opens it: who sees which notes, numbering,
 * validation, deletion, attached files, printing and viewing a note by number. Most tests take a
 * new form name, save notes through the fixture and then look at the window, at the rows in the
 * database or at the history of the scripted UI. Answers to dialogs are queued before the action
 * that asks for them and are used up in order. The database is shared, so the form name is what
 * keeps one test's notes apart from another's.
 */
#include "components/notas/KNotas.h"
#include "components/notas/NotaNavegador.h"
#include "components/notas/UNotas.h"
#include "tests/components/notas/NotasFixture.h"
#include "tests/framework/Screenshot.h"

#include <QApplication>
#include <QDialog>
#include <QStackedWidget>
#include <QStringList>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

TEST_F(NotasTest, GeneralNotesReachEveryUserAndUserNotesOnlyTheirAuthor)
{
    const QString forma = FormaNueva();
    NuevaNota(u"ADMIN"_s, forma, u"Para todos"_s, u"G"_s);
    NuevaNota(u"ADMIN"_s, forma, u"Solo mía"_s, u"U"_s);
    NuevaNota(u"MGOMEZ"_s, forma, u"De María"_s, u"U"_s);
    // A general note, but of another form: it must be missing from all three lists below.
    NuevaNota(u"ADMIN"_s, FormaNueva(), u"Otra ventana"_s, u"G"_s);

    EXPECT_EQ(Temas(u"ADMIN"_s, forma), QStringList({u"Para todos"_s, u"Solo mía"_s}));
    EXPECT_EQ(Temas(u"MGOMEZ"_s, forma), QStringList({u"Para todos"_s, u"De María"_s}));
    // JRUIZ wrote nothing, so only the note of type G is left.
    EXPECT_EQ(Temas(u"JRUIZ"_s, forma), QStringList({u"Para todos"_s}));
}

TEST_F(NotasTest, NumbersCountOverEveryUserOfTheForm)
{
    // Numbers run per form and not per user: three authors get 1, 2 and 3, and a different form
    // starts again at 1.
    const QString forma = FormaNueva();
    EXPECT_EQ(NuevaNota(u"ADMIN"_s, forma, u"Primera"_s), 1);
    EXPECT_EQ(NuevaNota(u"MGOMEZ"_s, forma, u"Segunda"_s), 2);
    EXPECT_EQ(NuevaNota(u"JRUIZ"_s, forma, u"Tercera"_s, u"G"_s), 3);
    EXPECT_EQ(NuevaNota(u"ADMIN"_s, FormaNueva(), u"Primera de otra"_s), 1);
    EXPECT_EQ(FServidores->Valor(u"SELECT COUNT(*) FROM GN_NOTAS WHERE FOR_NOTA = ?"_s, {forma}).toInt(), 3);
}

TEST_F(NotasTest, ANewNoteCarriesItsDefaultsAndAudit)
{
    const QString forma = FormaNueva();
    const int numero = NuevaNota(u"MGOMEZ"_s, forma, u"Valores iniciales"_s);
    ASSERT_EQ(numero, 1);
    // In SQL, joining a NULL makes the whole text NULL, so CAM_NOTA goes through COALESCE. It is
    // null because the note belongs to the window and not to a field. The row then reads N, S, U,
    // three times the author, and A for a new record.
    const QString fila = FServidores
                             ->Valor(u"SELECT ALE_NOTA || MOS_NOTA || TIP_ALER || '|' || USU_NOTA || '|' || "
                                     "USU_ALTE || '|' || ACT_USUA || '|' || ACT_ESTA || '|' || "
                                     "COALESCE(CAM_NOTA, 'nulo') FROM GN_NOTAS WHERE FOR_NOTA = ?"_s,
                                     {forma})
                             .toString();
    EXPECT_EQ(fila, u"NSU|MGOMEZ|MGOMEZ|MGOMEZ|A|nulo"_s);
}

TEST_F(NotasTest, ExistenNotasSetsThePictureOfTheButton)
{
    const QString forma = FormaNueva();
    TKNotas boton(nullptr, FSesion.Ui);
    boton.SetServidor(&FSesion.Conexion);
    boton.SetUsuario(u"JRUIZ"_s);
    boton.SetForma(forma);
    // ExistenNotas also sets the picture as it answers, so Glyph is read after the call.
    EXPECT_FALSE(boton.ExistenNotas());
    EXPECT_EQ(boton.Glyph(), u"NOTAS"_s);
    Screenshot(boton, u"knotas-NOTAS.png"_s);

    // A note of type U by ADMIN does not exist for JRUIZ, so the answer stays false until the
    // general one is saved.
    NuevaNota(u"ADMIN"_s, forma, u"Nota de otro usuario"_s, u"U"_s);
    EXPECT_FALSE(boton.ExistenNotas());
    NuevaNota(u"ADMIN"_s, forma, u"Nota general"_s, u"G"_s);
    EXPECT_TRUE(boton.ExistenNotas());
    EXPECT_EQ(boton.Glyph(), u"NOTASB"_s);
    Screenshot(boton, u"knotas-NOTASB.png"_s);
}

TEST_F(NotasTest, AClickOpensTheWindowLevelNotesOnThePages)
{
    const QString forma = FormaNueva();
    NuevaNota(u"ADMIN"_s, forma, u"Aviso"_s, u"G"_s);
    TKNotas boton(nullptr, FSesion.Ui);
    boton.SetServidor(&FSesion.Conexion);
    boton.SetUsuario(u"MGOMEZ"_s);
    boton.SetForma(forma);
    boton.SetTituloForma(u"Importación de Anexos"_s);
    // Shows that the answer ran at all; if no window opened, the expectations inside it would be
    // skipped without a failure.
    bool abierta = false;
    FSesion.Ui.AnswerModal([&](QObject *window) {
        auto *notas = qobject_cast<TFrmNotas *>(window);
        EXPECT_NE(notas, nullptr);
        // ASSERT cannot be used in a lambda that returns a value, so the null case leaves by hand
        // before the pointer is used.
        if (!notas)
            return Cerrar();
        abierta = true;
        EXPECT_EQ(notas->windowTitle(), u"Importación de Anexos"_s);
        EXPECT_EQ(notas->QryGnNotas().RecordCount(), 1);
        auto *contenido = notas->findChild<QStackedWidget *>(u"PnlContenido"_s);
        auto *paginas = notas->findChild<QTabWidget *>(u"PgCntrlNotas"_s);
        EXPECT_EQ(contenido->currentWidget(), paginas);
        EXPECT_EQ(paginas->currentWidget()->objectName(), u"TbShtNotas"_s);
        // The window starts on the pages; this puts the grid in their place inside the same
        // stacked widget.
        notas->SpdBttnGridClick();
        EXPECT_EQ(contenido->currentWidget()->objectName(), u"DBGrdNotas"_s);
        return Cerrar();
    });
    boton.Click();
    EXPECT_TRUE(abierta);
    // The picture is right after the click without the test calling ExistenNotas.
    EXPECT_EQ(boton.Glyph(), u"NOTASB"_s);
}

TEST_F(NotasTest, AnAlertWithoutDateIsRefusedFirstAndStaysInEdit)
{
    // Preparar spoils a note that already has a subject; Mensaje is the complete text of the
    // refusal.
    struct Caso {
        const char *Nombre;
        std::function<void(TDataSet &)> Preparar;
        QString Mensaje;
    };
    // The first case breaks all three rules at once and gets the message about the date, so that
    // rule is tested first. With a date, the second gets the one about the priority. The third is
    // no alert, and its subject of three blanks counts as empty.
    const Caso casos[] = {
        {"no date, no priority, no subject",
         [](TDataSet &n) {
             // Set before the priority is cleared, because turning the alert on fills in a
             // priority of 1.
             n.FieldByName(u"ALE_NOTA"_s).SetAsString(u"S"_s);
             n.FieldByName(u"PRI_ALER"_s).Clear();
             n.FieldByName(u"TEM_NOTA"_s).Clear();
         },
         u"No Existe Fecha de Control Para Cumplimiento de Alerta!!"_s},
        {"no priority",
         [](TDataSet &n) {
             // As above, the alert goes first; otherwise it would put back the priority cleared
             // two lines below.
             n.FieldByName(u"ALE_NOTA"_s).SetAsString(u"S"_s);
             n.FieldByName(u"FEC_ALER"_s).SetAsDateTime(Ahora());
             n.FieldByName(u"PRI_ALER"_s).Clear();
         },
         u"No Existe Prioridad de Alerta!!"_s},
        {"no subject", [](TDataSet &n) { n.FieldByName(u"TEM_NOTA"_s).SetAsString(u"   "_s); },
         u"No Existe Tema/Objeto de NOTA/ALERTA!!!"_s},
    };
    const QString forma = FormaNueva();
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        ConNotas(u"ADMIN"_s, forma, [&](TFrmNotas &notas) {
            TDataSet &nota = notas.QryGnNotas();
            nota.Insert();
            nota.FieldByName(u"TEM_NOTA"_s).SetAsString(u"Con tema"_s);
            caso.Preparar(nota);
            try {
                nota.Post();
                // ADD_FAILURE does not leave the lambda, so the checks and the Cancel below still
                // run.
                ADD_FAILURE() << "the note was saved";
            } catch (const Exception &e) {
                EXPECT_EQ(e.Message(), caso.Mensaje);
            }
            // The refused note is still being inserted, so the user can correct it and post again.
            EXPECT_EQ(nota.State(), TDataSetState::dsInsert);
            // Drops the pending row, so that nothing is left to save when the window closes.
            nota.Cancel();
        });
    }
    EXPECT_EQ(FServidores->Valor(u"SELECT COUNT(*) FROM GN_NOTAS WHERE FOR_NOTA = ?"_s, {forma}).toInt(), 0);
}

TEST_F(NotasTest, TurningTheAlertOnAndOffSetsItsCompanions)
{
    ConNotas(u"ADMIN"_s, FormaNueva(), [&](TFrmNotas &notas) {
        TDataSet &nota = notas.QryGnNotas();
        nota.Insert();
        // Read in the order of the texts joined below: priority 1, not fulfilled N, no mail N, and
        // MOS_NOTA S, together 1NNS.
        nota.FieldByName(u"ALE_NOTA"_s).SetAsString(u"S"_s);
        EXPECT_EQ(Texto(nota, u"PRI_ALER"_s) + Texto(nota, u"CUM_ALER"_s) + Texto(nota, u"COR_ALER"_s) +
                      Texto(nota, u"MOS_NOTA"_s),
                  u"1NNS"_s);
        // Gives the date and the mail mark values of their own, so that turning the alert off has
        // something to undo.
        nota.FieldByName(u"FEC_ALER"_s).SetAsDateTime(Ahora());
        nota.FieldByName(u"COR_ALER"_s).SetAsString(u"S"_s);
        nota.FieldByName(u"ALE_NOTA"_s).SetAsString(u"N"_s);
        EXPECT_TRUE(nota.FieldByName(u"FEC_ALER"_s).IsNull());
        EXPECT_TRUE(nota.FieldByName(u"PRI_ALER"_s).IsNull());
        // MOS_NOTA ends as N, although a new note starts with S: turning the alert off does not
        // bring back the starting values.
        EXPECT_EQ(Texto(nota, u"CUM_ALER"_s) + Texto(nota, u"COR_ALER"_s) + Texto(nota, u"MOS_NOTA"_s),
                  u"NNN"_s);
        nota.Cancel();
    });
}

TEST_F(NotasTest, DeletingANoteWithFilesTakesBothConfirmations)
{
    const QString forma = FormaNueva();
    const int numero = NuevaNota(u"ADMIN"_s, forma, u"Con archivos"_s);
    NuevaNota(u"ADMIN"_s, forma, u"Se queda"_s);
    // The rows go straight into the table; the paths need not exist, since deleting the note only
    // has to remove the rows.
    for (const QString &ruta : {u"/tmp/uno.pdf"_s, u"/tmp/dos.pdf"_s})
        FServidores->Ejecutar(
            u"INSERT INTO GN_NFILE (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, "
            "DES_FILE) VALUES ('ADMIN', '2024-03-05 14:07:09.000', 'A', ?, ?, ?, 'anexo')"_s,
            {forma, numero, ruta});
    // A table name cannot be bound to a question mark, so it is put into the text; the form and
    // the number are bound.
    auto contar = [&](const QString &tabla) {
        return FServidores
            ->Valor(u"SELECT COUNT(*) FROM %1 WHERE FOR_NOTA = ? AND RMT_NOTA = ?"_s.arg(tabla),
                    {forma, numero})
            .toInt();
    };
    auto eliminar = [&] {
        ConNotas(u"ADMIN"_s, forma, [&](TFrmNotas &notas) {
            // Fatal, so that a note not found cannot lead to deleting the other one, on which the
            // cursor might stand.
            ASSERT_TRUE(notas.QryGnNotas().Locate(u"RMT_NOTA"_s, Variant(numero)));
            notas.Navegador().BtnClick(TNotaNavegador::nbDelete);
        });
    };

    // No to the files: nothing goes.
    FSesion.Ui.AnswerMessage(ModalResult::Yes);
    // Answers the second question, the one about the files, which comes after the general
    // confirmation.
    FSesion.Ui.AnswerMessage(ModalResult::No);
    eliminar();
    EXPECT_EQ(contar(u"GN_NFILE"_s), 2);
    EXPECT_EQ(contar(u"GN_NOTAS"_s), 1);
    // A reference to the history itself; its last entry is the question that was answered No.
    const auto &preguntas = FSesion.Ui.History();
    ASSERT_GE(preguntas.size(), 3);
    EXPECT_EQ(
        preguntas.last().Text,
        u"La nota seleccionada contiene archivos asociados que serán eliminados.\r\nDesea continuar?"_s);

    FSesion.Ui.AnswerMessage(ModalResult::Yes);
    FSesion.Ui.AnswerMessage(ModalResult::Yes);
    eliminar();
    EXPECT_EQ(contar(u"GN_NFILE"_s), 0);
    EXPECT_EQ(contar(u"GN_NOTAS"_s), 0);
    // Only the chosen note went; the other note of the same form is still there.
    EXPECT_EQ(Temas(u"ADMIN"_s, forma), QStringList{u"Se queda"_s});
    // Both answers were used up, so both questions were asked again in the second round.
    EXPECT_TRUE(FSesion.Ui.AllAnswered());
}

TEST_F(NotasTest, ANullFieldValueOpensTheFieldsNotesWithAnEmptyTheme)
{
    // Two records: the first with a null code, the second with 1001. The cursor starts on the null
    // one, which is the value the button is clicked with.
    SClientDataSet empleados;
    empleados.SetName(u"SClntDtSBiEmple"_s);
    empleados.SetAutoApply(false); // an in-memory dataset: nothing to apply to
    empleados.AddField(u"COD_EMPL"_s, TFieldType::ftFloat).SetDisplayLabel(u"Identificación"_s);
    empleados.CreateDataSet();
    empleados.AppendRecord({Variant::Null()});
    empleados.AppendRecord({Variant(1001.0)});
    empleados.First();
    int scrolls = 0;
    // Set before the button gets the dataset, because the button puts its own handler in this
    // place and calls this one from it. Set after First, so that move is not counted.
    empleados.AfterScroll = [&](TDataSet &) { ++scrolls; };

    TKNotas boton(nullptr, FSesion.Ui);
    boton.SetServidor(&FSesion.Conexion);
    boton.SetUsuario(u"ADMIN"_s);
    boton.SetForma(FormaNueva());
    boton.SetTituloForma(u"Empleados"_s);
    boton.SetCampo(u"COD_EMPL"_s);
    boton.SetDataSet(&empleados);
    FSesion.Ui.AnswerModal([&](QObject *window) {
        auto *notas = qobject_cast<TFrmNotas *>(window);
        // Title of the form, label of the field and its value, joined by hyphens; the null value
        // leaves nothing after the last one.
        EXPECT_EQ(notas->windowTitle(), u"Empleados-Identificación-"_s);
        // The null reaches the query as an empty text.
        EXPECT_EQ(notas->QryGnNotas().Params().ParamByName(u"PST_CON_CAMP"_s).AsString(), QString());
        EXPECT_EQ(notas->QryGnNotas().Params().ParamByName(u"PST_CAM_NOTA"_s).AsString(), u"COD_EMPL"_s);
        return Cerrar();
    });
    boton.Click();

    // The dataset's own handler still runs, then the picture follows the record's notes.
    EXPECT_EQ(boton.Glyph(), u"NOTAS"_s);
    // NuevaNota opens the notes of the window and not of the field, so the field name and value
    // are filled in by hand. The number 1001.0 of the dataset must match the text 1001.
    NuevaNota(u"ADMIN"_s, boton.Forma(), u"Del empleado"_s, u"U"_s, [](TDataSet &nota) {
        nota.FieldByName(u"CAM_NOTA"_s).SetAsString(u"COD_EMPL"_s);
        nota.FieldByName(u"CON_CAMP"_s).SetAsString(u"1001"_s);
    });
    // Moves to 1001, which has a note now, so the picture changes with no click.
    empleados.Next();
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(boton.Glyph(), u"NOTASB"_s);
    // Letting the dataset go gives it its own handler back.
    boton.SetDataSet(nullptr);
    // Back on the null record, which has no notes. The counter goes up to 2, but the picture stays
    // NOTASB, because the button no longer follows the dataset.
    empleados.First();
    EXPECT_EQ(scrolls, 2);
    EXPECT_EQ(boton.Glyph(), u"NOTASB"_s);
}

TEST_F(NotasTest, AFieldBoundButtonWithoutDataSetSaysSo)
{
    TKNotas boton(nullptr, FSesion.Ui);
    boton.SetServidor(&FSesion.Conexion);
    boton.SetCampo(u"COD_EMPL"_s);
    // The click throws before any window opens, so no modal answer is queued here.
    try {
        boton.Click();
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), u"La propiedad DataSet no ha sido asiganda."_s);
    }
}

TEST_F(NotasTest, WithoutAMailboxANoteForMailIsSavedWithoutAnyMessage)
{
    const QString forma = FormaNueva();
    NuevaNota(u"ADMIN"_s, forma, u"Para enviar"_s, u"U"_s, [](TDataSet &nota) {
        // Goes before COR_ALER, because turning the alert on sets that field to N.
        nota.FieldByName(u"ALE_NOTA"_s).SetAsString(u"S"_s);
        nota.FieldByName(u"FEC_ALER"_s).SetAsDateTime(Ahora());
        nota.FieldByName(u"COR_ALER"_s).SetAsString(u"S"_s);
        nota.FieldByName(u"USU_ALTE"_s).SetAsString(u"MGOMEZ"_s);
    });
    EXPECT_EQ(FServidores->Valor(u"SELECT COR_ALER FROM GN_NOTAS WHERE FOR_NOTA = ?"_s, {forma}).toString(),
              u"S"_s);
    // The history may hold only the window: with no mailbox the mail is left out silently, which
    // is not reported as a failure.
    for (const auto &asked : FSesion.Ui.History())
        EXPECT_EQ(asked.Kind, u"ShowModal"_s) << asked.Text.toStdString();
}

TEST_F(NotasTest, AFileThatNoLongerExistsOpensWithAClearMessage)
{
    const QString forma = FormaNueva();
    const int numero = NuevaNota(u"ADMIN"_s, forma, u"Con un archivo perdido"_s);
    const QString existe = FServidores->CrearArchivo(u"vigente.txt"_s, 10);
    // Only the path is made up; no file is created there.
    const QString perdido = FServidores->Carpeta() + u"/ya-no-esta.pdf"_s;
    for (const QString &ruta : {existe, perdido})
        FServidores->Ejecutar(
            u"INSERT INTO GN_NFILE (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_NOTA, RMT_NOTA, RUT_FILE, "
            "DES_FILE) VALUES ('ADMIN', '2024-03-05 14:07:09.000', 'A', ?, ?, ?, 'anexo')"_s,
            {forma, numero, ruta});
    // One answer is enough: only the row with the lost file brings up a message.
    FSesion.Ui.AnswerMessage(ModalResult::Ok);
    ConNotas(u"ADMIN"_s, forma, [&](TFrmNotas &notas) {
        TDataSet &archivos = notas.QryGnNfile();
        ASSERT_EQ(archivos.RecordCount(), 2);
        for (const QString &ruta : {existe, perdido}) {
            // The loop has no step of its own; it moves on until the path matches or the rows end.
            // Each search starts from the first row, whatever the one before it left selected.
            for (archivos.First(); !archivos.Eof() && Texto(archivos, u"RUT_FILE"_s) != ruta;)
                archivos.Next();
            ASSERT_FALSE(archivos.Eof()) << ruta.toStdString();
            notas.BtnAbrirClick();
        }
    });
    // Kind and text are joined, so one comparison shows both what was asked for and in which
    // order.
    QStringList vistos;
    for (const auto &asked : FSesion.Ui.History())
        if (asked.Kind != u"ShowModal"_s)
            vistos << asked.Kind + u": "_s + asked.Text;
    EXPECT_EQ(
        vistos,
        QStringList({u"OpenDocument: "_s + existe,
                     u"MessageDlg: Error al Abrir el Archivo: el archivo \"%1\" ya no existe. Corrija la "
                     "ruta con el botón \"...\" o elimine la fila."_s.arg(perdido)}));
}

} // namespace

namespace {

TEST_F(NotasTest, TheWindowShowsANoteOnEveryPage)
{
    const QString forma = FormaNueva();
    const QString archivo = FServidores->CrearArchivo(u"contrato firmado.pdf"_s, 100);
    // Picks an employee of company 1 with an active contract from the demo data. The lowest code
    // is taken, so the choice is the same on each run over the same data.
    const QVariant empleado =
        FServidores->Valor(u"SELECT a.COD_EMPL FROM BI_EMPLE a, NM_CONTR b WHERE a.COD_EMPR = b.COD_EMPR AND "
                           u"a.COD_EMPL = b.COD_EMPL "
                           "AND b.IND_ACTI = 'A' AND a.COD_EMPR = 1 ORDER BY a.COD_EMPL LIMIT 1"_s);
    ASSERT_TRUE(empleado.isValid());
    NuevaNota(u"MGOMEZ"_s, forma, u"Vacaciones de diciembre"_s, u"G"_s);
    ConNotas(u"ADMIN"_s, forma, [&](TFrmNotas &notas) {
        TDataSet &nota = notas.QryGnNotas();
        nota.Insert();
        nota.FieldByName(u"TEM_NOTA"_s).SetAsString(u"Renovación del contrato"_s);
        nota.FieldByName(u"DES_NOT1"_s).SetAsString(u"Revisar el período de prueba"_s);
        nota.FieldByName(u"DES_NOT2"_s).SetAsString(u"Confirmar el salario con nómina"_s);
        nota.FieldByName(u"ALE_NOTA"_s).SetAsString(u"S"_s);
        nota.FieldByName(u"FEC_ALER"_s).SetAsDateTime(Ahora());
        nota.FieldByName(u"PRI_ALER"_s).SetAsString(u"0"_s);
        nota.FieldByName(u"USU_ALTE"_s).SetAsString(u"MGOMEZ"_s);
        nota.FieldByName(u"LIT_NOTA"_s)
            .SetAsString(u"El contrato vence el 31 de marzo.\nLa empleada pidió "
                         "la renovación por un año."_s);
        // The note is saved before its file and its employee are added, since their rows belong to
        // it.
        nota.Post();
        TDataSet &archivos = notas.QryGnNfile();
        archivos.Insert();
        archivos.FieldByName(u"RUT_FILE"_s).SetAsString(archivo);
        archivos.FieldByName(u"DES_FILE"_s).SetAsString(u"Contrato firmado"_s);
        archivos.Post();
        TDataSet &empleados = notas.QryGnConot();
        empleados.Insert();
        empleados.FieldByName(u"COD_EMPL"_s).SetAsFloat(empleado.toDouble());
        empleados.Post();
        ASSERT_EQ(empleados.RecordCount(), 1);
        // Only the code was set above: the name and the company were filled in for the row, not by
        // this test.
        EXPECT_FALSE(Texto(empleados, u"DtfNmbEmpleado"_s).isEmpty());
        EXPECT_EQ(Texto(empleados, u"COD_EMPR"_s), u"1"_s);

        auto *paginas = notas.findChild<QTabWidget *>(u"PgCntrlNotas"_s);
        // Each page is made current before its picture is taken, and the picture is named after
        // the page's object name.
        for (int i = 0; i < paginas->count(); ++i) {
            paginas->setCurrentIndex(i);
            Screenshot(notas, u"notas-%1.png"_s.arg(paginas->widget(i)->objectName()));
        }
        notas.SpdBttnGridClick();
        Screenshot(notas, u"notas-lista.png"_s);
        notas.hide();
    });
}

} // namespace

namespace {

TEST_F(NotasTest, ThePrintButtonShowsTheNoteInTheHostLibrarysPreview)
{
    const QString forma = FormaNueva();
    NuevaNota(u"ADMIN"_s, forma, u"Primera"_s);
    const int numero = NuevaNota(u"ADMIN"_s, forma, u"Para imprimir"_s);
    QString titulo;
    ConNotas(u"ADMIN"_s, forma, [&](TFrmNotas &notas) {
        // Puts the cursor on the second note, so the number in the title proves that the selected
        // note is printed and not merely the first.
        ASSERT_TRUE(notas.QryGnNotas().Locate(u"RMT_NOTA"_s, Variant(numero)));
        notas.show();
        // Scheduled before the click, because the preview is modal and click returns only once it
        // closes. The timer fires inside the preview's own event loop, reads the title and rejects
        // the dialog.
        QTimer::singleShot(0, [&] {
            QWidget *vista = QApplication::activeModalWidget();
            ASSERT_NE(vista, nullptr) << "no preview";
            titulo = vista->windowTitle();
            static_cast<QDialog *>(vista)->reject();
        });
        notas.findChild<QToolButton *>(u"SpdBttnImprimir"_s)->click();
        notas.hide();
    });
    // Stays empty if the timer found no preview. With number 2 the title begins "Vista previa -
    // Nota 2", followed by the form name.
    EXPECT_EQ(titulo, u"Vista previa - Nota %1 %2"_s.arg(numero).arg(forma));
}

} // namespace

namespace {

TEST_F(NotasTest, PVerNotaFindsTheNoteWhateverTheCaseAndTellsWhetherItChanged)
{
    const QString forma = FormaNueva();
    const int numero = NuevaNota(u"ADMIN"_s, forma, u"Ver por número"_s, u"G"_s);
    TFrmNotas mirar(nullptr, FSesion.Ui);
    // The window opens with the single note asked for and closes with no change, so PVerNota
    // answers N. The name goes in as lower case, frmprueba instead of FrmPrueba, and still finds
    // the note.
    FSesion.Ui.AnswerModal([&](QObject *) {
        EXPECT_EQ(mirar.windowTitle(), u"Nota"_s);
        EXPECT_EQ(mirar.QryGnNotas().RecordCount(), 1);
        return Cerrar();
    });
    EXPECT_EQ(mirar.PVerNota(&FSesion.Conexion, u"JRUIZ"_s, forma.toLower(), numero), u"N"_s);

    TFrmNotas cambiar(nullptr, FSesion.Ui);
    // JRUIZ edits and posts a general note written by ADMIN, and that makes PVerNota answer S.
    FSesion.Ui.AnswerModal([&](QObject *) {
        TDataSet &nota = cambiar.QryGnNotas();
        nota.Edit();
        nota.FieldByName(u"DES_NOT1"_s).SetAsString(u"Visto"_s);
        nota.Post();
        return Cerrar();
    });
    EXPECT_EQ(cambiar.PVerNota(&FSesion.Conexion, u"JRUIZ"_s, forma, numero), u"S"_s);
    // M for a changed record followed by the user who changed it, not its author.
    EXPECT_EQ(FServidores->Valor(u"SELECT ACT_ESTA || ACT_USUA FROM GN_NOTAS WHERE FOR_NOTA = ?"_s, {forma})
                  .toString(),
              u"MJRUIZ"_s);
}

TEST_F(NotasTest, TheEllipsisPutsTheChosenFileIntoTheRow)
{
    const QString forma = FormaNueva();
    NuevaNota(u"ADMIN"_s, forma, u"Con archivo elegido"_s);
    const QString elegido = FServidores->CrearArchivo(u"elegido.txt"_s, 5);
    // Two blanks on each side of the path; the row must get it without them.
    FSesion.Ui.AnswerOpen(QStringList{u"  "_s + elegido + u"  "_s});
    ConNotas(u"ADMIN"_s, forma, [&](TFrmNotas &notas) {
        TDataSet &archivos = notas.QryGnNfile();
        archivos.Insert();
        notas.BtnRutaClick();
        // Read with AsString and not with Texto, which trims and would hide blanks left in the
        // field.
        EXPECT_EQ(archivos.FieldByName(u"RUT_FILE"_s).AsString(), elegido);
        archivos.FieldByName(u"DES_FILE"_s).SetAsString(u"Elegido"_s);
        archivos.Post();
    });
    // The file dialog opens after the notes window, so it is the last entry in the history.
    EXPECT_EQ(FSesion.Ui.History()[FSesion.Ui.History().size() - 1].Options.Title, u"Archivo a Adicionar"_s);
    EXPECT_EQ(FServidores->Valor(u"SELECT RUT_FILE FROM GN_NFILE WHERE FOR_NOTA = ?"_s, {forma}).toString(),
              elegido);
}

} // namespace
