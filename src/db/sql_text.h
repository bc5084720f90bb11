// Internal to the drivers: turns :NAME parameters into the placeholders of a dialect and
// collects the values to bind, in placeholder order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/variant.h"
#include "db/connection.h"

namespace dlv::db::detail {

enum class PlaceholderStyle {
  QuestionNumber,  // ?1, ?2 (SQLite)
  DollarNumber,    // $1, $2 (PostgreSQL)
};

struct RewrittenSql {
  std::string text;
  std::vector<std::string> names;  // upper case; names[i] is placeholder i + 1
};

// Rewrites every :NAME outside literals, quoted identifiers and comments. A repeated name reuses
// its placeholder. Throws DbError when the text holds a second statement after a ';', or when a
// literal, quoted identifier or comment is not closed.
RewrittenSql rewriteNamedParameters(std::string_view sql, PlaceholderStyle style);

// The value of each placeholder; throws DbError naming the first parameter without a value.
std::vector<const Variant*> parameterValues(const RewrittenSql& rewritten, const Params& params,
                                            std::string_view sql);

// The database's message with every bound text of four or more bytes replaced by the name of its
// parameter: some messages quote the value they could not take, and values may be passwords.
std::string withoutParameterValues(std::string message, const RewrittenSql& rewritten,
                                   const std::vector<const Variant*>& values);

}  // namespace dlv::db::detail
