#pragma once
// One section of a sectioned settings file read with its values as written: QSettings takes
// a value with commas for a list and handles quotes its own way, which changes patterns such
// as "dd,mm,yyyy". Files written on Windows are in the ANSI code page, newer ones in UTF-8.

#include <QHash>
#include <QString>

namespace kferrox {

// Keys upper-cased, values trimmed; the first occurrence of a key wins, lines starting with
// ";" are comments, the section name is matched without regard to case. A missing file or
// section gives no values.
QHash<QString, QString> ReadIniSection(const QString &file, const QString &section);

} // namespace kferrox
