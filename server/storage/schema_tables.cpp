/*
 * Joins SQL parts without separators and rewrites BIGINT as INTEGER for SQLite.
 */
#include "server/storage/schema_tables.h"

namespace server {

std::string JoinSql(std::initializer_list<std::string_view> parts) {
    std::string sql;
    for (std::string_view part : parts) sql += part;
    return sql;
}

std::string SqliteWords(std::string_view sql) {
    constexpr std::string_view kBig = "BIGINT", kInteger = "INTEGER";
    std::string words;
    for (size_t at = 0;;) {
        size_t big = sql.find(kBig, at);
        // After the last match `big` is npos, and substr cuts the oversized length to the
        // remaining text.
        words += sql.substr(at, big - at);
        if (big == std::string_view::npos) return words;
        words += kInteger;
        at = big + kBig.size();
    }
}

}  // namespace server
