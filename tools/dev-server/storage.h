#pragma once
// A thin SQLite layer for the development server: prepared statements only (values are
// always bound, never spliced into SQL text), a connection per thread on a file database.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace devserver {

struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Statement {
 public:
  // A statement prepared for this use alone, or one of the connection's kept statements
  // (`busy` set while this use holds it), given back reset when this use ends.
  Statement(sqlite3* db, std::string_view sql);
  Statement(sqlite3* db, sqlite3_stmt* kept, bool* busy);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Binds in order, from index 1.
  Statement& bind(std::int64_t v);
  Statement& bind(double v);
  Statement& bind(std::string_view v);
  Statement& bind(const std::vector<unsigned char>& blob);
  Statement& bindNull();
  Statement& bind(std::optional<std::int64_t> v) { return v ? bind(*v) : bindNull(); }
  // A row is ready to read; false when done.
  bool step();
  // Runs to the end (for writes).
  void run();
  // Ready to run again with new values.
  void reset();

  std::int64_t getInt(int col) const;
  double getDouble(int col) const;
  std::string getText(int col) const;
  std::vector<unsigned char> getBlob(int col) const;
  bool isNull(int col) const;

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  bool* busy_ = nullptr;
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
  // Each SQL text is prepared once per connection and kept; a use of a text whose
  // statement is still in use (a query inside another's loop) gets one of its own.
  Statement prepare(std::string_view sql);
  std::int64_t lastInsertId() const;
  int changes() const;
  // This connection's open transaction has written something not yet committed.
  bool writing() const;

 private:
  struct Kept {
    sqlite3_stmt* stmt = nullptr;
    bool busy = false;
  };
  sqlite3* db_ = nullptr;
  std::map<std::string, Kept, std::less<>> kept_;
};

// The server's database as each thread sees it. A file database gets a connection per
// thread in write-ahead-log mode, so that reads run side by side; a memory database is
// one connection, which only one thread may use at a time.
class Connections {
 public:
  explicit Connections(std::string path);

  // The calling thread's connection (made on its first use).
  Database& here();
  Statement prepare(std::string_view sql) { return here().prepare(sql); }
  void execSchema(const char* sql) { here().execSchema(sql); }
  std::int64_t lastInsertId() { return here().lastInsertId(); }
  int changes() { return here().changes(); }
  // Readers may run on several threads at once.
  bool concurrentReads() const { return !memory_; }

 private:
  std::string path_;
  bool memory_;
  // Tells this set of connections apart in the threads' caches of their own connection.
  std::uint64_t serial_;
  std::mutex mutex_;
  std::map<std::thread::id, std::unique_ptr<Database>> byThread_;
};

// One request's statements as one transaction on the calling thread's connection: one
// snapshot for a read, all or nothing for a write (rolled back unless committed).
class Transaction {
 public:
  enum Kind { Read, Write };
  Transaction(Connections& db, Kind kind);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& db_;
  bool open_ = true;
};

}  // namespace devserver
