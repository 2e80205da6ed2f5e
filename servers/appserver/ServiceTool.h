#pragma once
// --set-service TYPE URL [--empresa N]: the operator's way to point a company (or every
// company) at another document store or translation service, that is, to rewrite the address
// of its GN_WEBSE row instead of editing the table by hand.

#include "servers/appserver/Database.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kferrox::appserver {

// The service types the module reads: "M" (document store) and "EML" (translation).
QStringList ServiceTypes();

// The address of `type` for the company `empresa` (every company of GN_EMPRE when empty) becomes
// `url`; a missing row is created. Returns one line per company changed. Raises Exception for
// an unknown type, an address that is not http(s)://host/..., or a company that does not exist;
// nothing is changed then.
QStringList SetService(Database &database, const QString &type, const QString &url,
                       std::optional<int> empresa, const QString &operatorName);

} // namespace kferrox::appserver
