#pragma once
// Reads a request body straight into a WireRequest, in two passes over the text: the first
// checks it and keeps nothing (PlainJsonChecker), the second builds the request
// (WireRequestBuilder) and, when it may, gives back the body's memory behind it as it goes
// (BodyReleaser). The reader takes only plain JSON (well-formed UTF-8, no duplicate names, a
// nesting of at most 64, finite numbers); anything else it leaves to Qt's reader, which then
// answers as it always has.

#include "servers/appserver/WireRequest.h"

#include <QStringList>

#include <optional>

namespace kferrox::appserver {

// Nothing when the text is not plain JSON of an object. `release`: the body is not read again.
std::optional<WireRequest> ReadPlainRequest(RequestBody &body, const QStringList &fields, bool release);

} // namespace kferrox::appserver
