#pragma once
// Reading the fields of a request body; a missing or mistyped field is a malformed request.

#include "core/Variant.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace kferrox::appserver {

// The object of a body that is not plain JSON (WireRequestReader takes those). An invalid body
// is judged by Qt's reader over the rest of the text from where PlainJsonChecker stopped, never
// built whole; its error text is the one Qt's reader gives for the whole body.
QJsonObject ParseRequestBody(const QByteArray &body);
// The same answer from Qt's reader over the whole body, whatever it costs: what
// ParseRequestBody must agree with.
QJsonObject ParseRequestBodyWhole(const QByteArray &body);
QString RequiredString(const QJsonObject &object, const QString &key);
QString OptionalString(const QJsonObject &object, const QString &key);
// A name of the protocol (a provider, a method, a parameter, a session token): at most
// kMaxNameLength characters; a longer one is malformed and is repeated nowhere, answer or log.
inline constexpr qsizetype kMaxNameLength = 256;
QString RequiredName(const QJsonObject &object, const QString &key);
QString OptionalName(const QJsonObject &object, const QString &key);
int OptionalInt(const QJsonObject &object, const QString &key, int defaultValue);
QJsonArray RequiredArray(const QJsonObject &object, const QString &key);
QJsonArray OptionalArray(const QJsonObject &object, const QString &key);
// A typed variant ({"t": kind, "v": value}); `what` names it in the error.
Variant TypedVariant(const QJsonValue &json, const QString &what);

} // namespace kferrox::appserver
