#pragma once
// Typed variants in JSON, as the application-server wire carries them (docs/appserver-protocol.md):
// {"t": kind, "v": value}. Kinds: empty, null, bool, smallint, int, int64 (value as text,
// so no digit is lost), double, datetime (the double), string, bytes (base64), array.

#include "core/Variant.h"

#include <QJsonValue>

#include <optional>

namespace kferrox {

QJsonValue VariantToJson(const Variant &value);
// Raises EConvertError on a malformed value (unknown kind, missing "v", wrong JSON type).
Variant VariantFromJson(const QJsonValue &json);

// The whole number a JSON number holds; nothing for fractions, infinities and numbers beyond
// 64 bits (converting those would be undefined).
std::optional<qint64> JsonWholeNumber(const QJsonValue &json);

} // namespace kferrox
