/*
 * Wraps QCommandLineParser with Spanish messages, its own help layout and checked reads of option
 * values. Options and positional limits are declared first; Run then has Process parse the line,
 * and the program's body starts when Process returns no exit code. Inside the body, Integer, Port,
 * Required and Choice throw EUsageError through Refuse, which Run turns into exit code 2, and any
 * other exception into 1. Parse leaves its error text in FError for ErrorText to show, so Parse
 * has to come before ErrorText and before the reads.
 */
#include "core/CommandLine.h"

#include "core/Console.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <limits>

#ifndef KFERROX_VERSION
// Used when the build defines no version. It has to be a string literal, since Version() hands it
// to QStringLiteral.
#define KFERROX_VERSION "0.0.0"
#endif

namespace kferrox::cli {

using namespace Qt::StringLiterals;

namespace {

const QString kHelp = u"help"_s;
const QString kVersion = u"version"_s;

// A one-letter name takes one dash and a longer one two: "h" gives "-h", "help" gives "--help".
QString Dashed(const QString &name)
{
    return (name.size() == 1 ? u"-"_s : u"--"_s) + name;
}

// Qt's parser speaks English; its three usage errors are told in Spanish instead.
QString SpanishParserError(const QCommandLineParser &parser, const QStringList &arguments)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        // As the user wrote it: Qt drops the dashes.
        const QString name = unknown.constFirst();
        // Looks for the long form among the raw arguments: "--foo" and "--foo=3" both match the
        // name "foo". Without a match it came from a group of short options, so the "z" of "-az"
        // is told as "-z".
        const bool longForm = std::any_of(arguments.begin(), arguments.end(), [&](const QString &argument) {
            return argument == u"--"_s + name || argument.startsWith(u"--"_s + name + u'=');
        });
        return u"Opción desconocida: %1%2"_s.arg(longForm ? u"--"_s : u"-"_s, name);
    }
    // These patterns follow Qt's English wording; a text that fits neither is returned unchanged
    // at the end.
    static const QRegularExpression missing(u"^Missing value after '(.*)'\\.$"_s);
    static const QRegularExpression unexpected(u"^Unexpected value after '(.*)'\\.$"_s);
    const QString text = parser.errorText();
    if (const auto match = missing.match(text); match.hasMatch())
        return u"Falta el valor de %1"_s.arg(match.captured(1));
    // Qt quotes the whole argument here, so "--quiet=3" is cut at the equals sign to name just
    // "--quiet".
    if (const auto match = unexpected.match(text); match.hasMatch())
        return u"La opción %1 no lleva valor"_s.arg(match.captured(1).section(u'=', 0, 0));
    return text;
}

// Word-wraps `text` to `width` columns, every line after the first indented by `indent`.
QString Wrap(const QString &text, qsizetype indent, qsizetype width)
{
    QString out;
    // Counting starts at `indent` because the caller has already filled those columns. "column >
    // indent" therefore means that the line holds a word, and a word wider than the line is put
    // down whole instead of leaving an empty line before it. With a width of 79 and column at 70,
    // a word of 8 still fits (70 + 1 + 8 = 79) and one of 9 wraps.
    qsizetype column = indent;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        if (column > indent && column + 1 + word.size() > width) {
            out += u'\n' + QString(indent, u' ');
            column = indent;
        } else if (column > indent) {
            out += u' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

} // namespace

QString Version()
{
    return QStringLiteral(KFERROX_VERSION);
}

QStringList ArgumentsOf(int argc, char **argv)
{
    // argv[0] is kept, because Parse expects the program name as the first element.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void PrintError(const QString &program, const QString &text)
{
    PrintLine(stderr, program + u": "_s + SpanishSystemErrors(text));
}

CommandLine::CommandLine(QString program, QString description)
    : FProgram(std::move(program)), FDescription(std::move(description))
{
    // "-abc" is read as "-a -b -c", not as one long option, and an option is still recognised
    // after a positional argument.
    FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    FParser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // Registered before the program's own options, so these two head the list in HelpText.
    AddOption(QCommandLineOption({u"h"_s, kHelp}, u"Muestra esta ayuda y termina."_s));
    AddOption(QCommandLineOption(kVersion, u"Muestra la versión y termina."_s));
}

void CommandLine::AddOption(const QCommandLineOption &option)
{
    // The parser does not give its options back, so a copy is kept in order of registration for
    // HelpText and Required.
    FParser.addOption(option);
    FOptions.append(option);
}

void CommandLine::AddOptions(const QList<QCommandLineOption> &options)
{
    for (const QCommandLineOption &option : options)
        AddOption(option);
}

void CommandLine::SetPositional(const QString &syntax, const QString &description, int minimum, int maximum)
{
    FPositionalSyntax = syntax;
    FPositionalDescription = description;
    // Both limits start at 0, so a program that does not call SetPositional refuses any positional
    // argument.
    FPositionalMin = minimum;
    FPositionalMax = maximum;
}

void CommandLine::AddUsage(const QString &line)
{
    FUsage.append(line);
}

CommandLine::Result CommandLine::Parse(const QStringList &arguments)
{
    FError.clear();
    if (!FParser.parse(arguments)) {
        // --help wins over a mistake elsewhere on the line, as users expect.
        if (arguments.contains(u"--help"_s) || arguments.contains(u"-h"_s))
            return Result::Help;
        FError = SpanishParserError(FParser, arguments);
        return Result::UsageError;
    }
    // Help and version are answered before positional arguments are counted, so "--help" alone
    // works even where an argument is obligatory.
    if (FParser.isSet(kHelp))
        return Result::Help;
    if (FParser.isSet(kVersion))
        return Result::Version;
    const QStringList positional = FParser.positionalArguments();
    if (positional.size() > FPositionalMax) {
        // The index FPositionalMax is the first argument in excess. With a maximum of 1, "a b"
        // reports "b" and "a b c" reports "b c"; with a maximum of 0, just the first one is named.
        FError = FPositionalMax == 0 || positional.size() == FPositionalMax + 1
                     ? u"Argumento de más: %1"_s.arg(positional.at(FPositionalMax))
                     : u"Argumentos de más: %1"_s.arg(positional.mid(FPositionalMax).join(u' '));
        return Result::UsageError;
    }
    if (positional.size() < FPositionalMin) {
        FError = u"Falta %1"_s.arg(FPositionalSyntax);
        return Result::UsageError;
    }
    return Result::Run;
}

std::optional<int> CommandLine::Process(const QStringList &arguments)
{
    switch (Parse(arguments)) {
    case Result::Run:
        return std::nullopt;
    case Result::Help:
        std::fputs(HelpText().toUtf8().constData(), stdout);
        return ExitOk;
    case Result::Version:
        std::fputs((VersionText() + u'\n').toUtf8().constData(), stdout);
        return ExitOk;
    case Result::UsageError:
        break;
    }
    PrintError(FProgram, ErrorText());
    return ExitUsage;
}

QString CommandLine::HelpText() const
{
    QString text = u"Uso: %1 [opciones]%2\n"_s.arg(
        FProgram, FPositionalSyntax.isEmpty() ? QString() : u" "_s + FPositionalSyntax);
    for (const QString &line : FUsage)
        text += u"     %1 %2\n"_s.arg(FProgram, line);
    text += u'\n' + Wrap(FDescription, 0, 79) + u"\n\n"_s;
    if (!FPositionalDescription.isEmpty())
        text +=
            u"Argumentos:\n  %1\n      %2\n\n"_s.arg(FPositionalSyntax, Wrap(FPositionalDescription, 6, 79));
    text += u"Opciones:\n"_s;
    constexpr qsizetype column = 28;
    for (const QCommandLineOption &option : FOptions) {
        if (option.flags().testFlag(QCommandLineOption::HiddenFromHelp))
            continue;
        QStringList names;
        for (const QString &name : option.names())
            names.append(Dashed(name));
        QString label = u"  "_s + names.join(u", "_s);
        if (!option.valueName().isEmpty())
            label += u" <%1>"_s.arg(option.valueName());
        // A label of up to 26 characters is padded to column 28, leaving at least two blanks
        // before the description. From 27 on, the description starts on the next line at the same
        // column.
        if (label.size() >= column - 1)
            label += u'\n' + QString(column, u' ');
        else
            label = label.leftJustified(column);
        text += label + Wrap(option.description(), column, 79) + u'\n';
    }
    return text;
}

QString CommandLine::VersionText() const
{
    return FProgram + u' ' + Version();
}

QString CommandLine::ErrorText() const
{
    return u"%1\nConsulte «%2 --help»."_s.arg(FError, FProgram);
}

qint64 CommandLine::Integer(const QString &name, qint64 minimum, qint64 maximum, qint64 fallback) const
{
    // The fallback is returned without a range check, so a caller may pass a value outside the
    // limits to mean "not given".
    if (!FParser.isSet(name))
        return fallback;
    const QString text = FParser.value(name).trimmed();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // `ok` is false for an empty text, for letters and for numbers beyond 64 bits, so these are
    // refused like a value out of range.
    if (!ok || value < minimum || value > maximum) {
        // With no real upper limit, the message says "zero or positive" instead of printing the
        // largest 64-bit number.
        if (minimum == 0 && maximum == std::numeric_limits<qint64>::max())
            Refuse(u"%1 espera un número entero positivo o cero y recibió «%2»"_s.arg(Dashed(name),
                                                                                      FParser.value(name)));
        // The typed value is filled in last, so a "%2" inside it is not taken for a place marker.
        Refuse(u"%1 espera un número entero de %2 a %3 y recibió «%4»"_s.arg(Dashed(name))
                   .arg(minimum)
                   .arg(maximum)
                   .arg(FParser.value(name)));
    }
    return value;
}

quint16 CommandLine::Port(const QString &name, quint16 fallback) const
{
    // The limits keep a typed value within 16 bits, so the cast loses nothing.
    return quint16(Integer(name, 1, 65535, fallback));
}

QString CommandLine::Required(const QString &name) const
{
    // A value of blanks counts as missing, but an accepted value is returned untrimmed.
    if (!FParser.isSet(name) || FParser.value(name).trimmed().isEmpty()) {
        for (const QCommandLineOption &option : FOptions)
            if (option.names().contains(name))
                Refuse(u"Falta %1: %2"_s.arg(Dashed(name), option.description()));
        // Reached when no registered option carries this name, so there is no description to show.
        Refuse(u"Falta %1"_s.arg(Dashed(name)));
    }
    return FParser.value(name);
}

QString CommandLine::Choice(const QString &name, const QStringList &choices, const QString &fallback) const
{
    if (!FParser.isSet(name))
        return fallback;
    const QString value = FParser.value(name);
    // The comparison is exact: with the choice "json", both "JSON" and "json " are refused. The
    // fallback is not checked.
    if (!choices.contains(value))
        Refuse(u"%1 espera %2 y recibió «%3»"_s.arg(Dashed(name), choices.join(u" o "_s), value));
    return value;
}

void CommandLine::Refuse(const QString &text)
{
    throw EUsageError(text);
}

int Run(CommandLine &commandLine, const QStringList &arguments, const std::function<int()> &body)
{
    // Tests whether there is a code, not its value: ExitOk is 0 and must end the program too.
    if (const std::optional<int> exit = commandLine.Process(arguments))
        return *exit;
    try {
        return body();
    } catch (const EUsageError &error) {
        // The hint is built here because FError holds what Parse found, not an error raised by the
        // body.
        PrintError(commandLine.Program(),
                   u"%1\nConsulte «%2 --help»."_s.arg(error.Message(), commandLine.Program()));
        return ExitUsage;
    } catch (...) {
        PrintError(commandLine.Program(), MessageOf(std::current_exception()));
        return ExitFailure;
    }
}

} // namespace kferrox::cli
