// The process window's frame without a server: its layout and names, the centred accept
// panel, Tab handling, modal dialogs, hints, the error display and the About window.

#include "data/dataset/SClientDataSet.h"
#include "data/dataset/TDataSet.h"
#include "framework/gnproce/EtiquetaEstado.h"
#include "framework/gnproce/acerca/PBJustOne.h"
#include "framework/gnproce/acerca/UDependInfo.h"
#include "framework/gnproce/acerca/UGnAcerc.h"
#include "tests/framework/Screenshot.h"
#include "tests/framework/VentanaProcesosPrueba.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// The window is built from the session, the application and the scripted UI, so it is declared
// after them. Members are destroyed in reverse order, which makes the window go first while the
// objects it was given still exist.
class GnProceVentanaTest : public ::testing::Test {
protected:
    // Cleared before the test body runs, so it is already in place when a test shows the window.
    void SetUp() override { FVentana.Arrancar = false; }

    // Finds a descendant by object name and type. A function that returns a value cannot use
    // ASSERT, so a missing child records a failure with its name and the null pointer is handed
    // back.
    template <typename T = QWidget> T *Hijo(const QString &name) const
    {
        T *w = FVentana.findChild<T *>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }

    TSessionContext FSesion;
    ModuleApplication FAplicacion;
    test::ScriptedUi FUi;
    test::TVentanaPrueba FVentana{FSesion, FAplicacion, FUi};
};

TEST_F(GnProceVentanaTest, CarriesTheComponentsOfItsLayoutByTheirNames)
{
    // The lookup goes through QWidget, so a name passes only if a widget carries it; the concrete
    // class does not matter here.
    for (const QString &name :
         {u"GridPanel1"_s,  u"PnlMenu"_s,       u"cmbEmpresa"_s,   u"NotasZelnor"_s, u"PnlZelnoR"_s,
          u"ImgZelnoR"_s,   u"ScBFrm"_s,        u"PnlOkCancel"_s,  u"KSDBQbe1"_s,    u"BitBtnAcepta"_s,
          u"BitBtnAyuda"_s, u"BitBtnCancela"_s, u"ProgressBar1"_s, u"PnlStatus"_s,   u"PD"_s,
          u"pnlEmpresa"_s,  u"pnlUsuario"_s,    u"pnlPrograma"_s,  u"PnlMotor"_s,    u"MnMnuPrincipal"_s})
        Hijo(name);
    // These are looked up as plain QObject because a search for QWidget would pass over any object
    // that is not a widget.
    for (const QString &name :
         {u"DCOMCnction"_s, u"DtsFrm"_s, u"CdsTemporal"_s, u"CdsGnEmpre"_s, u"PBJustOne1"_s})
        EXPECT_NE(FVentana.findChild<QObject *>(name), nullptr) << name.toStdString();

    EXPECT_EQ(Hijo<QToolButton>(u"KSDBQbe1"_s)->text(), u"&Selección"_s);
    EXPECT_EQ(Hijo<QToolButton>(u"KSDBQbe1"_s)->toolTip(), u"Selección y ordenamientos"_s);
    EXPECT_TRUE(Hijo<QPushButton>(u"BitBtnAcepta"_s)->isDefault());
    // isHidden asks about the button's own state. isVisible would also be false for any child of a
    // window that is not on screen, so it would prove nothing.
    EXPECT_TRUE(Hijo<QPushButton>(u"BitBtnAyuda"_s)->isHidden());
    EXPECT_TRUE(Hijo<QPushButton>(u"BitBtnCancela"_s)->isHidden());

    // The texts include the mnemonic ampersands. The third menu is only counted, and the size is
    // asserted first because the lines below index into the list.
    const auto menus = Hijo<QMenuBar>(u"MnMnuPrincipal"_s)->actions();
    ASSERT_EQ(menus.size(), 3);
    EXPECT_EQ(menus[0]->text(), u"E&xportar Datos"_s);
    EXPECT_EQ(menus[1]->text(), u"&Parámetros"_s);
    QStringList parametros;
    for (const QAction *a : menus[1]->menu()->actions())
        parametros << a->text();
    EXPECT_EQ(parametros, (QStringList{u"Digi&Flags"_s, u"Librerías Vinculadas"_s}));

    // The language component was created with the window and is found by name.
    ASSERT_NE(KListComponents(), nullptr);
    EXPECT_NE(KListComponents()->ItemByName(u"KLngDefiZelnor"_s), nullptr);
    // The same list also holds an entry for the linked-libraries menu item, so it is reached by
    // name like the language component.
    EXPECT_NE(KListComponents()->ItemByName(u"MnuParametrosDependInfo"_s), nullptr);
}

TEST_F(GnProceVentanaTest, TheAcceptPanelIsCentredOnEveryResize)
{
    auto *panel = Hijo(u"PnlOkCancel"_s);
    panel->setFixedWidth(238);
    // Inside the host's frame, whose size the window takes.
    QWidget marco;
    marco.resize(501, 400);
    FVentana.setParent(&marco);
    marco.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&marco));
    // Measured in the window: the space left of the panel equals the space right of it (a
    // pixel apart for an odd difference), wherever the panel's own parent sits.
    for (const int ancho : {501, 800, 200}) {
        marco.resize(ancho, 400);
        ASSERT_EQ(FVentana.width(), ancho);
        const int izquierda = panel->mapTo(&FVentana, QPoint(0, 0)).x();
        const int derecha = FVentana.width() - (izquierda + panel->width());
        EXPECT_LE(std::abs(izquierda - derecha), 1) << ancho << ": " << izquierda << " | " << derecha;
    }
    FVentana.setParent(nullptr);
}

TEST_F(GnProceVentanaTest, TabMovesTheFocusExceptInsideADataGrid)
{
    auto *editor = new QLineEdit;
    editor->setObjectName(u"Editor"_s);
    auto *memo = new QPlainTextEdit;
    memo->setObjectName(u"Memo"_s);
    auto *modelo = new QStandardItemModel(2, 3, &FVentana);
    auto *rejilla = new QTableView;
    rejilla->setObjectName(u"Rejilla"_s);
    rejilla->setModel(modelo);
    // The widgets are added as editor, memo and grid, the order in which the cases below expect
    // Tab to walk through them.
    FVentana.AreaTrabajo()->addWidget(editor);
    FVentana.AreaTrabajo()->addWidget(memo);
    FVentana.AreaTrabajo()->addWidget(rejilla);
    FVentana.show();
    // QApplication::focusWidget follows the active window, so without this setFocus would not show
    // up in the checks below.
    QApplication::setActiveWindow(&FVentana);

    // The backward case sends Tab with the Shift modifier, not the separate Backtab key.
    struct Case {
        QWidget *Desde;
        Qt::KeyboardModifiers Modificadores;
        QWidget *Hacia;
    } cases[] = {
        {editor, Qt::NoModifier, memo},
        {memo, Qt::NoModifier, rejilla}, // the memo does not take the tab as text
        {memo, Qt::ShiftModifier, editor},
    };
    for (const Case &c : cases) {
        c.Desde->setFocus();
        // The starting point is asserted because a focus that never reached the source widget
        // would make the check after the key meaningless.
        ASSERT_EQ(QApplication::focusWidget(), c.Desde);
        QTest::keyClick(c.Desde, Qt::Key_Tab, c.Modificadores);
        EXPECT_EQ(QApplication::focusWidget(), c.Hacia) << c.Desde->objectName().toStdString();
    }
    EXPECT_TRUE(memo->toPlainText().isEmpty());

    // Inside the grid the key is the grid's: the focus stays and the current cell moves on.
    rejilla->setFocus();
    // Tab needs a current cell to start from; from row 0, column 0 it goes to column 1 of the same
    // row.
    rejilla->setCurrentIndex(modelo->index(0, 0));
    QTest::keyClick(rejilla, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), rejilla);
    EXPECT_EQ(rejilla->currentIndex(), modelo->index(0, 1));
}

TEST_F(GnProceVentanaTest, AModalDialogDisablesTheWindowUntilItCloses)
{
    FVentana.show();
    const QStringList partes{u"MnMnuPrincipal"_s, u"GridPanel1"_s, u"ScBFrm"_s, u"PnlStatus"_s};
    // A control the rights disabled before the dialog stays disabled after it.
    Hijo(u"BitBtnAcepta"_s)->setEnabled(false);
    // The dialogs of the selection and of the notes belong to controls inside the parts.
    const struct {
        const char16_t *Dueno;
        const char16_t *Vecino; // a control of the same part, beside the dialog's owner
    } casos[] = {
        {u"FrmFerrox", u"cmbEmpresa"}, {u"PnlOkCancel", u"ProgressBar1"}, {u"NotasZelnor", u"cmbEmpresa"}};
    for (const auto &c : casos) {
        SCOPED_TRACE(QString::fromUtf16(c.Dueno).toStdString());
        QWidget *dueno =
            c.Dueno == std::u16string_view(u"FrmFerrox") ? &FVentana : Hijo(QString::fromUtf16(c.Dueno));
        QDialog dialogo(dueno);
        auto *cerrar = new QPushButton(u"Cerrar"_s, &dialogo);
        QObject::connect(cerrar, &QPushButton::clicked, &dialogo, &QDialog::accept);
        QStringList habilitadas;
        bool vecino = true;
        bool dialogoHabilitado = false;
        QTimer::singleShot(0, &dialogo, [&] {
            for (const QString &parte : partes)
                if (Hijo(parte)->isEnabled() && !Hijo(parte)->isAncestorOf(dueno))
                    habilitadas << parte;
            vecino = Hijo(QString::fromUtf16(c.Vecino))->isEnabled();
            dialogoHabilitado = dialogo.isEnabled() && cerrar->isEnabled();
            QTest::mouseClick(cerrar, Qt::LeftButton);
        });
        // A dialog that could not be used would never close: it is closed for the test.
        QTimer::singleShot(3000, &dialogo, &QDialog::reject);
        EXPECT_EQ(dialogo.exec(), QDialog::Accepted) << "the dialog's own button did not answer";
        EXPECT_TRUE(habilitadas.isEmpty()) << habilitadas.join(u", "_s).toStdString();
        EXPECT_FALSE(vecino);
        EXPECT_TRUE(dialogoHabilitado) << "the dialog itself must stay usable";
        for (const QString &parte : partes)
            EXPECT_TRUE(Hijo(parte)->isEnabled()) << parte.toStdString();
        EXPECT_TRUE(Hijo(QString::fromUtf16(c.Vecino))->isEnabled());
        EXPECT_TRUE(Hijo(u"KSDBQbe1"_s)->isEnabled());
        EXPECT_FALSE(Hijo(u"BitBtnAcepta"_s)->isEnabled());
    }
}

TEST_F(GnProceVentanaTest, HintsShowInTheStatusPanelAndLeaveTheIdleCaption)
{
    auto *PD = Hijo<QLabel>(u"PD"_s);
    EXPECT_EQ(PD->text(), u"Listo"_s);
    // The enter and leave handlers are called directly, so no real mouse movement is needed. The
    // text shown is the button's tooltip.
    FVentana.ObjectMouseEnter(Hijo(u"KSDBQbe1"_s));
    EXPECT_EQ(PD->text(), u"Selección y ordenamientos"_s);
    FVentana.ObjectMouseLeave(Hijo(u"KSDBQbe1"_s));
    EXPECT_EQ(PD->text(), u"Listo"_s);
    // A control without a hint leaves the caption as it is.
    FVentana.ObjectMouseEnter(Hijo(u"PnlStatus"_s));
    EXPECT_EQ(PD->text(), u"Listo"_s);
    FVentana.MostrarAyuda(u"Otra ayuda"_s);
    EXPECT_EQ(PD->text(), u"Otra ayuda"_s);
    // An empty hint means going back to the idle caption, not showing an empty one.
    FVentana.MostrarAyuda(QString());
    EXPECT_EQ(PD->text(), u"Listo"_s);
}

TEST_F(GnProceVentanaTest, UnhandledErrorsReachTheErrorDisplayWithTheirKindAndResetTheCursor)
{
    // Stands for work that was under way when the error came. An override cursor left behind would
    // keep the whole application showing the wait shape, so a null override cursor is expected
    // after the first error.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FVentana.AppException(std::make_exception_ptr(EDatabaseError(u"CdsGnEmpre: tabla bloqueada"_s)));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    FVentana.AppException(std::make_exception_ptr(EConvertError(u"'1a' is not a valid integer value"_s)));
    // The size is asserted before indexing. The entries are in order of arrival, and their letters
    // match those LetraTipoError gives for the same classes.
    ASSERT_EQ(FVentana.Errores.size(), 2);
    EXPECT_EQ(FVentana.Errores[0].Letra, u"D"_s);
    EXPECT_EQ(FVentana.Errores[0].Mensaje, u"CdsGnEmpre: tabla bloqueada"_s);
    EXPECT_EQ(FVentana.Errores[1].Letra, u"C"_s);
}

TEST_F(GnProceVentanaTest, BeforePostChainsToTheFirstRegistrationOfTheDataset)
{
    SClientDataSet uno, dos;
    QStringList llamados;
    // The first handler stays in force: the second registration for the same dataset neither
    // replaces it nor adds to it, so one call yields a single "uno".
    FVentana.RegistrarBeforePost(&uno, [&](TDataSet &) { llamados << u"uno"_s; });
    FVentana.RegistrarBeforePost(&uno, [&](TDataSet &) { llamados << u"uno otra vez"_s; });
    // An empty handler may be registered; running the master handler for that dataset must then
    // simply do nothing.
    FVentana.RegistrarBeforePost(&dos, {});
    FVentana.BeforePostMaestro(uno);
    FVentana.BeforePostMaestro(dos);
    EXPECT_EQ(llamados, QStringList{u"uno"_s});
}

TEST_F(GnProceVentanaTest, TheLogoOpensTheAboutWindowWithTheSessionsVersions)
{
    // The session is filled after the window was built, so the expected texts can only appear if
    // the window reads the caller's session object when the About window opens.
    FSesion.gStPrograma = u"KFerrox"_s;
    FSesion.gStVersionCliente = u"2.4.1"_s;
    FSesion.gStFechaCliente = u"01/05/2024 10:00"_s;
    QMap<QString, QString> textos;
    QString titulo;
    // The answer has to be queued before the click, because the click does not return until the
    // modal window has been answered. The texts are copied out here, so the checks afterwards do
    // not need the window itself.
    FUi.AnswerModal([&](QObject *ventana) {
        auto *acerca = qobject_cast<TFrmGnAcerc *>(ventana);
        EXPECT_NE(acerca, nullptr);
        if (!acerca)
            return ModalResult::Cancel;
        titulo = acerca->windowTitle();
        for (const QLabel *l : acerca->findChildren<QLabel *>())
            textos[l->objectName()] = l->text();
        test::Screenshot(*acerca, u"acerca-de.png"_s);
        return ModalResult::Ok;
    });
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QTest::mouseClick(Hijo(u"ImgZelnoR"_s), Qt::LeftButton);
    EXPECT_TRUE(FUi.AllAnswered());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(titulo, u"Acerca de ZELNOR HCM"_s);
    // The heading repeats the caption of the process window, while the About window's own title is
    // a fixed text.
    EXPECT_EQ(textos[u"LblTitulo"_s], FVentana.windowTitle());
    EXPECT_EQ(textos[u"LblArchivo"_s], u"KFerrox"_s);
    EXPECT_EQ(textos[u"LblVersionCliente"_s], u"2.4.1"_s);
    EXPECT_EQ(textos[u"LblFechaCliente"_s], u"01/05/2024 10:00"_s);
    // The amount of memory differs from run to run, so only the label's beginning is compared.
    EXPECT_TRUE(textos[u"LblMemoria"_s].startsWith(u"Memoria:"_s)) << textos[u"LblMemoria"_s].toStdString();
}

TEST_F(GnProceVentanaTest, TheSingleInstanceGuardCountsWindowsOfTheSameClassAndTitle)
{
    QWidget otra; // another class with the same title is not an instance
    otra.setWindowTitle(FVentana.windowTitle());
    otra.show();
    FVentana.show();
    test::TVentanaPrueba segunda{FSesion, FAplicacion, FUi};
    segunda.Arrancar = false;
    segunda.show();
    const auto *guardia = FVentana.findChild<TPBJustOne *>(u"PBJustOne1"_s);
    const auto *guardiaSegunda = segunda.findChild<TPBJustOne *>(u"PBJustOne1"_s);
    ASSERT_TRUE(guardia && guardiaSegunda);
    EXPECT_EQ(guardia->Instancias(), 1);
    EXPECT_EQ(guardiaSegunda->Instancias(), 2);
    segunda.setWindowTitle(u"Otro programa"_s);
    EXPECT_EQ(guardia->Contar(), 1);
}

TEST(AcercaDe, FreeMemoryIsWhatTheKernelReportsAvailable)
{
    // 23.5 GB of which 1 GB in use: most of the rest is page cache the kernel may drop.
    const QByteArray meminfo = "MemTotal:       24641536 kB\n"
                               "MemFree:         1572864 kB\n"
                               "MemAvailable:   23592960 kB\n"
                               "Buffers:          314572 kB\n"
                               "Cached:         20971520 kB\n";
    const TMemoria memoria = MemoriaDeMeminfo(meminfo);
    EXPECT_EQ(memoria.Total, 24641536ull * 1024);
    EXPECT_EQ(memoria.Libre, 23592960ull * 1024);
    EXPECT_EQ(memoria.Usada, 1048576ull * 1024);
    EXPECT_EQ(TextoBytes(memoria.Usada), u"1,0 GB"_s);
    EXPECT_EQ(MemoriaDeMeminfo("MemTotal: 1024 kB\nMemFree: 512 kB\n").Total, 0u); // no MemAvailable

    // This machine: in use is total less available.
    const TMemoria aqui = MemoriaEquipo();
    ASSERT_GT(aqui.Total, 0u);
    EXPECT_EQ(aqui.Usada + aqui.Libre, aqui.Total);
}

TEST_F(GnProceVentanaTest, TheLinkedLibrariesListTheQtLibrariesOfThisProcess)
{
    const QList<TLibreriaVinculada> librerias = LibreriasVinculadas();
    // The name is matched by its beginning because a library file name goes on with suffixes and
    // version digits.
    const auto core = std::find_if(librerias.begin(), librerias.end(),
                                   [](const auto &l) { return l.Nombre.startsWith(u"libQt6Core"_s); });
    // Guards the dereferences below: the end iterator must not be read.
    ASSERT_NE(core, librerias.end());
    EXPECT_EQ(core->Version, QString::fromLatin1(qVersion()));
    EXPECT_GT(core->Tamano, 0);

    FUi.AnswerModal([&](QObject *ventana) {
        auto *dialogo = qobject_cast<TDlgDependInfo *>(ventana);
        EXPECT_NE(dialogo, nullptr);
        if (dialogo) {
            // The dialog is expected to show one row per library, the same number as the list
            // taken directly above.
            EXPECT_EQ(dialogo->findChild<QTableWidget *>(u"GrdLibrerias"_s)->rowCount(), librerias.size());
            test::Screenshot(*dialogo, u"librerias-vinculadas.png"_s);
        }
        return ModalResult::Ok;
    });
    // Index 1 twice is the second menu and its second entry, the linked libraries under the
    // parameters menu. Inserting a menu or an entry before them changes what this triggers.
    FVentana.findChild<QMenuBar *>()->actions()[1]->menu()->actions()[1]->trigger();
    EXPECT_TRUE(FUi.AllAnswered());
}

} // namespace

namespace {

// A message longer than the status panel is cut with an ellipsis, does not widen the window,
// and its tooltip shows it whole.
TEST_F(GnProceVentanaTest, ALongStatusTextIsCutAndWholeInItsTooltip)
{
    FVentana.resize(900, 600);
    FVentana.show();
    const int anchoMinimo = FVentana.minimumSizeHint().width();
    auto *PD = Hijo<TEtiquetaEstado>(u"PD"_s);
    ASSERT_NE(PD, nullptr);
    const QString largo = u"El almacén de documentos no responde en http://127.0.0.1:8720/ServicioDocumentos/"
                          u"NativeStorage; los anexos siguen vinculados. Inténtelo de nuevo o revise el "
                          u"servicio \"M\" de la empresa."_s;
    FVentana.MostrarAyuda(largo);
    EXPECT_EQ(PD->text(), largo);
    EXPECT_TRUE(PD->Recortado());
    EXPECT_TRUE(PD->TextoVisible().endsWith(u'…')) << PD->TextoVisible().toStdString();
    EXPECT_LE(PD->fontMetrics().horizontalAdvance(PD->TextoVisible()), PD->contentsRect().width());
    EXPECT_EQ(FVentana.minimumSizeHint().width(), anchoMinimo);
    QHelpEvent ayuda(QEvent::ToolTip, PD->rect().center(), PD->mapToGlobal(PD->rect().center()));
    QCoreApplication::sendEvent(PD, &ayuda);
    EXPECT_EQ(QToolTip::text(), largo);

    FVentana.MostrarAyuda(u"Corto"_s);
    EXPECT_FALSE(PD->Recortado());
    EXPECT_EQ(PD->TextoVisible(), u"Corto"_s);
}

} // namespace
