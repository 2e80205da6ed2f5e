/*
 * Checks how HostCommandLine turns an argument list, with or without an ini file, into
 * HostOptions. Every list starts with the program name, and kDefaultModule is passed as the module
 * to use when no flag names one. The tests compare the Outcome first and only then read Options()
 * or ErrorText().
 */
#include "lumo/host/HostOptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kferrox;
using namespace Qt::StringLiterals;

namespace {

const QString kDefaultModule = u"/opt/lumo/libkferrox.so"_s;

// The file name is fixed, so a second call with the same folder replaces the earlier content. The
// QFile closes when the function returns, so the text is on disk before a caller hands the path to
// Parse.
QString WriteFile(const QTemporaryDir &dir, const QByteArray &content)
{
    const QString path = dir.filePath(u"sesion.ini"_s);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
}

TEST(HostOptionsTest, FlagsGiveTheLoadArgumentsInOrder)
{
    HostCommandLine commandLine;
    ASSERT_EQ(
        commandLine.Parse({u"lumo-host"_s, u"--argumento1"_s, u"a1"_s, u"--protocolo"_s, u"DCOM"_s,
                           u"--dato-login1"_s, u"d1"_s, u"--servidor"_s, u"srv"_s, u"--usuario"_s, u"ADMIN"_s,
                           u"--dato-login3"_s, u"d3"_s, u"--empresa-tipo"_s, u"1C"_s, u"--filtro"_s,
                           u"\"AND COD_EMPL = 10\""_s, u"--version-fecha"_s, u"1.0;hoy"_s},
                          kDefaultModule),
        HostCommandLine::Outcome::Run)
        << commandLine.ErrorText().toStdString();
    const HostOptions &options = commandLine.Options();
    // Slots 0 to 8 follow the load arguments, from argumento1 to version-fecha. The quotes around
    // the filter belong to the value and must survive parsing.
    EXPECT_EQ(options.Session,
              (std::array<QString, 9>{u"a1"_s, u"DCOM"_s, u"d1"_s, u"srv"_s, u"ADMIN"_s, u"d3"_s, u"1C"_s,
                                      u"\"AND COD_EMPL = 10\""_s, u"1.0;hoy"_s}));
    EXPECT_EQ(options.ModulePath, kDefaultModule);
    EXPECT_FALSE(options.Marker.has_value());
    // Neither --quit-after nor --screenshot was given. The unset value is negative, so 0 stays
    // usable as a real delay.
    EXPECT_LT(options.QuitAfterMs, 0);
}

TEST(HostOptionsTest, SessionFileIsReadVerbatimAndFlagsWin)
{
    QTemporaryDir dir;
    // The protocolo under [Otra] must not leak into the result. The comma, the inner quotes and
    // the semicolon are there because an ini reader that splits lists, strips quotes or cuts
    // comments would alter filtro or version-fecha.
    const QString path = WriteFile(dir, "; demo session\n"
                                        "[Otra]\nprotocolo=NO\n"
                                        "[Session]\n"
                                        "protocolo = TCP\n"
                                        "servidor=srv-file\n"
                                        "usuario=FROMFILE\n"
                                        "filtro=X \"AND A = 1, B\" \"and B = 2\"\n"
                                        "version-fecha=2.0;01/05/2024\n");
    HostCommandLine commandLine;
    ASSERT_EQ(commandLine.Parse({u"lumo-host"_s, u"--session"_s, path, u"--usuario"_s, u""_s, u"--module"_s,
                                 u"/tmp/m.so"_s, u"--marker"_s, u"M"_s},
                                kDefaultModule),
              HostCommandLine::Outcome::Run)
        << commandLine.ErrorText().toStdString();
    const auto &session = commandLine.Options().Session;
    EXPECT_EQ(session[1], u"TCP"_s);
    EXPECT_EQ(session[3], u"srv-file"_s);
    // A null QString equals an empty one, so this accepts both; what counts is that FROMFILE is
    // gone.
    EXPECT_EQ(session[4], QString()) << "an empty flag still wins over the file";
    EXPECT_EQ(session[7], u"X \"AND A = 1, B\" \"and B = 2\""_s);
    EXPECT_EQ(session[8], u"2.0;01/05/2024"_s);
    EXPECT_EQ(commandLine.Options().ModulePath, u"/tmp/m.so"_s);
    EXPECT_EQ(commandLine.Options().Marker, u"M"_s);
}

TEST(HostOptionsTest, BadInputIsRefusedWithAClearReason)
{
    QTemporaryDir dir;
    // Arguments leaves out the program name, which the loop prepends. Reason is a fragment to look
    // for, not the whole message.
    struct Case {
        QStringList Arguments;
        QString Reason;
    };
    const QString unknownKey = WriteFile(dir, "[Session]\nclave=1\n");
    const Case cases[] = {
        {{u"--session"_s, dir.filePath(u"missing.ini"_s)}, u"No se pudo abrir"_s},
        {{u"--session"_s, unknownKey}, u"clave desconocida"_s},
        {{u"--quit-after"_s, u"pronto"_s}, u"--quit-after"_s},
        {{u"--no-such-flag"_s}, u"no-such-flag"_s},
        {{u"suelto"_s}, u"suelto"_s},
    };
    for (const Case &c : cases) {
        // A new parser per case keeps one case's error text from satisfying the next.
        HostCommandLine commandLine;
        EXPECT_EQ(commandLine.Parse(QStringList{u"lumo-host"_s} + c.Arguments, kDefaultModule),
                  HostCommandLine::Outcome::Error)
            << c.Arguments.join(u' ').toStdString();
        EXPECT_TRUE(commandLine.ErrorText().contains(c.Reason)) << commandLine.ErrorText().toStdString();
    }
    // Overwrites the file that unknownKey names, so it has to come after the loop.
    const QString noSection = WriteFile(dir, "protocolo=DCOM\n");
    HostCommandLine commandLine;
    EXPECT_EQ(commandLine.Parse({u"lumo-host"_s, u"--session"_s, noSection}, kDefaultModule),
              HostCommandLine::Outcome::Error);
    EXPECT_TRUE(commandLine.ErrorText().contains(u"[Session]"_s));
}

TEST(HostOptionsTest, ScreenshotQuitsAfterASecondUnlessTold)
{
    HostCommandLine commandLine;
    ASSERT_EQ(commandLine.Parse({u"lumo-host"_s, u"--screenshot"_s, u"/tmp/x.png"_s}, kDefaultModule),
              HostCommandLine::Outcome::Run);
    EXPECT_EQ(commandLine.Options().QuitAfterMs, 1000);
    HostCommandLine told;
    ASSERT_EQ(told.Parse({u"lumo-host"_s, u"--screenshot"_s, u"/tmp/x.png"_s, u"--quit-after"_s, u"250"_s},
                         kDefaultModule),
              HostCommandLine::Outcome::Run);
    // An explicit delay replaces the 1000 ms that --screenshot brings by itself, even when it is
    // shorter.
    EXPECT_EQ(told.Options().QuitAfterMs, 250);
}

} // namespace
