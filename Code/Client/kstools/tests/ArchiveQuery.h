// Reading an archive database the way an administrator's tool would: one answer of one statement, read only.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace kstools_test {

// A single-valued SQL answer of the SQLite file at path, opened read only, as text ("" when none).
inline std::string Query(const std::filesystem::path& path, const char* sql) {
  sqlite3* db = nullptr;
  std::string answer;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      answer = text ? text : "";
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return answer;
}

}  // namespace kstools_test
