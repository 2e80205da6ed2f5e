// The capture window run by the importer's lookups against the reference application server
// and the demo employees: finding a row, accepting it into the target dataset, and the
// configuration errors a lookup can carry. With KFERROX_SCREENSHOT_DIR set, the window is
// also written there while a surname search is under way.

#include "importer/DLLUFORM.h"

#include "components/controls/KsCmCod.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/TDataSetTableModel.h"
#include "tests/framework/Screenshot.h"
#include "tests/importer/FerroxServidores.h"
#include "ui/DesktopUi.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace kferrox::test;
using namespace Qt::StringLiterals;

namespace {

// The employee lookup as the importer window configures it.
QStringList SqlEmpleados(const QString &pStEmpresa = u"1"_s)
{
    // The first two statements are fixed; only the company varies. The default gives "WHERE
    // COD_EMPR = 1", and passing "99" gives a valid list with no rows, which the empty list test
    // uses. The company is pasted in as text, so pass plain digits.
    return {u"SELECT COD_EMPL,APE_EMPL,NOM_EMPL "_s, u"FROM   BI_EMPLE"_s.leftJustified(72),
            u"WHERE  COD_EMPR = "_s + pStEmpresa};
}

// Each test starts with a scripted capture window, one employee lookup wired to it, and the
// employee dataset open on a new record. Tests adjust the lookup, run it through Correr and then
// inspect the target, the collected values and the messages. Desktop behaviour is covered by a
// window the last test builds itself.
class CapturaTest : public FerroxServidoresTest {
protected:
    void SetUp() override
    {
        FerroxServidoresTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked here before Destino() dereferences the session's data module.
        if (HasFatalFailure())
            return;
        FCaptura = std::make_unique<TCaptura>(nullptr, FSesion.Ui);
        FVentana = std::make_unique<QWidget>();
        FLupa = new TKPField(FVentana.get(), FSesion.Ui);
        FLupa->setObjectName(u"KPFldCodEmpl"_s);
        FLupa->SetServidor(&FSesion.Conexion);
        FLupa->SetSQL(SqlEmpleados());
        // Variables and destinations are paired by position, and their second and third names are
        // crossed on purpose: NOM_EMPL goes to APE_EMPL and APE_EMPL to NOM_EMPL. A copy made by
        // matching names would therefore give a different result and fail the tests.
        FLupa->SetVariables({u"COD_EMPL"_s, u"NOM_EMPL"_s, u"APE_EMPL"_s});
        FLupa->SetDestino({u"COD_EMPL"_s, u"APE_EMPL"_s, u"NOM_EMPL"_s});
        FLupa->SetTitulos({u"Identificación"_s, u"Apellidos"_s, u"Nombres"_s});
        FLupa->SetDataSet(&Destino());
        AsignarCaptura(FVentana.get(), FCaptura.get());
        Destino().Open();
        // The lookup writes only into a target that is being edited, so the record must be in
        // insert state before any run. Tests that need another state cancel it first.
        Destino().Insert();
    }
    void TearDown() override
    {
        // Google Test calls TearDown even when SetUp failed, so the data module may not exist yet.
        if (FSesion.Dtm)
            Destino().Close();
    }

    SClientDataSet &Destino() const { return FSesion.Dtm->SClntDtSBiEmple(); }
    // This is the list inside FCaptura. It is filled during a run and closed afterwards, so rows
    // have to be read within the steps given to Correr.
    SClientDataSet &Lista() const { return *FCaptura->findChild<SClientDataSet *>(u"CdsTmp"_s); }
    // A value has to be returned, which rules out ASSERT; a missing child is recorded as a failure
    // and null comes back. Calling it without using the result is enough to check that a component
    // exists.
    template <typename T> T *Hijo(const char16_t *nombre) const
    {
        T *hijo = FCaptura->findChild<T *>(QString::fromUtf16(nombre));
        EXPECT_NE(hijo, nullptr) << QString::fromUtf16(nombre).toStdString();
        return hijo;
    }
    QString EnLista(const QString &campo) const { return Lista().FieldByName(campo).AsString(); }

    // Runs the lookup; `pasos` drives the shown window as the user would.
    bool Correr(const std::function<void(TCaptura &)> &pasos)
    {
        // The answer has to be in place before EjecutarLupa, because the lookup asks for it while
        // it is running. The window is shown, the steps run to their end, and only then does the
        // lookup go on with the result.
        FSesion.Ui.AnswerModal([pasos](QObject *ventana) {
            auto *captura = qobject_cast<TCaptura *>(ventana);
            EXPECT_NE(captura, nullptr);
            // The answer must be a ModalResult, so a wrong window is recorded by the EXPECT and
            // answered as cancelled instead of stopping with an ASSERT.
            if (!captura)
                return ModalResult::Cancel;
            captura->show();
            pasos(*captura);
            const int resultado = captura->result();
            captura->hide();
            // Zero means the steps pressed nothing that decides the window, so the run ends as
            // cancelled.
            return resultado == 0 ? ModalResult::Cancel : ModalResult(resultado);
        });
        return FLupa->EjecutarLupa();
    }
    // Columns are chosen by field name through Codigos(), so the tests do not depend on the
    // headings the user sees. An unknown name gives -1 and stops this helper, though not the test
    // that called it.
    void ElegirColumna(const QString &columna)
    {
        auto *campos = Hijo<TKsCmbCodigo>(u"CmbCampos");
        const int indice = int(campos->Codigos().indexOf(columna));
        ASSERT_GE(indice, 0) << columna.toStdString();
        campos->setCurrentIndex(indice);
        // Qt emits activated only for a choice made by the user; setCurrentIndex does not trigger
        // it. Without this line the window would not react as it does to a real selection.
        emit campos->activated(indice);
    }
    // Key by key, accented letters too (QTest::keyClicks takes ASCII only).
    void Teclear(const QString &texto)
    {
        // Each character is an event of its own, so the box reacts after every one. That is what
        // lets a numeric column keep the "4" of "4x" and drop the "x".
        for (const QChar letra : texto)
            QTest::sendKeyEvent(QTest::Click, Hijo<QLineEdit>(u"edtBusqueda"), Qt::Key_unknown,
                                QString(letra), Qt::NoModifier);
    }
    // The history also records the windows shown, so only the two message kinds are kept. It grows
    // during the whole test; tests with several runs compare the tail or remember the earlier
    // size.
    QStringList Mensajes() const
    {
        QStringList mensajes;
        for (const auto &pregunta : FSesion.Ui.History())
            if (pregunta.Kind == u"ShowMessage"_s || pregunta.Kind == u"MessageDlg"_s)
                mensajes.append(pregunta.Text);
        return mensajes;
    }
    // Reads the value straight from the database, independently of the window's list. The column
    // name cannot be a bound parameter and is pasted into the statement; the code is bound as a
    // number.
    QString NombreDemo(const QString &columna, const QString &codigo) const
    {
        return FServidores
            ->Valor(u"SELECT "_s + columna + u" FROM BI_EMPLE WHERE COD_EMPR = 1 AND COD_EMPL = ?"_s,
                    {codigo.toDouble()})
            .toString();
    }

    // Members are destroyed in reverse order, so FVentana goes before the capture window its
    // lookup was given.
    std::unique_ptr<TCaptura> FCaptura;
    std::unique_ptr<QWidget> FVentana;
    // Created with FVentana as its parent and never deleted here.
    TKPField *FLupa = nullptr;
};

} // namespace

TEST_F(CapturaTest, LaysOutTheNamedComponentsWithTheLookupsCaption)
{
    FLupa->SetTitulo(u" Empleados "_s);
    // Everything about the open window is checked inside the steps, since the list is closed again
    // by the time Correr returns.
    Correr([&](TCaptura &captura) {
        EXPECT_EQ(captura.windowTitle(), u" Empleados "_s);
        EXPECT_EQ(captura.size(), QSize(721, 409));
        EXPECT_FALSE(captura.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        for (const char16_t *nombre : {u"Label3", u"Label4", u"Label5", u"sistemas", u"KNavegador1"})
            Hijo<QWidget>(nombre);
        EXPECT_EQ(Hijo<QComboBox>(u"CmbCampos")->maxVisibleItems(), 15);
        EXPECT_TRUE(Hijo<QToolButton>(u"SpeedButton1")->autoRaise());
        EXPECT_TRUE(Hijo<QPushButton>(u"BitBtnAceptar")->isDefault());
        EXPECT_EQ(Hijo<QPushButton>(u"BitBtnAceptar")->text(), u"Aceptar"_s);
        EXPECT_EQ(Hijo<QPushButton>(u"BitBtn2")->text(), u"Cancelar"_s);
        EXPECT_EQ(Lista().ProviderName(), u"DtsPTemporal"_s);

        // Every demo employee of the company, under the lookup's headings.
        EXPECT_EQ(Lista().RecordCount(), 180);
        auto *grilla = Hijo<QTableView>(u"DBGrid1");
        QStringList titulos;
        for (int c = 0; c < grilla->model()->columnCount(); ++c)
            titulos.append(grilla->model()->headerData(c, Qt::Horizontal).toString());
        EXPECT_EQ(titulos, (QStringList{u"Identificación"_s, u"Apellidos"_s, u"Nombres"_s}));
        auto *campos = Hijo<QComboBox>(u"CmbCampos");
        ASSERT_EQ(campos->count(), 3);
        EXPECT_EQ(campos->currentIndex(), 0);
        EXPECT_EQ(campos->itemText(1), u"Apellidos"_s);
        // The combo shows headings but carries the field names behind them, in the same order;
        // ElegirColumna relies on that pairing.
        EXPECT_EQ(Hijo<TKsCmbCodigo>(u"CmbCampos")->Codigos(),
                  (QStringList{u"COD_EMPL"_s, u"APE_EMPL"_s, u"NOM_EMPL"_s}));

        // "Ayuda" does nothing; the window stays open.
        Hijo<QPushButton>(u"BitBtn3")->click();
        EXPECT_TRUE(captura.isVisible());
        Hijo<QPushButton>(u"BitBtn2")->click();
    });
    EXPECT_FALSE(Lista().Active());
}

TEST_F(CapturaTest, SurnameSearchFindsTheFirstMatchInAnyCaseAndWithAccents)
{
    Correr([&](TCaptura &captura) {
        // RowValue takes a row and a field index, so the earlier rows can be examined without
        // moving the current record.
        const int apellidos = Lista().FieldByName(u"APE_EMPL"_s).Index();
        // Lower, upper and mixed case are all tried, with accents in each text. One text runs past
        // a space into what follows the first surname.
        for (const QString &texto : {u"rodríguez"_s, u"GÓMEZ H"_s, u"pÉr"_s, u"Muñ"_s}) {
            // Choosing the column again empties the search box, and going to the first row undoes
            // the previous find, so every text starts from the same position.
            ElegirColumna(u"APE_EMPL"_s);
            Lista().First();
            Teclear(texto);
            const QString buscado = texto.toUpper();
            EXPECT_TRUE(EnLista(u"APE_EMPL"_s).startsWith(buscado)) << texto.toStdString();
            // Finding a match is not enough: no row above the current one may begin with the text.
            // If the search stops at row 7, rows 0 to 6 are checked.
            for (int fila = 0; fila < Lista().CurrentRow(); ++fila)
                EXPECT_FALSE(Lista().RowValue(fila, apellidos).ToString().startsWith(buscado))
                    << texto.toStdString() << " matched later than row " << fila;
            // The grid's selection has to follow the dataset, otherwise the user would see one row
            // marked and accept another.
            EXPECT_EQ(Hijo<QTableView>(u"DBGrid1")->currentIndex().row(), Lista().CurrentRow());
        }
        // A text no surname begins with leaves the list where it is.
        const int antes = Lista().CurrentRow();
        // The box still holds "Muñ" from the last pass, so this key makes it "Muñx".
        Teclear(u"x"_s);
        EXPECT_EQ(Lista().CurrentRow(), antes);

        // Starts the box afresh, so the picture shows only the surname being typed.
        ElegirColumna(u"APE_EMPL"_s);
        Teclear(u"rodrí"_s);
        test::Screenshot(captura, u"Captura-busqueda.png"_s);
        Hijo<QPushButton>(u"BitBtn2")->click();
    });
}

TEST_F(CapturaTest, NumericColumnUndoesLettersAndFindsByValue)
{
    // The cast removes any decimal part, leaving text that can be typed digit by digit and
    // compared with what the list shows.
    const QString codigo = FServidores
                               ->Valor(u"SELECT CAST(COD_EMPL AS INTEGER) FROM BI_EMPLE WHERE COD_EMPR = 1 "
                                       u"ORDER BY COD_EMPL DESC LIMIT 1"_s)
                               .toString();
    ASSERT_FALSE(codigo.isEmpty());
    Correr([&](TCaptura &) {
        auto *busqueda = Hijo<QLineEdit>(u"edtBusqueda");
        auto *valor = Hijo<QLineEdit>(u"edtValor");
        ElegirColumna(u"COD_EMPL"_s);
        Teclear(codigo.left(3));
        // Filled after the digits are typed, so that the next key is the one seen to empty it.
        valor->setText(u"texto del valor"_s);
        Teclear(u"a"_s);
        EXPECT_EQ(busqueda->text(), codigo.left(3));
        EXPECT_TRUE(valor->text().isEmpty());
        // With a code beginning 102, the box goes to "1024", then briefly takes the "x" and
        // returns to "1024".
        Teclear(u"4x"_s);
        EXPECT_EQ(busqueda->text(), codigo.left(3) + u"4"_s);

        // A whole code typed moves to its employee; the value button searches the same way.
        busqueda->clear();
        Teclear(codigo);
        EXPECT_EQ(EnLista(u"COD_EMPL"_s), codigo);
        // Moves away from the row just found, so the next check passes only if the button really
        // searches.
        Lista().First();
        valor->setText(codigo);
        Hijo<QToolButton>(u"SpeedButton1")->click();
        // The button puts the value into the search box as well, so both ways of searching leave
        // the same text there.
        EXPECT_EQ(busqueda->text(), codigo);
        EXPECT_EQ(EnLista(u"COD_EMPL"_s), codigo);

        // Choosing another column starts both boxes again.
        ElegirColumna(u"NOM_EMPL"_s);
        EXPECT_TRUE(busqueda->text().isEmpty());
        EXPECT_TRUE(valor->text().isEmpty());
        Hijo<QPushButton>(u"BitBtn2")->click();
    });
}

TEST_F(CapturaTest, AcceptingWritesTheChosenEmployeeIntoTheTargetByPosition)
{
    // Declared outside the steps because the list they are read from is closed when the run ends.
    QString codigo, apellidos, nombres;
    const bool elegido = Correr([&](TCaptura &) {
        ElegirColumna(u"APE_EMPL"_s);
        Teclear(u"gómez"_s);
        codigo = EnLista(u"COD_EMPL"_s);
        apellidos = EnLista(u"APE_EMPL"_s);
        nombres = EnLista(u"NOM_EMPL"_s);
        Hijo<QPushButton>(u"BitBtnAceptar")->click();
    });
    EXPECT_TRUE(elegido);
    ASSERT_TRUE(apellidos.startsWith(u"GÓMEZ"_s)) << apellidos.toStdString();
    // Compares the list's row with the database, so the checks below start from values known to
    // belong to this employee.
    EXPECT_EQ(apellidos, NombreDemo(u"APE_EMPL"_s, codigo));
    EXPECT_EQ(nombres, NombreDemo(u"NOM_EMPL"_s, codigo));
    // The lookup copies by position: the given names land in APE_EMPL, the surnames in NOM_EMPL.
    EXPECT_EQ(Destino().State(), TDataSetState::dsInsert);
    EXPECT_EQ(Destino().FieldByName(u"COD_EMPL"_s).AsString(), codigo);
    EXPECT_EQ(Destino().FieldByName(u"APE_EMPL"_s).AsString(), nombres);
    EXPECT_EQ(Destino().FieldByName(u"NOM_EMPL"_s).AsString(), apellidos);
    // The collected values keep the order of the variables: code, given names, surnames.
    EXPECT_EQ(FLupa->Valores(), (QStringList{codigo, nombres, apellidos}));
    EXPECT_TRUE(Mensajes().isEmpty()) << Mensajes().join(u'\n').toStdString();
    EXPECT_FALSE(Lista().Active());
}

TEST_F(CapturaTest, DoubleClickChoosesOnlyForTheRunItHappenedIn)
{
    QString codigo;
    EXPECT_TRUE(Correr([&](TCaptura &) {
        auto *grilla = Hijo<QTableView>(u"DBGrid1");
        // Selecting the fifth row in the grid also moves the dataset, which is why the code can be
        // read from the list on the next line.
        grilla->setCurrentIndex(grilla->model()->index(4, 1));
        codigo = EnLista(u"COD_EMPL"_s);
        // The signal is emitted directly, which avoids having to work out where the cell lies on
        // the screen.
        emit grilla->doubleClicked(grilla->currentIndex());
    }));
    EXPECT_EQ(Destino().FieldByName(u"COD_EMPL"_s).AsString(), codigo);
    EXPECT_EQ(FLupa->Valores().value(0), codigo);

    // Cancelled afterwards: nothing chosen, nothing written, the former values kept.
    Destino().FieldByName(u"COD_EMPL"_s).Clear();
    EXPECT_FALSE(Correr([&](TCaptura &) {
        // Moves to another row before cancelling, so a choice left over from the first run or
        // taken from the current row would show up in the checks below.
        Lista().Last();
        Hijo<QPushButton>(u"BitBtn2")->click();
    }));
    EXPECT_TRUE(Destino().FieldByName(u"COD_EMPL"_s).IsNull());
    EXPECT_EQ(FLupa->Valores().value(0), codigo);
}

TEST_F(CapturaTest, EmptyListKeepsAcceptDisabledAndIgnoresDoubleClicks)
{
    // No demo employee belongs to company 99, so the list opens normally but has no rows.
    FLupa->SetSQL(SqlEmpleados(u"99"_s));
    FLupa->SetValores({u"anterior"_s});
    const bool elegido = Correr([&](TCaptura &captura) {
        EXPECT_TRUE(Lista().Active());
        EXPECT_EQ(Lista().RecordCount(), 0);
        EXPECT_FALSE(Hijo<QPushButton>(u"BitBtnAceptar")->isEnabled());
        // There is no row to click, so the handler is called directly. It has to leave the window
        // open and its result undecided.
        captura.DBGrid1DblClick();
        EXPECT_TRUE(captura.isVisible());
        EXPECT_EQ(captura.result(), 0);
        Hijo<QPushButton>(u"BitBtn2")->click();
    });
    EXPECT_FALSE(elegido);
    EXPECT_EQ(FLupa->Valores(), (QStringList{u"anterior"_s}));
    EXPECT_TRUE(Destino().FieldByName(u"COD_EMPL"_s).IsNull());
}

TEST_F(CapturaTest, HeadingsThatDoNotMatchTheColumnsAreReportedOnceAndTheNamesShown)
{
    // Two headings for three columns. The window does not use the two it has: all three columns
    // fall back to their field names, in the grid and in the combo.
    FLupa->SetTitulos({u"Identificación"_s, u"Apellidos"_s});
    Correr([&](TCaptura &) {
        auto *grilla = Hijo<QTableView>(u"DBGrid1");
        QStringList titulos;
        for (int c = 0; c < grilla->model()->columnCount(); ++c)
            titulos.append(grilla->model()->headerData(c, Qt::Horizontal).toString());
        EXPECT_EQ(titulos, (QStringList{u"COD_EMPL"_s, u"APE_EMPL"_s, u"NOM_EMPL"_s}));
        auto *campos = Hijo<QComboBox>(u"CmbCampos");
        ASSERT_EQ(campos->count(), 3);
        EXPECT_EQ(campos->itemText(2), u"NOM_EMPL"_s);
        // Wrong headings are only a display problem, so a row can still be accepted.
        EXPECT_TRUE(Hijo<QPushButton>(u"BitBtnAceptar")->isEnabled());
        Hijo<QPushButton>(u"BitBtn2")->click();
    });
    // The whole message history is compared, so a second report of the same error would fail here.
    EXPECT_EQ(Mensajes(), QStringList{u"[Error en TITULOS][Falta definicion de titulos]"_s});
}

TEST_F(CapturaTest, ConfigurationErrorsStopTheCopyingButTheRunCountsAsAccepted)
{
    // Collecting stops at the first bad variable and copying at the first bad destination. In the
    // first case COD_EMPL is collected, XXX_EMPL is not in the query and NOM_EMPL is never
    // reached, so one value is collected and one copied. In the last, three values are collected
    // but only two have a destination. Spaces around a name and its case do not matter: " cod_empl
    // " is found.
    const struct {
        QStringList Variables;
        QStringList Destino;
        const char16_t *Mensaje;
        int Valores;  // collected from the chosen row
        int Copiados; // written into the target
    } casos[] = {
        {{u"COD_EMPL"_s, u"XXX_EMPL"_s, u"NOM_EMPL"_s},
         {u"COD_EMPL"_s, u"APE_EMPL"_s, u"NOM_EMPL"_s},
         u"[Error en VARIABLES][no existe variable <XXX_EMPL> en Query ]",
         1,
         1},
        {{u" cod_empl "_s, u" "_s, u"NOM_EMPL"_s},
         {u"COD_EMPL"_s, u"APE_EMPL"_s, u"NOM_EMPL"_s},
         u"[Error en VARIABLES][Linea (2) vacia ]",
         1,
         1},
        {{u"COD_EMPL"_s, u"NOM_EMPL"_s, u"APE_EMPL"_s},
         {u"cod_empl"_s, u"ape_empl "_s, u""_s},
         u"[Error en DESTINO][Linea (3) vacia ]",
         3,
         2},
        {{u"COD_EMPL"_s, u"NOM_EMPL"_s, u"APE_EMPL"_s},
         {u"COD_EMPL"_s, u"APE_EMPL"_s},
         u"[Error en DESTINO][Linea (3) vacia ]",
         3,
         2},
    };
    for (const auto &caso : casos) {
        SCOPED_TRACE(QString::fromUtf16(caso.Mensaje).toStdString());
        // Drops what the previous case wrote and begins an empty record, so each case sees only
        // its own copies.
        Destino().Cancel();
        Destino().Insert();
        FLupa->SetVariables(caso.Variables);
        FLupa->SetDestino(caso.Destino);
        const qsizetype antes = FSesion.Ui.History().size();
        QString codigo, nombres;
        EXPECT_TRUE(Correr([&](TCaptura &) {
            codigo = EnLista(u"COD_EMPL"_s);
            nombres = EnLista(u"NOM_EMPL"_s);
            Hijo<QPushButton>(u"BitBtnAceptar")->click();
        }));
        // Messages pile up over the cases, so only the newest is compared.
        EXPECT_EQ(Mensajes().mid(Mensajes().size() - 1), QStringList{QString::fromUtf16(caso.Mensaje)});
        EXPECT_EQ(FSesion.Ui.History().size(), antes + 2); // the window and one message
        EXPECT_EQ(FLupa->Valores().size(), caso.Valores);
        EXPECT_EQ(Destino().FieldByName(u"COD_EMPL"_s).AsString(), codigo);
        // The second value is NOM_EMPL and its destination is APE_EMPL, so the given names appear
        // here when two values were copied. With one copied the field stays empty.
        EXPECT_EQ(Destino().FieldByName(u"APE_EMPL"_s).AsString(), caso.Copiados == 2 ? nombres : QString());
        // Every case stops before the third destination, so this field is never written.
        EXPECT_TRUE(Destino().FieldByName(u"NOM_EMPL"_s).IsNull());
    }
}

TEST_F(CapturaTest, LookUpValueFollowsTheLookUpFieldOfTheChosenRow)
{
    const struct {
        const char16_t *LookUpField;
        // The first name differs in case from the query's column and is still found; COD_CARG is
        // not among the selected columns and gives the error.
        bool Error;
    } casos[] = {{u"cod_empl", false}, {u"", false}, {u"COD_CARG", true}};
    for (const auto &caso : casos) {
        SCOPED_TRACE(QString::fromUtf16(caso.LookUpField).toStdString());
        FLupa->SetLookUpField(QString::fromUtf16(caso.LookUpField));
        // A marker that tells a value left alone from one that was replaced.
        FLupa->SetLookUpValue(u"anterior"_s);
        const qsizetype antes = Mensajes().size();
        if (caso.Error)
            FSesion.Ui.AnswerMessage(ModalResult::Ok);
        QString codigo;
        EXPECT_TRUE(Correr([&](TCaptura &) {
            // Uses the last row, so the value has to come from the row chosen and not simply from
            // the first one.
            Lista().Last();
            codigo = EnLista(u"COD_EMPL"_s);
            Hijo<QPushButton>(u"BitBtnAceptar")->click();
        }));
        if (caso.Error) {
            EXPECT_EQ(Mensajes().mid(antes),
                      QStringList{u" Error de parametrización de componente [KPFldCodEmpl] campo LookUpField "
                                  u"[COD_CARG] no encontrado en query de consulta "_s});
            // The error leaves the former value in place, although the run still counts as
            // accepted.
            EXPECT_EQ(FLupa->LookUpValue(), u"anterior"_s);
        } else {
            EXPECT_EQ(Mensajes().size(), antes);
            EXPECT_EQ(FLupa->LookUpValue(), caso.LookUpField[0] ? codigo : QString());
        }
        // The values are copied all the same.
        EXPECT_EQ(Destino().FieldByName(u"COD_EMPL"_s).AsString(), codigo);
    }
}

TEST_F(CapturaTest, ATargetNotBeingEditedOnlyCollectsTheValues)
{
    // Puts the target back into browse state, so there is no record to write into.
    Destino().Cancel();
    QString codigo;
    EXPECT_TRUE(Correr([&](TCaptura &) {
        codigo = EnLista(u"COD_EMPL"_s);
        Hijo<QPushButton>(u"BitBtnAceptar")->click();
    }));
    EXPECT_EQ(FLupa->Valores().value(0), codigo);
    EXPECT_EQ(Destino().State(), TDataSetState::dsBrowse);
    // The row count on the server is unchanged, so accepting did not add an employee behind the
    // target's back.
    EXPECT_EQ(FServidores->Valor(u"SELECT COUNT(*) FROM BI_EMPLE WHERE COD_EMPR = 1"_s).toInt(), 180);
}

TEST_F(CapturaTest, AListWithoutWhereGetsItsConditionsWithWhere)
{
    // The statement ends after FROM, with both lines padded by blanks, so any condition the window
    // adds has to bring its own WHERE.
    FLupa->SetSQL({u"SELECT COD_DOCU,NOM_DOCU"_s.leftJustified(72), u"FROM   BI_DOCUM"_s.leftJustified(72)});
    FLupa->SetVariables({u"COD_DOCU"_s, u"NOM_DOCU"_s});
    FLupa->SetDestino({u"COD_DOCU"_s, u"NOM_DOCU"_s});
    FLupa->SetTitulos({u"Codigo"_s, u"Documento"_s});
    // The employee dataset is no longer the target, so its pending record is dropped before the
    // lookup is pointed at the document types.
    Destino().Cancel();
    Destino().Close();
    SClientDataSet &documentos = FSesion.Dtm->SClntDtSBoDocum();
    FLupa->SetDataSet(&documentos);
    documentos.Open();
    documentos.Insert();
    EXPECT_TRUE(Correr([&](TCaptura &) {
        EXPECT_GT(Lista().RecordCount(), 12); // every company's document types
        ElegirColumna(u"NOM_DOCU"_s);
        // The stored name is in mixed case, unlike the surnames, so the search has to ignore case
        // on both sides to find "Hoja de vida".
        Teclear(u"hoja de"_s);
        Hijo<QPushButton>(u"BitBtnAceptar")->click();
    }));
    EXPECT_EQ(documentos.FieldByName(u"NOM_DOCU"_s).AsString().trimmed(), u"Hoja de vida"_s);
    // TearDown closes only the employee dataset, so this one is cancelled and closed here.
    documentos.Cancel();
    documentos.Close();
    EXPECT_TRUE(Mensajes().isEmpty()) << Mensajes().join(u'\n').toStdString();
}

TEST_F(CapturaTest, ALookupWithATagAsksForCriteriaBeforeShowingRows)
{
    FLupa->SetTag(1);
    int consultas = 0;
    auto *qbe = FCaptura->findChild<QToolButton *>(u"KSDBQbe1"_s);
    ASSERT_NE(qbe, nullptr);
    // The test never presses this button. The count shows that the window does so itself, once,
    // before it is shown.
    QObject::connect(qbe, &QToolButton::clicked, [&] { ++consultas; });
    // The criteria dialog, when the button shows one, is cancelled: the list keeps its columns.
    bool mostrada = false;
    // The same function answers both windows that can appear and tells them apart by the cast;
    // anything that is not the capture window is cancelled.
    const auto responder = [&](QObject *ventana) {
        auto *captura = qobject_cast<TCaptura *>(ventana);
        if (!captura)
            return ModalResult::Cancel;
        mostrada = true;
        EXPECT_EQ(consultas, 1);
        EXPECT_FALSE(qbe->autoRaise());
        EXPECT_EQ(qbe->text(), u"Query     "_s);
        EXPECT_EQ(qbe->toolTip(), u"Query By Example"_s);
        // Only the columns until criteria are given.
        EXPECT_TRUE(Lista().Active());
        EXPECT_EQ(Lista().RecordCount(), 0);
        EXPECT_EQ(Hijo<QComboBox>(u"CmbCampos")->count(), 3);
        EXPECT_FALSE(Hijo<QPushButton>(u"BitBtnAceptar")->isEnabled());
        return ModalResult::Cancel;
    };
    // Set up twice because the run may ask for two answers, one for the criteria dialog and one
    // for the capture window.
    FSesion.Ui.AnswerModal(responder);
    FSesion.Ui.AnswerModal(responder);
    EXPECT_FALSE(FLupa->EjecutarLupa());
    // The checks sit inside the answer, so without this the test could pass with the window never
    // having been shown.
    EXPECT_TRUE(mostrada);
}

TEST_F(CapturaTest, AListTheServerRefusesReachesTheCallerWithItsStatementAndShowsNoWindow)
{
    FLupa->SetSQL({u"SELECT COD_EMPL,SIN_COLU"_s, u"FROM   BI_EMPLE"_s, u"WHERE  COD_EMPR = 1"_s});
    try {
        FLupa->EjecutarLupa();
        // Reached only if nothing was thrown, which would mean the refused statement had opened.
        ADD_FAILURE() << "a refused list opened";
    } catch (const Exception &error) {
        // The message carries the search criteria after the server's reason, so the faulty column
        // can be seen in the text.
        EXPECT_TRUE(error.Message().contains(u"\rCriterio de Busqueda :\r"_s)) << error.what();
        EXPECT_TRUE(error.Message().contains(u"SIN_COLU"_s)) << error.what();
    }
    // The error arrives before any window or message is shown; reporting it is left to the caller.
    EXPECT_TRUE(FSesion.Ui.History().isEmpty());
    EXPECT_FALSE(Lista().Active());

    // A lookup the window never connected says so.
    FLupa->SetServidor(nullptr);
    try {
        FLupa->EjecutarLupa();
        ADD_FAILURE() << "a lookup without a server ran";
    } catch (const Exception &error) {
        // The component is named by the object name given in SetUp, which is how the lookup at
        // fault can be recognised.
        EXPECT_TRUE(error.Message().startsWith(u"El componente KPFldCodEmpl no tiene servidor asignado"_s))
            << error.what();
    }
    EXPECT_TRUE(FSesion.Ui.History().isEmpty());
}

TEST_F(CapturaTest, OnTheDesktopTheWindowRunsModallyAndAnswersWithItsButtons)
{
    DesktopUi escritorio;
    TCaptura captura(nullptr, escritorio);
    // Replaces the scripted window for this lookup. Lista() and Hijo() still look into FCaptura,
    // so this test finds its children on the local window.
    FLupa->SetCaptura(&captura);
    struct {
        const char16_t *Boton;
        bool Elegido;
    } casos[] = {{u"BitBtnAceptar", true}, {u"BitBtn2", false}};
    for (const auto &caso : casos) {
        SCOPED_TRACE(QString::fromUtf16(caso.Boton).toStdString());
        // The record stays in insert state between the two cases, so the code written by the
        // accepted one must be removed before the cancelled one.
        Destino().FieldByName(u"COD_EMPL"_s).Clear();
        bool visible = false;
        QString codigo;
        // EjecutarLupa blocks in the window's own event loop, so the steps are queued beforehand
        // and run once that loop starts. The locals captured by reference are still alive then,
        // because the call has not returned.
        QTimer::singleShot(0, &captura, [&] {
            visible = captura.isVisible() && captura.isModal();
            codigo = captura.findChild<SClientDataSet *>(u"CdsTmp"_s)->FieldByName(u"COD_EMPL"_s).AsString();
            // The click ends the modal loop; without it EjecutarLupa would not return.
            captura.findChild<QPushButton *>(QString::fromUtf16(caso.Boton))->click();
        });
        EXPECT_EQ(FLupa->EjecutarLupa(), caso.Elegido);
        EXPECT_TRUE(visible);
        EXPECT_FALSE(captura.isVisible());
        EXPECT_EQ(Destino().FieldByName(u"COD_EMPL"_s).AsString(), caso.Elegido ? codigo : QString());
    }
}
