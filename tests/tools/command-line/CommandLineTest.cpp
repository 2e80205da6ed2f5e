/*
 * Checks the command line parser and cli::Run without starting any program. The fixture declares
 * one small program with a number, a name, a choice, a hidden flag and at most one positional
 * argument. Tests parse a line first and then read values from FLine, which holds the result of
 * the latest Parse. Errors in the shape of the line come back as a Result, while a bad value
 * raises EUsageError only when it is read.
 */
#include "core/CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>

#include <limits>

using namespace kferrox;
using namespace kferrox::cli;
using namespace Qt::StringLiterals;

// GoogleTest finds PrintTo through the namespace of its argument, so it has to be declared in the
// one QString lives in, which these macros open when Qt was built with a namespace.
QT_BEGIN_NAMESPACE
// Readable failures.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class CommandLineTest : public ::testing::Test {
protected:
    CommandLineTest() : FLine(u"prueba"_s, u"Programa de prueba."_s)
    {
        FLine.AddOption({u"numero"_s, u"Un número."_s, u"n"_s});
        FLine.AddOption({u"nombre"_s, u"Un nombre obligatorio."_s, u"texto"_s});
        FLine.AddOption({u"modo"_s, u"rapido o lento."_s, u"modo"_s});
        // A flag without a value name takes no value, which the "--oculta=1" case relies on. Being
        // hidden affects the help text, not the parsing.
        QCommandLineOption hidden(u"oculta"_s, QString());
        hidden.setFlags(QCommandLineOption::HiddenFromHelp);
        FLine.AddOption(hidden);
        FLine.SetPositional(u"[ARCHIVO]"_s, u"Un archivo."_s, 0, 1);
    }

    CommandLine::Result Parse(const QStringList &arguments)
    {
        // The parser expects the program name first, as in argv.
        return FLine.Parse(QStringList{u"prueba"_s} + arguments);
    }

    // The message of the usage error `read` raises; fails the test when it raises none.
    template <typename F> QString Refusal(F &&read)
    {
        // Only EUsageError is caught; an exception of another type goes through and fails the
        // test.
        try {
            read();
        } catch (const EUsageError &error) {
            return error.Message();
        }
        ADD_FAILURE() << "no usage error";
        return QString();
    }

    CommandLine FLine;
};

TEST_F(CommandLineTest, HelpWinsOverEverythingElseOnTheLine)
{
    // Both lines would be usage errors without the help option: the first has an unknown option,
    // the second two positional arguments where one is allowed.
    EXPECT_EQ(Parse({u"--desconocida"_s, u"--help"_s}), CommandLine::Result::Help);
    EXPECT_EQ(Parse({u"a"_s, u"b"_s, u"-h"_s}), CommandLine::Result::Help);
    EXPECT_EQ(Parse({u"--version"_s}), CommandLine::Result::Version);
    const QString help = FLine.HelpText();
    EXPECT_TRUE(help.startsWith(u"Uso: prueba [opciones] [ARCHIVO]\n"_s)) << help.toStdString();
    EXPECT_TRUE(help.contains(u"  --numero <n>"_s));
    EXPECT_FALSE(help.contains(u"oculta"_s));
}

TEST_F(CommandLineTest, UsageErrorsAreToldInSpanish)
{
    const struct {
        QStringList Arguments;
        QString Error;
    } cases[] = {
        {{u"--x"_s}, u"Opción desconocida: --x"_s},
        {{u"-q"_s}, u"Opción desconocida: -q"_s},
        {{u"--numero"_s}, u"Falta el valor de --numero"_s},
        {{u"--oculta=1"_s}, u"La opción --oculta no lleva valor"_s},
        {{u"a"_s, u"b"_s}, u"Argumento de más: b"_s},
        {{u"a"_s, u"b"_s, u"c"_s}, u"Argumentos de más: b c"_s},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Parse(c.Arguments), CommandLine::Result::UsageError)
            << c.Arguments.join(u' ').toStdString();
        // ErrorText() is the message plus a second line that points to the help, with the program
        // name given to the constructor.
        EXPECT_EQ(FLine.ErrorText(), c.Error + u"\nConsulte «prueba --help»."_s);
    }
}

TEST_F(CommandLineTest, NumbersAreCheckedAgainstTheirRangeInBothForms)
{
    // "-5" is taken as the value of --numero although it starts with a dash. The range belongs to
    // the read, so the same parsed line passes for -10 to 10 and is refused for 0 to 10.
    ASSERT_EQ(Parse({u"--numero"_s, u"-5"_s}), CommandLine::Result::Run);
    EXPECT_EQ(FLine.Integer(u"numero"_s, -10, 10, 0), -5);
    EXPECT_EQ(Refusal([&] { FLine.Integer(u"numero"_s, 0, 10, 0); }),
              u"--numero espera un número entero de 0 a 10 y recibió «-5»"_s);
    // Cut to 32 bits this number would turn into 1. The message has to quote the text as typed,
    // not a wrapped value.
    ASSERT_EQ(Parse({u"--numero=-4294967295"_s}), CommandLine::Result::Run);
    EXPECT_EQ(Refusal([&] { FLine.Integer(u"numero"_s, std::numeric_limits<qint32>::min(), 0, 0); }),
              u"--numero espera un número entero de -2147483648 a 0 y recibió «-4294967295»"_s);
    ASSERT_EQ(Parse({u"--numero= 7"_s}), CommandLine::Result::Run);
    EXPECT_EQ(FLine.Integer(u"numero"_s, 0, 10, 0), 7);
    ASSERT_EQ(Parse({u"--numero=siete"_s}), CommandLine::Result::Run);
    EXPECT_FALSE(Refusal([&] { FLine.Integer(u"numero"_s, 0, 10, 0); }).isEmpty());
    // A new Parse drops the earlier values: "siete" from the line above must not linger, so the
    // fallback is returned.
    ASSERT_EQ(Parse({}), CommandLine::Result::Run);
    EXPECT_EQ(FLine.Integer(u"numero"_s, 0, 10, 3), 3) << "absent: the fallback";
    EXPECT_EQ(FLine.Port(u"numero"_s, 8080), 8080);
}

TEST_F(CommandLineTest, RequiredValuesAndChoices)
{
    // "--nombre=" is a valid line, but an empty value counts as missing once it is required. The
    // message reuses the option's description.
    ASSERT_EQ(Parse({u"--nombre="_s, u"--modo"_s, u"lento"_s}), CommandLine::Result::Run);
    EXPECT_EQ(Refusal([&] { FLine.Required(u"nombre"_s); }), u"Falta --nombre: Un nombre obligatorio."_s);
    EXPECT_EQ(FLine.Choice(u"modo"_s, {u"rapido"_s, u"lento"_s}, u"rapido"_s), u"lento"_s);
    ASSERT_EQ(Parse({u"--modo=otro"_s}), CommandLine::Result::Run);
    EXPECT_EQ(Refusal([&] {
                  FLine.Choice(u"modo"_s, {u"rapido"_s, u"lento"_s}, u"rapido"_s);
              }),
              u"--modo espera rapido o lento y recibió «otro»"_s);
}

TEST_F(CommandLineTest, RunTurnsWhatEscapesIntoExitCodes)
{
    // The body's own result is passed on. An exception that escapes it becomes ExitFailure, and a
    // refusal from inside it becomes ExitUsage, the same code as a line that does not parse.
    EXPECT_EQ(cli::Run(FLine, {u"prueba"_s}, [] { return 0; }), ExitOk);
    EXPECT_EQ(cli::Run(FLine, {u"prueba"_s}, []() -> int { throw EInOutError(u"disco lleno"_s); }),
              ExitFailure);
    EXPECT_EQ(cli::Run(FLine, {u"prueba"_s}, []() -> int { CommandLine::Refuse(u"mal"_s); }), ExitUsage);
    EXPECT_EQ(cli::Run(FLine, {u"prueba"_s, u"--x"_s}, [] { return 0; }), ExitUsage);
    bool ran = false;
    EXPECT_EQ(cli::Run(FLine, {u"prueba"_s, u"--help"_s},
                       [&] {
                           ran = true;
                           return 0;
                       }),
              ExitOk);
    EXPECT_FALSE(ran) << "--help runs nothing";
}

} // namespace
