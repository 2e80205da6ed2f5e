#pragma once
// Readable failures for Qt text and dates in the library data module's tests.

#include "core/TDateTime.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kferrox {
inline void PrintTo(TDateTime value, std::ostream *os)
{
    *os << FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), value).toStdString();
}
} // namespace kferrox

inline kferrox::TDateTime D(int y, int m, int d)
{
    return kferrox::TDateTime::EncodeDate(y, m, d);
}
