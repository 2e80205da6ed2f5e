#pragma once
// The language definitions the translation service answers: one JSON file per language
// and program, <root>/<language number>/<program>.json. Files are read on each request,
// so an edited definition is served without a restart. Names sent by clients are only
// compared with the files that exist; they never become part of a path.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>
#include <utility>

namespace kferrox {

class DefinitionStore {
public:
    explicit DefinitionStore(QString root) : FRoot(std::move(root)) {}
    const QString &Root() const { return FRoot; }

    struct Lookup {
        enum class Status { Found, Missing, Invalid };
        Status Outcome = Status::Missing;
        QString Json;   // the definition, when found
        QString Reason; // why not, for the service's log
    };
    Lookup Definition(const QString &langId, const QString &programId) const;

    // The plain-text pairs (original, translation) of every definition of the language,
    // keyed by the lookup key (trimmed, ASCII upper case); a later program file wins.
    // std::nullopt when the language has no definitions.
    using Dictionary = QMap<QString, std::pair<QString, QString>>;
    std::optional<Dictionary> DictionaryOf(int language, const QString &program = QString()) const;

    // A language number as clients send it: decimal digits, optionally blank-padded.
    static std::optional<int> LanguageNumber(const QString &text);

private:
    QStringList ProgramFiles(int language) const; // full paths, in name order
    QString ProgramFile(int language, const QString &program) const;

    QString FRoot;
};

} // namespace kferrox
