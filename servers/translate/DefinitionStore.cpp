/*
 * Finds and reads JSON language definitions in folders named by language number. Client text goes
 * through two gates: LanguageNumber turns the language into an integer, and ProgramFile matches
 * the program name against the files listed by ProgramFiles. Definition then hands out one file's
 * text, while DictionaryOf merges the translation pairs of one or several files. Nothing is cached
 * between calls, so no state is shared beyond the root folder.
 */
#include "servers/translate/DefinitionStore.h"

#include "core/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace kferrox {

namespace {

// The definition as an object; `text` receives the file as written.
std::optional<QJsonObject> ReadDefinition(const QString &path, QString *reason, QString *text = nullptr)
{
    // On failure the reason is set and `text` is left untouched; on success it is the other way
    // round.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason = u"no se puede leer %1: %2"_s.arg(path, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse error gives a null document, so this one test turns away both broken JSON and valid
    // JSON whose top level is an array.
    if (!document.isObject()) {
        *reason = u"%1 no es un objeto JSON válido (%2)"_s.arg(path, error.errorString());
        return std::nullopt;
    }
    if (text)
        *text = QString::fromUtf8(bytes);
    return document.object();
}

} // namespace

std::optional<int> DefinitionStore::LanguageNumber(const QString &text)
{
    const QString digits = Trim(text);
    // Five digits at most, 99999, always fit an int, so the conversion below cannot overflow.
    if (digits.isEmpty() || digits.size() > 5)
        return std::nullopt;
    // Compared with the ASCII digits one by one, which also refuses signs and the digits of other
    // scripts. Leading zeros pass: "007" gives 7.
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return digits.toInt();
}

QStringList DefinitionStore::ProgramFiles(int language) const
{
    // The folder name is written from the integer, so "7" and "007" lead to the same folder. A
    // folder that does not exist gives an empty list.
    const QDir folder(QDir(FRoot).filePath(QString::number(language)));
    QStringList files;
    const QFileInfoList entries =
        folder.entryInfoList({u"*.json"_s}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QFileInfo &entry : entries)
        files << entry.absoluteFilePath();
    return files;
}

// Returns the first file in name order whose name without the .json suffix equals the program,
// ignoring case, or an empty string. The path comes from the listing, not from the client's text.
QString DefinitionStore::ProgramFile(int language, const QString &program) const
{
    const QString wanted = Trim(program);
    const QStringList files = ProgramFiles(language);
    for (const QString &file : files)
        if (QFileInfo(file).completeBaseName().compare(wanted, Qt::CaseInsensitive) == 0)
            return file;
    return QString();
}

// Lookup starts out as Missing, so the early returns need to fill in only the reason.
DefinitionStore::Lookup DefinitionStore::Definition(const QString &langId, const QString &programId) const
{
    Lookup lookup;
    const std::optional<int> language = LanguageNumber(langId);
    if (!language) {
        lookup.Reason = u"el idioma '%1' no es un número"_s.arg(langId);
        return lookup;
    }
    const QString path = ProgramFile(*language, programId);
    if (path.isEmpty()) {
        lookup.Reason =
            u"no hay definición del programa '%1' en el idioma %2"_s.arg(programId).arg(*language);
        return lookup;
    }
    // The file was listed, but it cannot be read or is not a JSON object; that is kept apart from
    // a program without a definition.
    if (!ReadDefinition(path, &lookup.Reason, &lookup.Json)) {
        lookup.Outcome = Lookup::Status::Invalid;
        return lookup;
    }
    lookup.Outcome = Lookup::Status::Found;
    return lookup;
}

std::optional<DefinitionStore::Dictionary> DefinitionStore::DictionaryOf(int language,
                                                                         const QString &program) const
{
    QStringList files = ProgramFiles(language);
    // A blank program means the whole language. A named one narrows the list to its file, or to
    // nothing when there is no match, and the result is then std::nullopt.
    if (!Trim(program).isEmpty()) {
        const QString only = ProgramFile(language, program);
        files = only.isEmpty() ? QStringList() : QStringList{only};
    }
    if (files.isEmpty())
        return std::nullopt;
    Dictionary dictionary;
    for (const QString &file : files) {
        QString reason;
        const std::optional<QJsonObject> definition = ReadDefinition(file, &reason);
        // One broken file does not take the others down. If none of them can be read, the result
        // is an empty dictionary, not std::nullopt.
        if (!definition)
            continue;
        // Absent or differently typed members turn into empty values in Qt's JSON classes, so a
        // definition without this section adds no pairs.
        const QJsonArray pairs = definition->value(u"texto"_s).toObject().value(u"traducciones"_s).toArray();
        for (const QJsonValue &pair : pairs) {
            const QString original = pair[u"original"_s].toString();
            // The key is normalised just as the lookups in TranslateService do it, while the
            // stored original keeps its case. An original "Guardar" is found under "GUARDAR";
            // pairs with a blank original are dropped.
            const QString key = UpperCase(Trim(original));
            if (!key.isEmpty())
                dictionary.insert(key, {Trim(original), Trim(pair[u"traducido"_s].toString())});
        }
    }
    return dictionary;
}

} // namespace kferrox
