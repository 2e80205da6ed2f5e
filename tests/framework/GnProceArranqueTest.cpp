// The process window's session start-up against the reference application server with the
// demo users of each kind: login, launch marker, rights, companies, status panel, company
// change, the bridge, an unreachable server and closing. With KFERROX_SCREENSHOT_DIR set, the
// started window and the messages refused users see are written there.

#include "components/controls/KsFecha.h"
#include "components/controls/UKNavegador.h"
#include "components/lookup/KPField.h"
#include "data/dataset/SClientDataSet.h"
#include "data/dataset/SDataSource.h"
#include "data/dataset/TClientDataSet.h"
#include "data/dataset/TField.h"
#include "framework/comandos/DlgDigiflags.h"
#include "lumo/LaunchMarkerStore.h"
#include "lumo/error/DlgMostrarError.h"
#include "tests/framework/AdministrarBase.h"
#include "tests/framework/ProxyLogin.h"
#include "tests/framework/Screenshot.h"
#include "tests/framework/VentanaProcesosPrueba.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// Looks up the password of a demo user in a text file of user;password lines. The result is a null
// string if the file cannot be opened or the user is not in it, and the session then carries an
// empty password.
QString ClaveDemo(const QString &usuario)
{
    QFile archivo(QDir(test::SourceDir()).filePath(u"db/demo/passwords.txt"_s));
    if (!archivo.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    while (!archivo.atEnd()) {
        const QString linea = QString::fromUtf8(archivo.readLine()).trimmed();
        // The semicolon is part of the comparison, so a user whose name merely begins with the one
        // searched for does not match. For MGOMEZ the password starts at 6 + 1 = 7, just past it.
        if (linea.startsWith(usuario + u';'))
            return linea.mid(usuario.size() + 1);
    }
    return QString();
}

class GnProceArranqueTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FDir = new QTemporaryDir;
        FDb = QDir(FDir->path()).filePath(u"kferrox.db"_s);
        QProcess semilla;
        test::StopWithTest(semilla);
        semilla.setProcessChannelMode(QProcess::MergedChannels);
        semilla.start(test::BinPath(u"kferrox-appserver"_s),
                      {u"--db"_s, FDb, u"--init-db"_s, u"--seed"_s, u"demo"_s});
        if (!semilla.waitForFinished(60000) || semilla.exitCode() != 0) {
            FError = u"seeding the demo database failed: "_s + QString::fromLocal8Bit(semilla.readAll());
            return;
        }
        FServidor = new test::ServerProcess;
        if (!FServidor->StartOnFreePort(u"kferrox-appserver"_s, {u"--db"_s, FDb}))
            FError = u"kferrox-appserver did not start: "_s + FServidor->Output();
        FPuerto = FServidor->Port();
    }
    static void TearDownTestSuite()
    {
        delete FServidor;
        FServidor = nullptr;
        delete FDir;
        FDir = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(FError.isEmpty()) << FError.toStdString();
        ASSERT_TRUE(FHome.isValid());
        FOldHome = qgetenv("ZELNOR_HOME");
        // Points the program at an empty directory of this test, so that files of the person
        // running it are neither read nor changed. The old value is put back in TearDown.
        qputenv("ZELNOR_HOME", QFile::encodeName(FHome.path()));
        // Lets the test host receive the module's requests, so that tests can count the requested
        // terminations.
        FAnfitrion.Registrar(FAplicacion);
        Registrar(FPuerto, 0);
    }
    void TearDown() override
    {
        // The window is destroyed first, while the environment and the members it refers to are
        // still those it started with.
        FVentana.reset();
        qputenv("ZELNOR_HOME", FOldHome);
    }

    // The server registry of the connection: the application server and the bridge's ports.
    void Registrar(quint16 servidor, quint16 puente)
    {
        // Builds a new registry instead of changing the old one. Crear hands the current one to
        // the window's connection, so call this before creating the window.
        FRegistro = std::make_shared<TServerRegistry>();
        FRegistro->Register({QString::fromUtf16(kNombreServidor),
                             QUuid::fromString(QString::fromUtf16(kGuidServidor)),
                             servidor,
                             {}});
        // Port 0 means that no bridge is registered.
        if (puente)
            FRegistro->Register({QString::fromUtf16(kNombreServidorNet),
                                 QUuid::fromString(QString::fromUtf16(kGuidServidorNet)),
                                 puente,
                                 {}});
    }

    // The host's session for a demo user, as the load entry point leaves it.
    void Sesion(const QString &usuario, const QString &empresaTipo, const QString &protocolo = u"DCOM"_s)
    {
        // Fills in the fields a host would set before loading the module. In empresaTipo the
        // digits are the company and the letter the user type, so "1C" is company 1 with type C. A
        // second call within a test overwrites these fields but leaves the others as the earlier
        // start left them.
        FSesion.gStProtocolo = protocolo;
        FSesion.gStServidor = u"127.0.0.1"_s;
        FSesion.gStUsuarioHost = usuario;
        FSesion.gStDatoLogin3 = ClaveDemo(usuario);
        FSesion.gStEmpresaTipo = empresaTipo;
        FSesion.gStVersionCliente = u"1.0.0"_s;
        FSesion.gStFechaCliente = u"22/12/2026 08:00"_s;
        FSesion.gStGuidServidor = QString::fromUtf16(kGuidServidor);
        FSesion.gStNombreServidor = QString::fromUtf16(kNombreServidor);
        FSesion.gStGuidServidorNet = QString::fromUtf16(kGuidServidorNet);
        FSesion.gStNombreServidorNet = QString::fromUtf16(kNombreServidorNet);
        FSesion.gStTokenPublico = QString::fromUtf16(kTokenPublico);
    }

    // Creates the window without showing it, which gives a test the chance to add datasets and
    // controls before the start-up. An earlier window is destroyed by the assignment, so
    // references to it must not be used after this call.
    test::TVentanaPrueba &Crear(int plazoMs = 10000)
    {
        FVentana = std::make_unique<test::TVentanaPrueba>(FSesion, FAplicacion, FUi, FHome.path());
        FVentana->DCOMCnction()->SetRegistry(FRegistro);
        FVentana->SetPlazoArranque(plazoMs);
        return *FVentana;
    }
    // Showing the window runs the start-up, and tests check the results as soon as this returns.
    // The limit goes to SetPlazoArranque in milliseconds.
    test::TVentanaPrueba &Arrancar(int plazoMs = 10000)
    {
        Crear(plazoMs).show();
        return *FVentana;
    }

    template <typename T = QWidget> T *Hijo(const QString &name) const
    {
        T *w = FVentana->findChild<T *>(name);
        // Records a failure but does not stop the test, and null is still returned. Callers use
        // the result directly, so the name and type must match an existing child.
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QStringList Empresas() const
    {
        QStringList nombres;
        auto *lista = Hijo<QComboBox>(u"cmbEmpresa"_s);
        for (int i = 0; i < lista->count(); ++i)
            nombres << lista->itemText(i);
        return nombres;
    }
    QString Errores() const
    {
        QStringList textos;
        for (const test::TErrorMostrado &e : FVentana->Errores)
            textos << e.Letra + u": "_s + e.Mensaje;
        return textos.join(u'\n');
    }
    QColor Fondo(const QString &segmento) const
    {
        // Asks the widget for its own background role, since the palette entry that paints the
        // background can differ between widgets.
        const QWidget *w = Hijo(segmento);
        return w->palette().color(w->backgroundRole());
    }

    // What the administrator changes past the server (users, web services).
    static void Administrar(const QString &statement, const QVariantList &values)
    {
        test::AdministrarBase(FDb, statement, values);
    }

    // Pointers, so that SetUpTestSuite and TearDownTestSuite decide when the directory and the
    // server come into being and go.
    static inline QTemporaryDir *FDir = nullptr;
    static inline QString FDb;
    static inline test::ServerProcess *FServidor = nullptr;
    static inline quint16 FPuerto = 0;
    static inline QString FError;

    QTemporaryDir FHome;
    QByteArray FOldHome;
    std::shared_ptr<TServerRegistry> FRegistro;
    TSessionContext FSesion;
    ModuleApplication FAplicacion;
    test::TAnfitrionPrueba FAnfitrion;
    test::ScriptedUi FUi;
    std::unique_ptr<test::TVentanaPrueba> FVentana;
};

TEST_F(GnProceArranqueTest, ATypeCUserWithTwoCompaniesStartsInTheSessionsCompany)
{
    Sesion(u"MGOMEZ"_s, u"1C"_s);
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    EXPECT_TRUE(FUi.History().isEmpty());
    EXPECT_EQ(FAnfitrion.Terminaciones, 0);

    // This list and CodigosEmpresa run in parallel: the position in the combo box is the index of
    // the company code, so row 0 belongs to code "1".
    EXPECT_EQ(Empresas(),
              (QStringList{u"INDUSTRIAS ANDINAS S.A."_s, u"COMERCIALIZADORA DEL CARIBE LTDA."_s}));
    EXPECT_EQ(v.CodigosEmpresa(), (QStringList{u"1"_s, u"2"_s}));
    EXPECT_EQ(Hijo<QComboBox>(u"cmbEmpresa"_s)->currentIndex(), 0);
    EXPECT_EQ(FSesion.gStEmpresa, u"1"_s);
    EXPECT_EQ(FSesion.gInEmpresaActual, 1);
    EXPECT_EQ(FSesion.gStTipoUsuario, u"C"_s);
    // The session went in with "1C". The start-up has appended the two permission characters the
    // server gave this user, and gStPermiso2 is "S" as well.
    EXPECT_EQ(FSesion.gStEmpresaTipo, u"1CSS"_s);
    EXPECT_EQ(FSesion.gStPermiso2, u"S"_s);
    EXPECT_FALSE(FSesion.gBoAuditor);
    EXPECT_FALSE(FSesion.gStIpCliente.isEmpty());
    EXPECT_TRUE(Hijo(u"BitBtnAcepta"_s)->isEnabled());
    EXPECT_TRUE(Hijo(u"KSDBQbe1"_s)->isEnabled());

    EXPECT_EQ(Hijo<QLabel>(u"pnlUsuario"_s)->text(), FSesion.gStUsuarioWindows + u":MGOMEZ"_s);
    EXPECT_EQ(Hijo<QLabel>(u"pnlEmpresa"_s)->text(), u"1 - INDUSTRIAS ANDINAS S.A."_s);
    EXPECT_EQ(Hijo<QLabel>(u"pnlPrograma"_s)->text(), u"KFerrox"_s);
    // The third entry of the menu bar serves as a text line for engine, database and protocol.
    // Only its two ends are compared, because the database part differs from run to run.
    const QString linea = Hijo<QMenuBar>(u"MnMnuPrincipal"_s)->actions()[2]->text();
    EXPECT_TRUE(linea.startsWith(u"    Motor :SQLITE  Base: "_s)) << linea.toStdString();
    EXPECT_TRUE(linea.endsWith(u"     Protocolo: DCOM"_s)) << linea.toStdString();
    EXPECT_EQ(Fondo(u"PnlMotor"_s), QColor(0, 128, 128));
    EXPECT_EQ(FSesion.gLsVariablesDigiflags.size(), 2)
        << FSesion.gLsVariablesDigiflags.join(u',').toStdString();
    EXPECT_EQ(v.CantHilos(), 4);
    EXPECT_FALSE(v.TrazaActiva());
    // The demo date format (dd/mm/yyyy) rewrites the client's date.
    EXPECT_EQ(FSesion.gStFechaCliente, u"22/12/2026 08:00:00"_s);
    // Hints of the wired components show in the status panel.
    QEvent entra(QEvent::Enter);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the hint can be checked in the next line.
    QCoreApplication::sendEvent(Hijo(u"KSDBQbe1"_s), &entra);
    EXPECT_EQ(Hijo<QLabel>(u"PD"_s)->text(), u"Selección y ordenamientos"_s);
    QEvent sale(QEvent::Leave);
    QCoreApplication::sendEvent(Hijo(u"KSDBQbe1"_s), &sale);
    EXPECT_EQ(Hijo<QLabel>(u"PD"_s)->text(), u"Listo"_s);
    test::Screenshot(v, u"proceso-iniciado.png"_s);
}

TEST_F(GnProceArranqueTest, TheLanguageStepTranslatesEveryDataModuleOfTheApplication)
{
    test::ServerProcess traductor; // the definitions shipped beside the binary
    ASSERT_TRUE(traductor.StartOnFreePort(u"kferrox-translate"_s, {})) << traductor.Output().toStdString();
    Administrar(u"UPDATE GN_USUAR SET COD_LANG = ? WHERE COD_USUA = ?"_s, {2, u"MGOMEZ"_s});
    Administrar(u"UPDATE GN_WEBSE SET WES_URLU = ? WHERE TIP_SERV = ?"_s,
                {u"http://127.0.0.1:%1/SKWsAesml.svc/soap"_s.arg(traductor.Port()), u"EML"_s});
    // Two data modules the application holds, as the library's and the importer's are.
    QObject modulos[2];
    TClientDataSet *empleados[2];
    for (int i = 0; i < 2; ++i) {
        modulos[i].setObjectName(u"DtmPrueba%1"_s.arg(i));
        empleados[i] = new TClientDataSet(&modulos[i]);
        empleados[i]->SetName(u"CdsEmpleados"_s);
        empleados[i]->AddField(u"COD_EMPL"_s, TFieldType::ftInteger);
        empleados[i]->CreateDataSet();
        auto *fuente = new SDataSource(&modulos[i]);
        fuente->SetName(u"DtsEmpleados"_s);
        fuente->SetDataSet(empleados[i]);
        FAplicacion.AddDataModule(&modulos[i]);
    }
    Sesion(u"MGOMEZ"_s, u"1C"_s);
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    EXPECT_EQ(Hijo<QPushButton>(u"BitBtnAcepta"_s)->text(), u"&OK"_s); // the window itself
    for (TClientDataSet *ds : empleados)
        EXPECT_EQ(ds->FieldByName(u"COD_EMPL"_s).DisplayLabel(), u"ID number"_s)
            << ds->parent()->objectName().toStdString();
}

TEST_F(GnProceArranqueTest, TheWindowsComponentsAreWiredToTheSession)
{
    Sesion(u"MGOMEZ"_s, u"1C"_s);
    // Created but not yet shown, because the dataset and the extra controls must be in place when
    // the start-up goes through the window's components.
    test::TVentanaPrueba &v = Crear();
    SClientDataSet seleccion;
    seleccion.SetName(u"CdsSeleccion"_s);
    seleccion.SetProviderName(u"DtsPTemporal"_s);
    seleccion.SetRemoteServer(v.DCOMCnction());
    seleccion.SetCommandText(u"SELECT COD_EMPR, COD_EMPL, NOM_EMPL FROM BI_EMPLE"_s);
    v.SetDataSetSeleccion(&seleccion);
    // Created without parents; adding them to the work area's layout places them inside the
    // window, where the start-up can find them.
    auto *lupa = new TKPField(nullptr, FUi);
    auto *notas = new TKNotas(nullptr, FUi);
    auto *fecha = new TKsFecha(nullptr, FUi);
    auto *navegador = new TKNavegador(nullptr, FUi);
    auto *otraQbe = new TKSDBQbe(nullptr, FUi);
    for (QWidget *w :
         {static_cast<QWidget *>(lupa), static_cast<QWidget *>(notas), static_cast<QWidget *>(fecha),
          static_cast<QWidget *>(navegador), static_cast<QWidget *>(otraQbe)})
        v.AreaTrabajo()->addWidget(w);
    // Read before the window is shown, so a start-up that replaced the hints would be noticed in
    // the comparison further down.
    QStringList hintsPropios;
    for (int i = 0; i < kBotonesNavegador; ++i)
        hintsPropios << navegador->Boton(TNavigateBtn(i))->toolTip();
    v.show();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();

    EXPECT_EQ(lupa->Servidor(), v.DCOMCnction());
    EXPECT_EQ(lupa->iconSize(), QSize(28, 28));
    // Covers both the control added by this test and the window's own, which must be wired alike.
    for (TKNotas *n : {notas, v.Notas()}) {
        EXPECT_EQ(n->Servidor(), v.DCOMCnction());
        EXPECT_EQ(n->Usuario(), u"MGOMEZ"_s);
        EXPECT_EQ(n->Forma(), u"FrmFerrox"_s);
        EXPECT_EQ(n->toolTip(), u"Notas Importación de Anexos Individual y Masiva"_s);
    }
    EXPECT_EQ(notas->iconSize(), QSize(28, 28));
    EXPECT_EQ(fecha->iconSize(), QSize(28, 28));
    EXPECT_EQ(otraQbe->iconSize(), QSize(28, 28));
    EXPECT_EQ(navegador->height(), 28);
    for (int i = 0; i < kBotonesNavegador; ++i) // a navigator with its own hints keeps them
        EXPECT_EQ(navegador->Boton(TNavigateBtn(i))->toolTip(), hintsPropios[i]) << i;
    // The demo keeps notes for this window: the glyph says so.
    EXPECT_EQ(v.Notas()->Glyph(), u"NOTASB"_s);
    EXPECT_FALSE(v.Seleccion()->autoRaise());
    EXPECT_EQ(v.Seleccion()->FormatoFecha(), u"dd/mm/yyyy"_s);
    EXPECT_EQ(otraQbe->FormatoFecha(), u"dd/mm/yyyy"_s);

    // The selection opens empty, with its structure, in the session's company.
    EXPECT_EQ(v.Seleccion()->FCodEmpr, u"1"_s);
    EXPECT_TRUE(seleccion.Active());
    EXPECT_EQ(seleccion.RecordCount(), 0);
    EXPECT_NE(seleccion.FindField(u"NOM_EMPL"_s), nullptr);
    // The condition 1=0 matches no row, so opening the dataset brings the column structure without
    // loading a record.
    EXPECT_TRUE(seleccion.CommandText().contains(u"1=0"_s)) << seleccion.CommandText().toStdString();
}

TEST_F(GnProceArranqueTest, AHostFilterNamingASelectionFieldOpensTheSelectionWithIt)
{
    Sesion(u"MGOMEZ"_s, u"1C"_s);
    // Written as a continuation of a WHERE clause, starting with AND, and naming a column that the
    // selection also has.
    FSesion.gStFiltro = u"AND COD_EMPL > 0"_s;
    test::TVentanaPrueba &v = Crear();
    SClientDataSet seleccion;
    seleccion.SetName(u"CdsSeleccion"_s);
    seleccion.SetProviderName(u"DtsPTemporal"_s);
    seleccion.SetRemoteServer(v.DCOMCnction());
    // The fields are declared by hand because the dataset is still closed when the start-up looks
    // at it. This way COD_EMPL is already a known field by then.
    seleccion.AddField(u"COD_EMPR"_s, TFieldType::ftSmallint);
    seleccion.AddField(u"COD_EMPL"_s, TFieldType::ftFloat);
    seleccion.SetCommandText(u"SELECT COD_EMPR, COD_EMPL FROM BI_EMPLE"_s);
    v.SetDataSetSeleccion(&seleccion);
    v.show();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    EXPECT_FALSE(FSesion.gBoFiltroQbe) << "consumed once";
    ASSERT_TRUE(seleccion.Active());
    // The number of employees the demo data holds for company 1. It changes if the seed does.
    EXPECT_EQ(seleccion.RecordCount(), 180);
    // The statement has no company condition of its own, so finding only company 1 shows that the
    // start-up limits the selection to the session's company.
    for (seleccion.First(); !seleccion.Eof(); seleccion.Next())
        ASSERT_EQ(seleccion.FieldByName(u"COD_EMPR"_s).AsInteger(), 1);
}

TEST_F(GnProceArranqueTest, AnotherCompanyColoursTheStatusAndTheSessionsOneRestoresIt)
{
    Sesion(u"MGOMEZ"_s, u"1C"_s);
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    const QStringList segmentos{u"PD"_s, u"pnlUsuario"_s, u"pnlPrograma"_s, u"pnlEmpresa"_s};
    const QColor boton = v.palette().color(QPalette::Button);
    const QColor ayuda = v.palette().color(QPalette::ToolTipBase);
    // The colours come from the current palette and could coincide under some theme. The checks
    // below would then prove nothing, so the test stops here instead.
    ASSERT_NE(boton, ayuda);

    struct Case {
        int Indice;
        QString Empresa;
        QColor Color;
    } cases[] = {{1, u"2"_s, ayuda}, {0, u"1"_s, boton}};
    auto *lista = Hijo<QComboBox>(u"cmbEmpresa"_s);
    for (const Case &c : cases) {
        // Changing the index from code is not a choice made by a user, so the handler is called
        // explicitly afterwards.
        lista->setCurrentIndex(c.Indice);
        v.cmbEmpresaChange();
        ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
        EXPECT_EQ(FSesion.gStEmpresa, c.Empresa);
        EXPECT_EQ(FSesion.gInEmpresaActual, c.Empresa.toInt());
        EXPECT_EQ(v.CdsGnEmpre()->FieldByName(u"COD_EMPR"_s).AsInteger(), c.Empresa.toInt());
        for (const QString &s : segmentos)
            EXPECT_EQ(Fondo(s), c.Color) << s.toStdString() << " in company " << c.Empresa.toStdString();
        if (c.Indice == 1)
            test::Screenshot(v, u"proceso-otra-empresa.png"_s);
    }
    // The starting company stays as it was while gStEmpresa follows the combo box, which leaves
    // something to compare the shown company with.
    EXPECT_EQ(FSesion.gStEmpresaInicial, u"1"_s);
}

TEST_F(GnProceArranqueTest, UsersWhoMayLookButNotAcceptGetTheButtonsDisabled)
{
    struct Case {
        QString Usuario;
        QString EmpresaTipo;
        bool Auditor;
    } cases[] = {{u"JRUIZ"_s, u"1C"_s, false}, {u"AUDITOR"_s, u"1A"_s, true}};
    for (const Case &c : cases) {
        // Both users share one FSesion, so the permission and auditor values checked below must be
        // set anew by each start. Arrancar also replaces the previous window.
        Sesion(c.Usuario, c.EmpresaTipo);
        test::TVentanaPrueba &v = Arrancar();
        ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
        EXPECT_EQ(FSesion.gStPermiso2, u"N"_s) << c.Usuario.toStdString();
        EXPECT_EQ(FSesion.gBoAuditor, c.Auditor) << c.Usuario.toStdString();
        EXPECT_FALSE(Hijo(u"BitBtnAcepta"_s)->isEnabled()) << c.Usuario.toStdString();
        EXPECT_FALSE(Hijo(u"KSDBQbe1"_s)->isEnabled()) << c.Usuario.toStdString();
        EXPECT_FALSE(Empresas().isEmpty());
        // Lacking the right to accept is no reason to leave: the window stays open with its
        // company list filled.
        EXPECT_EQ(FAnfitrion.Terminaciones, 0);
    }
}

TEST_F(GnProceArranqueTest, TheInactiveUserIsRefusedAtLogin)
{
    Sesion(u"CPEREZ"_s, u"1C"_s);
    test::TVentanaPrueba &v = Arrancar();
    // A refused login arrives through the error display, not as a message box, and ends the
    // start-up before the companies are loaded. Unlike a user without rights, this one causes no
    // termination request.
    ASSERT_EQ(v.Errores.size(), 1) << Errores().toStdString();
    EXPECT_EQ(
        v.Errores[0].Mensaje,
        u"Error al iniciar sesión: El usuario CPEREZ está inactivo; consulte al administrador del sistema."_s);
    EXPECT_EQ(v.Errores[0].Letra, u"X"_s);
    EXPECT_TRUE(Empresas().isEmpty());
    EXPECT_EQ(FAnfitrion.Terminaciones, 0);

    // Built only for the picture; the start-up above has already been checked through the recorded
    // error.
    DlgMostrarError dialogo(nullptr, v.windowTitle(), v.Errores[0].Letra, v.Errores[0].Mensaje,
                            u"Exception"_s);
    test::Screenshot(dialogo, u"usuario-inactivo.png"_s);
}

TEST_F(GnProceArranqueTest, AUserTheServerGivesNoRightsCharactersIsRefusedAndTerminationRequested)
{
    // The reference server gives a user without companies no permission characters: the
    // rights check refuses the user before the companies are looked at.
    Sesion(u"LVARGAS"_s, u"1C"_s);
    FUi.AnswerMessage(ModalResult::Ok);
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    ASSERT_EQ(FUi.History().size(), 1);
    const QString texto = u"El Usuario No Tiene Permiso Para Acceder Al Programa"_s;
    EXPECT_EQ(FUi.History()[0].Text, texto);
    EXPECT_TRUE(Empresas().isEmpty());
    EXPECT_EQ(FAnfitrion.Terminaciones, 1);

    QMessageBox mensaje(QMessageBox::Critical, FAplicacion.Title(), texto, QMessageBox::Ok);
    test::Screenshot(mensaje, u"usuario-sin-empresas.png"_s);
}

TEST_F(GnProceArranqueTest, AUserWithoutCompaniesIsToldSoAndTheWindowStaysWithoutACompany)
{
    // Rights in the session's company, but the server says the user has no companies.
    test::TProxyLogin proxy(FPuerto, [](QJsonArray &r) { r[6] = test::TProxyLogin::Logico(false); });
    Registrar(proxy.Port(), 0);
    Sesion(u"MGOMEZ"_s, u"1C"_s);
    FUi.AnswerMessage(ModalResult::Ok);
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    ASSERT_EQ(FUi.History().size(), 1);
    EXPECT_EQ(FUi.History()[0].Text,
              u"El Usuario \"MGOMEZ\" no tiene permisos para la(s) empresa(s) del sistema."_s);
    EXPECT_TRUE(Empresas().isEmpty());
    EXPECT_EQ(FAnfitrion.Terminaciones, 0); // the window stays, without a company
    EXPECT_TRUE(v.isVisible());
    // The components were wired before the message.
    EXPECT_EQ(v.Notas()->Usuario(), u"MGOMEZ"_s);
}

TEST_F(GnProceArranqueTest, EachLoginMessageStopsTheStartUpAndRequestsTermination)
{
    struct Caso {
        const char *Nombre;
        QString Usuario; // of the session; the proxy logs in as MGOMEZ whatever it is
        test::TProxyLogin::Cambio Respuesta;
        QString Mensaje;
    };
    const Caso casos[] = {
        {"the server asks to stop", u"MGOMEZ"_s,
         [](QJsonArray &r) {
             r[3] = test::TProxyLogin::Texto(u"El sistema está en mantenimiento hasta las 18:00."_s);
             r[4] = test::TProxyLogin::Logico(true);
         },
         u"ZelnoR\rEl sistema está en mantenimiento hasta las 18:00."_s},
        {"no user", QString(), {}, u"ZelnoR\rNo Existe Usuario de Conexión a ZelnoR!!"_s},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.Nombre);
        test::TProxyLogin proxy(FPuerto, caso.Respuesta,
                                [](QJsonArray &p) { p[1] = test::TProxyLogin::Texto(u"MGOMEZ"_s); });
        Registrar(proxy.Port(), 0);
        Sesion(u"MGOMEZ"_s, u"1C"_s);
        FSesion.gStUsuarioHost = caso.Usuario;
        const qsizetype vistos = FUi.History().size();
        const int terminaciones = FAnfitrion.Terminaciones;
        FAplicacion.ResetTerminated();
        FUi.AnswerMessage(ModalResult::Ok);
        test::TVentanaPrueba &v = Arrancar();
        ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
        ASSERT_EQ(FUi.History().size(), vistos + 1);
        const auto &mensaje = FUi.History()[vistos];
        EXPECT_EQ(mensaje.Text, caso.Mensaje);
        EXPECT_EQ(FAnfitrion.Terminaciones, terminaciones + 1);
        EXPECT_TRUE(Empresas().isEmpty());
        FVentana.reset();
    }
}

TEST_F(GnProceArranqueTest, AnEmptyCompanyListAtTheCompanyChangeIsRefusedAndTerminationRequested)
{
    test::TProxyLogin proxy(FPuerto, [](QJsonArray &r) {
        r[7] = test::TProxyLogin::Texto(QString());
        r[8] = test::TProxyLogin::Texto(QString());
    });
    Registrar(proxy.Port(), 0);
    Sesion(u"MGOMEZ"_s, u"1C"_s);
    FUi.AnswerMessage(ModalResult::Ok);
    test::TVentanaPrueba &v = Arrancar();
    EXPECT_TRUE(Empresas().isEmpty());
    ASSERT_GE(FUi.History().size(), 1);
    EXPECT_EQ(FUi.History()[0].Text, u"Usuario No tiene permiso de acceso a ésta empresa!!!"_s);
    EXPECT_EQ(FAnfitrion.Terminaciones, 1);
    // The company code keeps its value and the change's remaining steps still ran.
    EXPECT_EQ(FSesion.gStEmpresa, u"1"_s);
    EXPECT_EQ(FSesion.gInEmpresaActual, 1);
    EXPECT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
}

TEST_F(GnProceArranqueTest, ATypeCUserWithoutRightsInTheCompanyIsRefusedAndTerminationRequested)
{
    // JRUIZ works in company 1 only: in company 2 the server's string ends at the type letter.
    Sesion(u"JRUIZ"_s, u"2C"_s);
    FUi.AnswerMessage(ModalResult::Ok);
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    ASSERT_EQ(FUi.History().size(), 1);
    EXPECT_EQ(FUi.History()[0].Text, u"El Usuario No Tiene Permiso Para Acceder Al Programa"_s);
    // The refusal does more than show the message: the host is asked exactly once to end the
    // program.
    EXPECT_EQ(FAnfitrion.Terminaciones, 1);
    EXPECT_TRUE(Empresas().isEmpty());
}

TEST_F(GnProceArranqueTest, AnInvalidUserTypeEndsTheStartUpBeforeConnecting)
{
    // The X takes the place of the user type; the company in front of it is valid.
    Sesion(u"MGOMEZ"_s, u"1X"_s);
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_EQ(v.Errores.size(), 1);
    EXPECT_EQ(v.Errores[0].Mensaje, u"Tipo de Usuario Inválido"_s);
    // The type is therefore checked before the connection is opened, and no server is needed to
    // reject it.
    EXPECT_FALSE(v.DCOMCnction()->Connected());
}

TEST_F(GnProceArranqueTest, TheBridgeIsToldTheProtocolAndServerAndDcomGoesDirect)
{
    test::ServerProcess bridge;
    ASSERT_TRUE(bridge.StartOnFreePort(u"kferrox-appserver"_s,
                                       {u"--bridge"_s, u"--target-port"_s, QString::number(FPuerto)}))
        << bridge.Output().toStdString();
    const quint16 puente = bridge.Port();
    Registrar(FPuerto, puente);

    Sesion(u"MGOMEZ"_s, u"1C"_s, u"Socket"_s);
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    const SDCOMConnection &c = *v.DCOMCnction();
    EXPECT_TRUE(c.ComputerName().isEmpty());
    EXPECT_EQ(c.ServerName(), u"KFerroxBD.KFerrox"_s);
    EXPECT_EQ(c.ServerNameNet(), u"KFerroxBD.KFerrox"_s);
    EXPECT_EQ(c.ServerGUIDNet(), QString::fromUtf16(kGuidServidorNet));
    EXPECT_EQ(c.PublicKeyToken(), u"9e3d05b1f7c8a264"_s);
    EXPECT_TRUE(c.Endpoint().endsWith(u':' + QString::number(puente))) << c.Endpoint().toStdString();
    // Only a bridge told the server by Set_Appserver could have logged the program in.
    EXPECT_EQ(Empresas().size(), 2);
    EXPECT_TRUE(Hijo<QMenuBar>(u"MnMnuPrincipal"_s)->actions()[2]->text().endsWith(u"Protocolo: Socket"_s));

    Sesion(u"MGOMEZ"_s, u"1C"_s, u"DCOM"_s);
    test::TVentanaPrueba &directa = Arrancar();
    ASSERT_TRUE(directa.Errores.isEmpty()) << Errores().toStdString();
    EXPECT_EQ(directa.DCOMCnction()->ComputerName(), u"127.0.0.1"_s);
    EXPECT_EQ(directa.DCOMCnction()->ServerName(), u"KFerrox.KFerroxDmr"_s);
    EXPECT_TRUE(directa.DCOMCnction()->ServerNameNet().isEmpty());
    EXPECT_TRUE(directa.DCOMCnction()->Endpoint().endsWith(u':' + QString::number(FPuerto)));
}

TEST_F(GnProceArranqueTest, ABridgeThatMayNotReachTheNamedServerStopsTheStartUpWithItsReason)
{
    test::ServerProcess bridge;
    ASSERT_TRUE(bridge.StartOnFreePort(u"kferrox-appserver"_s,
                                       {u"--bridge"_s, u"--target-port"_s, QString::number(FPuerto)}))
        << bridge.Output().toStdString();
    const quint16 puente = bridge.Port();
    Registrar(FPuerto, puente);

    Sesion(u"MGOMEZ"_s, u"1C"_s, u"Socket"_s);
    FSesion.gStServidor = u"servidor-ajeno"_s;
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_EQ(v.Errores.size(), 1) << Errores().toStdString();
    EXPECT_TRUE(v.Errores[0].Mensaje.contains(u"no reenvía al servidor de aplicaciones servidor-ajeno"_s))
        << v.Errores[0].Mensaje.toStdString();
    EXPECT_TRUE(Empresas().isEmpty());
}

TEST_F(GnProceArranqueTest, AServerThatWantsTheLaunchMarkerTakesItFromTheRegistryOnce)
{
    // Its own copy of the database, so the two servers never wait on each other's locks.
    const QString db = FHome.filePath(u"exigente.db"_s);
    ASSERT_TRUE(QFile::copy(FDb, db));
    test::ServerProcess exigente;
    ASSERT_TRUE(
        exigente.StartOnFreePort(u"kferrox-appserver"_s, {u"--db"_s, db, u"--require-launch-marker"_s}))
        << exigente.Output().toStdString();
    const quint16 puerto = exigente.Port();
    Registrar(puerto, 0);
    const LaunchMarkerStore store(FHome.path());

    Sesion(u"MGOMEZ"_s, u"1C"_s);
    ASSERT_TRUE(store.WriteRegistryValue(u"menu"_s, true));
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    EXPECT_EQ(Empresas().size(), 2);
    EXPECT_EQ(store.ReadRegistryValue(), QString());
    EXPECT_TRUE(store.ReadParams().isEmpty());

    // The marker served that start: the next one is refused.
    test::TVentanaPrueba &otra = Arrancar();
    ASSERT_EQ(otra.Errores.size(), 1);
    EXPECT_EQ(otra.Errores[0].Mensaje,
              u"No ha ejecutado el programa a través del Menú ZELNOR HCM o el tiempo de "
              u"sesión ha sido superado."_s);
    EXPECT_TRUE(Empresas().isEmpty());
}

TEST_F(GnProceArranqueTest, AnUnreachableServerEndsTheStartUpWithTheConnectionError)
{
    Sesion(u"MGOMEZ"_s, u"1C"_s);
    Registrar(test::FreeLoopbackPort(), 0); // nothing listens there
    test::TVentanaPrueba &cerrado = Arrancar();
    // One error and no more: the steps that follow the connection must not run and add errors of
    // their own.
    ASSERT_EQ(cerrado.Errores.size(), 1);
    EXPECT_TRUE(
        cerrado.Errores[0].Mensaje.startsWith(u"SDCOM DCOMCnction. Non successful connection Server!"_s))
        << Errores().toStdString();
    EXPECT_TRUE(Empresas().isEmpty());
    DlgMostrarError dialogo(nullptr, cerrado.windowTitle(), cerrado.Errores[0].Letra,
                            cerrado.Errores[0].Mensaje, u"Exception"_s);
    test::Screenshot(dialogo, u"servidor-inalcanzable.png"_s);

    // A server that accepts the connection and never answers: the start-up gives up after its
    // limit instead of blocking the window for the connection's usual five minutes.
    QTcpServer mudo;
    // The system completes incoming connections for a listening socket by itself. As this test
    // does not read from them or answer, the client gets connected and then waits.
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost));
    Registrar(mudo.serverPort(), 0);
    QElapsedTimer reloj;
    reloj.start();
    // A limit of 800 ms in place of the usual 10000 keeps the test short.
    test::TVentanaPrueba &callado = Arrancar(800);
    // Far above the 800 ms, so that a slow machine passes, and still well below the five minutes a
    // blocked call would take.
    EXPECT_LT(reloj.elapsed(), 60000);
    ASSERT_EQ(callado.Errores.size(), 1);
    EXPECT_FALSE(callado.Errores[0].Mensaje.isEmpty());
    EXPECT_TRUE(Empresas().isEmpty());
}

TEST_F(GnProceArranqueTest, ClosingTellsTheServerThatTheProgramLeaves)
{
    Sesion(u"MGOMEZ"_s, u"1C"_s);
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    // The list has to hold something first, or finding it empty after closing would say nothing.
    ASSERT_FALSE(FSesion.gLsVariablesDigiflags.isEmpty());
    // Closing hides the window but does not destroy the object, which FVentana still owns, so its
    // connection can be tried below.
    v.close();
    EXPECT_TRUE(FSesion.gLsVariablesDigiflags.isEmpty());
    // The server ended the session: a later call on it is refused.
    Variant empresa = Variant::Array({Variant(1)});
    // Arguments are passed by address, hence the named variable. The kind of exception does not
    // matter here, only that the call does not go through.
    EXPECT_ANY_THROW(v.DCOMCnction()->GetAppServer().Call(u"AsignaEmpresa"_s, {&empresa}));
}

// "Parámetros" -> "DigiFlags": the dialog over the window with the values of the company shown.
TEST_F(GnProceArranqueTest, DigiFlagsListsTheProgramsVariablesOfTheCompanyShown)
{
    Sesion(u"MGOMEZ"_s, u"1C"_s);
    test::TVentanaPrueba &v = Arrancar();
    ASSERT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();
    auto *digiflags = v.findChild<QAction *>(u"MnuIGnDigif"_s);
    ASSERT_NE(digiflags, nullptr);
    // Queues a dialog answer, opens the dialog from the menu and returns the value read inside it.
    // The menu action runs the dialog to its end before trigger() returns, so the captured local
    // is still alive and already filled. If the variable is not found, the result stays empty and
    // the comparison outside fails.
    auto tamano = [&] {
        QString valor;
        FUi.AnswerModal([&](QObject *ventana) {
            auto *dialogo = qobject_cast<TDlgDigiflags *>(ventana);
            EXPECT_NE(dialogo, nullptr);
            // The check above does not end the function, so this return prevents the use of a null
            // dialog and still answers it.
            if (!dialogo)
                return ModalResult::Cancel;
            EXPECT_EQ(dialogo->windowTitle(), u"Digiflags asociados al proceso"_s);
            EXPECT_EQ(dialogo->parentWidget(), &v);
            EXPECT_EQ(dialogo->CdsVariables()->RecordCount(), 2);
            if (dialogo->CdsVariables()->Locate(u"COD_VARI"_s, Variant(u"KFERTAMA"_s)))
                valor = dialogo->CdsVariables()->FieldByName(u"VAL_VARI"_s).AsString().trimmed();
            return ModalResult::Cancel;
        });
        digiflags->trigger();
        return valor;
    };
    // The same variable has a value of its own in each company: 10240 in company 1, and 2048 after
    // the change to company 2.
    EXPECT_EQ(tamano(), u"10240"_s);
    Hijo<QComboBox>(u"cmbEmpresa"_s)->setCurrentIndex(1);
    v.cmbEmpresaChange();
    EXPECT_EQ(tamano(), u"2048"_s);
    EXPECT_TRUE(v.Errores.isEmpty()) << Errores().toStdString();

    FSesion.gLsVariablesDigiflags.clear();
    digiflags->trigger(); // nothing to list: no dialog
    EXPECT_TRUE(FUi.AllAnswered());
    // Two dialogs for three triggers: the one with the emptied list added nothing to the history.
    EXPECT_EQ(FUi.History().size(), 2);
}

} // namespace
