#pragma once
// The command-line convention every program of the project follows, on QCommandLineParser:
// "--opt value" and "--opt=value"; --help and --version answered on standard output before
// anything else starts; unknown options and stray arguments refused; messages in Spanish;
// exit codes 0 (done), 1 (failed) and 2 (usage). See docs/operations.md.

#include "core/Errors.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kferrox::cli {

enum ExitCode : int { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

// A command line the program cannot act on: told with the usage hint, exit code 2.
class EUsageError : public Exception {
public:
    using Exception::Exception;
};

// The project's version, as --version prints it.
QString Version();

// argv as Qt would give it in QCoreApplication::arguments(), without needing an application:
// the windowed programs parse before they create theirs.
QStringList ArgumentsOf(int argc, char **argv);

// "program: text" on standard error, carriage-return breaks shown as line breaks.
void PrintError(const QString &program, const QString &text);

class CommandLine {
public:
    enum class Result { Run, Help, Version, UsageError };

    CommandLine(QString program, QString description);

    void AddOption(const QCommandLineOption &option);
    void AddOptions(const QList<QCommandLineOption> &options);
    // Positional arguments: the syntax shown in the usage line, what they are, how many.
    void SetPositional(const QString &syntax, const QString &description, int minimum, int maximum);
    // Further usage lines after the program name (for programs with commands).
    void AddUsage(const QString &line);

    // Parses `arguments` (the program name first) without printing anything.
    Result Parse(const QStringList &arguments);
    // Parses and answers: help and version on standard output, a usage error on standard
    // error. The exit code when the program should end now; nothing when it should go on.
    std::optional<int> Process(const QStringList &arguments);

    const QString &Program() const { return FProgram; }
    QString HelpText() const;
    QString VersionText() const;
    // The usage error in Spanish, with the hint to --help.
    QString ErrorText() const;

    bool IsSet(const QString &name) const { return FParser.isSet(name); }
    QString Value(const QString &name) const { return FParser.value(name); }
    QStringList Values(const QString &name) const { return FParser.values(name); }
    QStringList Positional() const { return FParser.positionalArguments(); }
    const QCommandLineParser &Parser() const { return FParser; }

    // Reads with the option named in the error; each raises EUsageError on a bad value.
    // An integer in [minimum, maximum], `fallback` when the option is absent.
    qint64 Integer(const QString &name, qint64 minimum, qint64 maximum, qint64 fallback) const;
    // A TCP port (1 to 65535).
    quint16 Port(const QString &name, quint16 fallback) const;
    // The value of an option the program cannot do without.
    QString Required(const QString &name) const;
    // One of `choices`.
    QString Choice(const QString &name, const QStringList &choices, const QString &fallback) const;

    // Refuses a usage with `text` (raises EUsageError).
    [[noreturn]] static void Refuse(const QString &text);

private:
    QString FProgram;
    QString FDescription;
    QCommandLineParser FParser;
    QList<QCommandLineOption> FOptions;
    QStringList FUsage;
    QString FPositionalSyntax;
    QString FPositionalDescription;
    int FPositionalMin = 0;
    int FPositionalMax = 0;
    QString FError;
};

// The body of a program's main(): parses `arguments`, answers --help/--version and usage
// errors, then runs `body` and turns what escapes it into a message and an exit code
// (EUsageError 2, any other error 1).
int Run(CommandLine &commandLine, const QStringList &arguments, const std::function<int()> &body);

} // namespace kferrox::cli
