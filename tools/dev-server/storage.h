#pragma once
// A thin SQLite layer for the development server: one connection, prepared
// statements only (values are always bound, never spliced into SQL text).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds in order, from index 1.
  Statement& bind(std::int64_t v);
  Statement& bind(double v);
  Statement& bind(std::string_view v);
  Statement& bind(const std::vector<unsigned char>& blob);
  Statement& bindNull();
  // A row is ready to read; false when done.
  bool step();
  // Runs to the end (for writes).
  void run();

  std::int64_t getInt(int col) const;
  double getDouble(int col) const;
  std::string getText(int col) const;
  std::vector<unsigned char> getBlob(int col) const;
  bool isNull(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int next_ = 1;
};

class Database {
 public:
  // A file path, or ":memory:".
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Fixed schema text only: never call with text that holds outside input.
  void execSchema(const char* sql);
  Statement prepare(std::string_view sql) { return Statement(db_, sql); }
  std::int64_t lastInsertId() const;
  int changes() const;

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace devserver
