#pragma once
// The suite's old outer-join notation, "a.x *= b.y" (left) and "a.x =* b.y" (right) in the
// WHERE clause, turned into LEFT JOINs that SQLite and PostgreSQL accept. Conditions of the
// WHERE clause that only name the outer table's columns move into its ON clause, as the old
// notation applied them before the missing rows were filled with nulls.

#include "servers/appserver/SqlTokenizer.h"

namespace kferrox::appserver {

// Rewrites every SELECT (subqueries and UNION parts included) that uses the notation.
// Throws EDatabaseError for a use it cannot translate faithfully (OR at the top of the
// WHERE clause, unqualified columns, a FROM clause that already has JOINs).
SqlTokens RewriteOuterJoins(const SqlTokens &tokens);

} // namespace kferrox::appserver
