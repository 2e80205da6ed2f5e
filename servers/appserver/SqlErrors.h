#pragma once
// The database's own text of a failed statement, as the module shows it to the user.

#include "servers/appserver/StatementDeadline.h"

#include <QSqlError>
#include <QString>

namespace kferrox::appserver {

inline QString SqlErrorText(const QSqlError &error)
{
    if (IsStatementTimeout(error))
        return StatementTimeoutText();
    const QString text = error.databaseText().trimmed();
    return text.isEmpty() ? error.text().trimmed() : text;
}

} // namespace kferrox::appserver
