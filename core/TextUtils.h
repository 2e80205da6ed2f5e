#pragma once
// Text helpers the system leans on, with the platform's exact semantics.

#include "core/Variant.h"

#include <QString>

namespace kferrox {

// Trim strips blanks and control characters (everything up to U+0020) at both ends.
QString Trim(const QString &text);
QString TrimLeft(const QString &text);
QString TrimRight(const QString &text);

// UpperCase/LowerCase change ASCII letters only ("número" keeps its "ú");
// AnsiUpperCase/AnsiLowerCase change every letter.
QString UpperCase(const QString &text);
QString LowerCase(const QString &text);
QString AnsiUpperCase(const QString &text);
QString AnsiLowerCase(const QString &text);

// Format with %s, %d (with optional width, precision and "-": "%.3d", "%5s"), %f/%.2f,
// %x and %%. A directive whose argument is missing or of the wrong kind raises EConvertError
// with "Format '<pattern>' invalid or incompatible with argument".
QString Format(const QString &pattern, const VariantArray &args);

// The platform's number patterns: "0", "00#", "#,##0.00", "0.###", with the locale's
// separators given here ('.' and ',' by default).
QString FormatFloat(const QString &pattern, double value, QChar decimalSeparator = u'.',
                    QChar thousandSeparator = u',');

// Decimal integer text to number; raises EConvertError "'<text>' is not a valid integer value".
int StrToInt(const QString &text);
qint64 StrToInt64(const QString &text);
int StrToIntDef(const QString &text, int defaultValue);
double StrToFloat(const QString &text); // '.' or the given separator as decimal point

// QuotedStr: wraps in single quotes, doubling the quotes inside.
QString QuotedStr(const QString &text);

// Pads on the right (or left) with spaces to a fixed width, never cutting.
QString PadRight(const QString &text, int width);
QString PadLeft(const QString &text, int width);

// The name part of a path: what follows the last folder separator.
QString ExtractFileName(const QString &path);

} // namespace kferrox
