// Every program follows one convention: --help and --version answered without a display and
// before anything starts, "--opt value" and "--opt=value" alike, unknown options and stray
// arguments refused with exit code 2, numbers checked with the option named.

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

// ExitCode stays at -1 for a program that crashed or did not end in time, which keeps it apart
// from the codes 0, 1 and 2 that the tests expect.
struct ProgramRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Without any display: a program that would open a window must not get that far.
ProgramRun Start(const QString &program, const QStringList &arguments)
{
    QProcess process;
    test::StopWithTest(process);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: a value such as offscreen would let a window open with no display
    // at all.
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s})
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(test::BinPath(program), arguments);
    // A program that reads its standard input gets end of file here instead of waiting until the
    // timeout.
    process.closeWriteChannel();
    // The child is killed and waited for before the QProcess goes out of scope. The failure is
    // recorded here, and the empty result then fails the caller's exit code check as well.
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not end: " << arguments.join(u' ').toStdString();
        return {};
    }
    // After a crash exitCode() means nothing, so -1 takes its place.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QStringList Programs()
{
    QStringList programs = {u"kferrox-appserver"_s, u"kferrox-docstore"_s, u"kferrox-translate"_s,
                            u"kferrox-docstore-client"_s, u"kferrox-import"_s};
#ifdef KFERROX_TEST_WINDOWS
    programs += {u"lumo-host"_s, u"kferrox-transfer-window"_s};
#endif
#ifdef KFERROX_TEST_BENCH
    programs +=
        {u"kferrox-appserver-bench"_s,     u"kferrox-appserver-calls-bench"_s, u"kferrox-docstore-bench"_s,
         u"kferrox-docstore-load-bench"_s, u"kferrox-import-bench"_s,          u"kferrox-connection-bench"_s};
#ifdef KFERROX_TEST_WINDOWS
    programs += u"kferrox-importer-bench"_s;
#endif
#endif
    return programs;
}

TEST(CommandLineConvention, HelpAndVersionNeedNoDisplayAndStartNothing)
{
    for (const QString &program : Programs()) {
        SCOPED_TRACE(program.toStdString());
        const ProgramRun help = Start(program, {u"--help"_s});
        EXPECT_EQ(help.ExitCode, 0) << help.Err.toStdString();
        // Help goes to standard output and standard error stays empty, so it can be piped. The
        // text must open with the program's own name, as in "Uso: kferrox-import".
        EXPECT_TRUE(help.Out.startsWith(u"Uso: "_s + program)) << help.Out.toStdString();
        EXPECT_TRUE(help.Out.contains(u"--version"_s));
        EXPECT_TRUE(help.Err.isEmpty()) << help.Err.toStdString();

        const ProgramRun shortHelp = Start(program, {u"-h"_s});
        EXPECT_EQ(shortHelp.ExitCode, 0);
        EXPECT_EQ(shortHelp.Out, help.Out);

        const ProgramRun version = Start(program, {u"--version"_s});
        EXPECT_EQ(version.ExitCode, 0) << version.Err.toStdString();
        // The whole output is one line holding the name and three numbers, for example
        // "kferrox-import 1.2.3" and a line feed.
        EXPECT_TRUE(
            QRegularExpression(u"^%1 \\d+\\.\\d+\\.\\d+\n$"_s.arg(program)).match(version.Out).hasMatch())
            << version.Out.toStdString();
    }
}

TEST(CommandLineConvention, UnknownOptionsAndStrayArgumentsAreUsageErrors)
{
    for (const QString &program : Programs()) {
        SCOPED_TRACE(program.toStdString());
        const ProgramRun unknown = Start(program, {u"--no-such-option"_s});
        EXPECT_EQ(unknown.ExitCode, 2);
        EXPECT_TRUE(unknown.Out.isEmpty());
        EXPECT_TRUE(unknown.Err.contains(u"Opción desconocida: --no-such-option"_s))
            << unknown.Err.toStdString();
        EXPECT_TRUE(unknown.Err.contains(u"«%1 --help»"_s.arg(program))) << unknown.Err.toStdString();

        const ProgramRun flag = Start(program, {u"--version=3"_s});
        EXPECT_EQ(flag.ExitCode, 2);
        EXPECT_TRUE(flag.Err.contains(u"--version no lleva valor"_s)) << flag.Err.toStdString();
    }
    // A typo must not start a server on the default port: every stray word is refused.
    const QTemporaryDir dir;
    const QString db = dir.filePath(u"x.db"_s);
    const struct {
        QString Program;
        QStringList Arguments;
    } stray[] = {
        {u"kferrox-appserver"_s, {u"--db"_s, db, u"8710"_s}},
        {u"kferrox-docstore"_s, {u"--data"_s, dir.path(), u"sobrante"_s}},
        {u"kferrox-translate"_s, {u"sobrante"_s}},
        {u"kferrox-docstore-client"_s, {u"is-online"_s, u"sobrante"_s}},
#ifdef KFERROX_TEST_WINDOWS
        {u"lumo-host"_s, {u"sobrante"_s}},
        {u"kferrox-transfer-window"_s, {u"--user"_s, u"a"_s, u"sobrante"_s}},
#endif
#ifdef KFERROX_TEST_BENCH
        {u"kferrox-appserver-bench"_s, {u"10"_s, u"10"_s, u"1"_s, u"sobrante"_s}},
        {u"kferrox-import-bench"_s, {u"sobrante"_s}},
#endif
    };
    for (const auto &c : stray) {
        const ProgramRun run = Start(c.Program, c.Arguments);
        EXPECT_EQ(run.ExitCode, 2) << c.Program.toStdString() << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(u"de más: "_s))
            << c.Program.toStdString() << ": " << run.Err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(db)) << "a refused command line created the database";
}

// "--opt value" and "--opt=value" mean the same; a bad number names its option, a negative
// one is taken where the value may be negative.
TEST(CommandLineConvention, BothFormsAndNumbersNameTheOption)
{
    const QTemporaryDir dir;
    const QString db = dir.filePath(u"x.db"_s);
    const QString entry = u"[\"BI_EMPDO\",1,1,\"BIEMPDO\",\"\",\"\",3,\"/no/a.pdf\",\"COD_EMPL\"]"_s;
    const struct {
        QString Program;
        QStringList Before;
        QString Option;
        QString Value;
        QStringList After;
        QString Reason;
    } cases[] = {
        {u"kferrox-appserver"_s,
         {u"--db"_s, db},
         u"--port"_s,
         u"65536"_s,
         {},
         u"--port espera un número entero de 0 a 65535"_s},
        {u"kferrox-appserver"_s, {u"--db"_s, db}, u"--worker-threads"_s, u"-4"_s, {}, u"--worker-threads"_s},
        {u"kferrox-appserver"_s,
         {u"--db"_s, db},
         u"--listen"_s,
         u"todas"_s,
         {},
         u"--listen espera una dirección IP"_s},
        {u"kferrox-docstore"_s, {u"--data"_s, dir.path()}, u"--port"_s, u"70000"_s, {}, u"--port"_s},
        {u"kferrox-docstore"_s, {u"--data"_s, dir.path()}, u"--max-size"_s, u"-1"_s, {}, u"--max-size"_s},
        {u"kferrox-translate"_s, {}, u"--port"_s, u"-1"_s, {}, u"--port"_s},
        {u"kferrox-translate"_s, {}, u"--listen"_s, u"999.1.1.1"_s, {}, u"--listen"_s},
        {u"kferrox-docstore-client"_s,
         {u"get"_s, u"--empresa"_s, u"1"_s, u"--key"_s, u"1"_s},
         u"--current"_s,
         u"-1"_s,
         {},
         u"--current espera un número entero de 0 a 2147483647 y recibió «-1»"_s},
        {u"kferrox-docstore-client"_s,
         {u"list"_s, u"--guid"_s, u"g"_s},
         u"--empresa"_s,
         u"uno"_s,
         {},
         u"--empresa"_s},
#ifdef KFERROX_TEST_WINDOWS
        {u"lumo-host"_s, {}, u"--quit-after"_s, u"-1"_s, {}, u"--quit-after"_s},
        {u"kferrox-transfer-window"_s,
         {u"--user"_s, u"a"_s},
         u"--empresa"_s,
         u"-3"_s,
         {u"--entry"_s, entry},
         u"--empresa espera un número entero de 0 a 32767 y recibió «-3»"_s},
#endif
#ifdef KFERROX_TEST_BENCH
        {u"kferrox-import-bench"_s,
         {},
         u"--files"_s,
         u"0"_s,
         {},
         u"--files espera un número entero de 1 a "_s},
        {u"kferrox-docstore-load-bench"_s, {}, u"--clients"_s, u"1,x"_s, {}, u"--clients espera números"_s},
#endif
    };
    for (const auto &c : cases) {
        for (const bool joined : {false, true}) {
            const QStringList option =
                joined ? QStringList{c.Option + u'=' + c.Value} : QStringList{c.Option, c.Value};
            const QStringList arguments = c.Before + option + c.After;
            const ProgramRun run = Start(c.Program, arguments);
            const std::string trace = QString(c.Program + u' ' + arguments.join(u' ')).toStdString();
            EXPECT_EQ(run.ExitCode, 2) << trace << ": " << run.Err.toStdString();
            EXPECT_TRUE(run.Err.contains(c.Reason)) << trace << ": " << run.Err.toStdString();
        }
        const ProgramRun missing = Start(c.Program, c.Before + QStringList{c.Option});
        EXPECT_EQ(missing.ExitCode, 2) << c.Program.toStdString();
        EXPECT_TRUE(missing.Err.contains(u"Falta el valor de "_s + c.Option)) << missing.Err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(db));

    // The company travels signed: a negative one reaches the store (down here), in both forms.
    const QString down = u"http://127.0.0.1:%1/"_s.arg(test::FreeLoopbackPort());
    for (const QStringList &empresa :
         {QStringList{u"--empresa"_s, u"-3"_s}, QStringList{u"--empresa=-3"_s}}) {
        const ProgramRun run = Start(u"kferrox-docstore-client"_s,
                                     QStringList{u"list"_s, u"--url"_s, down, u"--guid"_s, u"g"_s} + empresa);
        EXPECT_EQ(run.ExitCode, 1) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.startsWith(u"CODIGO_SALIDA=-1\n"_s)) << run.Out.toStdString();
    }
    // --help wins wherever it stands.
    const ProgramRun help = Start(u"kferrox-docstore-client"_s, {u"--url"_s, down, u"--help"_s});
    EXPECT_EQ(help.ExitCode, 0);
    EXPECT_TRUE(help.Out.startsWith(u"Uso: "_s));
}

} // namespace
