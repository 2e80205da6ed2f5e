#include "lumo/host/LumoHost.h"

#include "lumo/LaunchMarkerStore.h"
#include "tests/support/ScriptedUi.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

class LumoHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FHome.isValid());
        FOldHome = qgetenv("ZELNOR_HOME");
        qputenv("ZELNOR_HOME", QFile::encodeName(FHome.path()));
    }
    void TearDown() override { qputenv("ZELNOR_HOME", FOldHome); }

    HostOptions Options(const QString &module) const
    {
        HostOptions options;
        options.ModulePath = module;
        // The slots are positional, in the order of the load arguments: 1 is the protocol, 3 the
        // server, 4 the user, 6 the company type and 8 the version with its date. The blank ones
        // stay as empty strings.
        options.Session = {QString(), u"DCOM"_s, QString(), u"127.0.0.1"_s, u"ADMIN"_s,
                           QString(), u"1C"_s,   QString(), u"1.0;hoy"_s};
        return options;
    }

    QTemporaryDir FHome;
    QByteArray FOldHome;
    test::ScriptedUi FUi;
};

TEST_F(LumoHostTest, MissingModuleIsToldAndEndsWithItsCode)
{
    // The answer has to be queued before Start(), because the host shows its message during that
    // call.
    FUi.AnswerMessage(ModalResult::Ok);
    LumoHost host(Options(FHome.filePath(u"libnada.so"_s)), FUi);
    EXPECT_EQ(host.Start(), LumoHost::ModuleNotLoaded);
    ASSERT_EQ(FUi.History().size(), 1);
    EXPECT_TRUE(FUi.History()[0].Text.contains(u"No se pudo cargar el módulo"_s))
        << FUi.History()[0].Text.toStdString();
    EXPECT_TRUE(FUi.History()[0].Text.contains(u"--module"_s));
}

TEST_F(LumoHostTest, LibraryWithoutTheEntryPointsIsNotAModule)
{
    FUi.AnswerMessage(ModalResult::Ok);
    // This library exists but does not export LumoLoadDllW, so the failure comes at the entry
    // point lookup and has a different code from a file that cannot be loaded.
    LumoHost host(Options(test::BinPath(u"libLumoParams.so"_s)), FUi);
    EXPECT_EQ(host.Start(), LumoHost::ModuleNotAModule);
    ASSERT_EQ(FUi.History().size(), 1);
    EXPECT_TRUE(FUi.History()[0].Text.contains(u"LumoLoadDllW"_s)) << FUi.History()[0].Text.toStdString();
}

TEST_F(LumoHostTest, EmbedsTheModuleWindowForwardsResizesAndUnloadsOnce)
{
    HostOptions options = Options(test::BinPath(u"libkferrox.so"_s));
    options.Marker = u"menu-42"_s;
    LumoHost host(options, FUi);
    ASSERT_EQ(host.Start(), LumoHost::Ok);
    EXPECT_TRUE(FUi.History().isEmpty());

    // The marker is left in both places the module's start-up reads.
    const LaunchMarkerStore store(FHome.path());
    EXPECT_EQ(store.ReadParams(), u"menu-42"_s);
    EXPECT_EQ(store.ReadRegistryValue(), u"menu-42"_s);

    HostFrame *frame = host.Window()->Frame();
    // QPointer turns null when the widget is destroyed, which is how the check after Shutdown()
    // sees that the window is really gone.
    QPointer<QWidget> moduleWindow = frame->findChild<QWidget *>(u"FrmFerrox"_s);
    ASSERT_FALSE(moduleWindow.isNull());
    EXPECT_TRUE(moduleWindow->isVisible());
    // The module gets the frame less 2 pixels in width and 18 in height, so 700 x 500 below leaves
    // 698 x 482.
    EXPECT_EQ(moduleWindow->maximumSize(), QSize(frame->width() - 2, frame->height() - 18));

    frame->resize(700, 500); // a child widget: the resize arrives at once
    EXPECT_EQ(moduleWindow->maximumSize(), QSize(698, 482));
    EXPECT_EQ(moduleWindow->geometry(), QRect(0, 0, 698, 482));

    host.Shutdown();
    EXPECT_TRUE(moduleWindow.isNull());
    // A repeated call finds the module already unloaded and must return without doing it again.
    host.Shutdown();
}

// Offscreen and scripted, with no application server to reach: the start-up's error goes to
// standard error and the run ends with code 1 at once, not with 0 and an empty window.
TEST_F(LumoHostTest, ProcessWhoseModuleCannotStartEndsWithCodeOneAndSaysWhy)
{
    const QString png = FHome.filePath(u"lumo.png"_s);
    QProcess process;
    test::StopWithTest(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"ZELNOR_HOME"_s, FHome.path());
    process.setProcessEnvironment(environment);
    process.start(test::BinPath(u"lumo-host"_s),
                  {u"--protocolo"_s, u"DCOM"_s, u"--usuario"_s, u"ADMIN"_s, u"--empresa-tipo"_s, u"1C"_s,
                   u"--screenshot"_s, png, u"--quit-after"_s, u"20000"_s});
    ASSERT_TRUE(process.waitForFinished(15000)) << "lumo-host did not end before its planned end";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(u"[X]"_s) || errors.contains(u"[D]"_s)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(u"error(es) al iniciar"_s)) << errors.toStdString();
}

// ExitCode stays -1 for a process that crashed or was killed, a value no normal exit reports here.
struct HostRun {
    int ExitCode = -1;
    QString Output;
    QString Errors;
};

// lumo-host as a process on `platform` ("" leaves no display at all); it must end by itself.
HostRun RunHost(const QString &home, const QString &platform, const QStringList &arguments)
{
    QProcess process;
    test::StopWithTest(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variables inherited from the desktop are removed first. Otherwise an empty platform
    // would still find the developer's screen, and the case without a display would not be tested.
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    environment.remove(u"QT_QPA_PLATFORM"_s);
    if (!platform.isEmpty())
        environment.insert(u"QT_QPA_PLATFORM"_s, platform);
    environment.insert(u"ZELNOR_HOME"_s, home);
    process.setProcessEnvironment(environment);
    process.start(test::BinPath(u"lumo-host"_s), arguments);
    if (!process.waitForFinished(30000)) {
        // After the kill a second wait collects the process, so its output can be read below.
        // ADD_FAILURE is used because the ASSERT macros cannot return from a function that has a
        // result.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "lumo-host did not end: " << arguments.join(u' ').toStdString();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// "--session FILE" must reach the host's own parser: Qt's session management takes the same
// word when the application sees the command line.
TEST_F(LumoHostTest, SessionFileGivenWithASpaceIsRead)
{
    const QString session = FHome.filePath(u"sesion.ini"_s);
    QFile file(session);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The unknown key acts as a probe: its name can appear in the error only if the file was
    // opened and parsed.
    file.write("[Session]\nclave-rara=1\n");
    file.close();
    // Tries both spellings, FILE as a separate word and joined with an equals sign. The zero delay
    // ends the run at once if the file is passed over, and the exit code then differs from 2.
    for (const QStringList &form :
         {QStringList{u"--session"_s, session}, QStringList{u"--session="_s + session}}) {
        const HostRun run =
            RunHost(FHome.path(), u"offscreen"_s, form + QStringList{u"--quit-after"_s, u"0"_s});
        EXPECT_EQ(run.ExitCode, 2) << run.Errors.toStdString();
        EXPECT_TRUE(run.Errors.contains(u"clave desconocida \"clave-rara\""_s)) << run.Errors.toStdString();
    }
}

// Scripted and offscreen runs end with a message and a code instead of a dialog nobody closes.
TEST_F(LumoHostTest, FailuresWithoutAScreenGoToStandardError)
{
    const QString missing = FHome.filePath(u"libnada.so"_s);
    const HostRun offscreen = RunHost(FHome.path(), u"offscreen"_s, {u"--module"_s, missing});
    EXPECT_EQ(offscreen.ExitCode, 1);
    EXPECT_TRUE(offscreen.Errors.contains(u"No se pudo cargar el módulo"_s))
        << offscreen.Errors.toStdString();

    const HostRun noDisplay = RunHost(FHome.path(), QString(), {u"--module"_s, missing});
    EXPECT_EQ(noDisplay.ExitCode, 1);
    EXPECT_TRUE(noDisplay.Errors.contains(u"no hay pantalla"_s)) << noDisplay.Errors.toStdString();

    const HostRun help = RunHost(FHome.path(), QString(), {u"--help"_s});
    EXPECT_EQ(help.ExitCode, 0) << help.Errors.toStdString();
    EXPECT_TRUE(help.Output.contains(u"--session <archivo>"_s)) << help.Output.toStdString();
    EXPECT_TRUE(help.Output.contains(u"--usuario <código>"_s)) << help.Output.toStdString();
    EXPECT_TRUE(help.Output.contains(u"<versión;fecha>"_s)) << help.Output.toStdString();
}

} // namespace
