/*
 * Wraps SQLite's C calls in objects that release what they hold and turn failed prepares, binds
 * and steps into StorageError. Connections::here finds or opens the calling thread's Database,
 * whose prepare hands out a Statement; binds fill its placeholders left to right, then step or run
 * executes it. A kept statement is lent through a busy flag, which the Statement sets when made
 * and clears when destroyed, so it must end before its Database does. Transaction sends its BEGIN,
 * COMMIT and ROLLBACK through the same connection.
 */
#include "storage.h"

#include <sqlite3.h>

#include <atomic>

namespace devserver {

namespace {
// SQLite's message describes the connection's latest failed call, so this must run before any
// other call on it.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  throw StorageError(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database"));
}
}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
    fail(db_, "prepare");
}

Statement::Statement(sqlite3* db, sqlite3_stmt* kept, bool* busy) : db_(db), stmt_(kept), busy_(busy) { *busy_ = true; }

Statement::~Statement() {
  if (!busy_) {
    sqlite3_finalize(stmt_);
    return;
  }
  // Resetting ends a half-read query, which would otherwise hold its read transaction open. It
  // leaves bound values in place, so they are cleared separately.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  *busy_ = false;
}

Statement& Statement::bind(std::int64_t v) {
  if (sqlite3_bind_int64(stmt_, next_++, v) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(double v) {
  if (sqlite3_bind_double(stmt_, next_++, v) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(std::string_view v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary such as a dumped JSON text may be
  // gone before step runs.
  if (sqlite3_bind_text(stmt_, next_++, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

Statement& Statement::bind(const std::vector<unsigned char>& blob) {
  if (sqlite3_bind_blob(stmt_, next_++, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "bind");
  return *this;
}

Statement& Statement::bindNull() {
  if (sqlite3_bind_null(stmt_, next_++) != SQLITE_OK) fail(db_, "bind");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "step");
}

void Statement::run() {
  while (step()) {
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  next_ = 1;
}

std::int64_t Statement::getInt(int col) const { return sqlite3_column_int64(stmt_, col); }
double Statement::getDouble(int col) const { return sqlite3_column_double(stmt_, col); }

std::string Statement::getText(int col) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  // The length is asked for after the text, since fetching the text may convert the value and
  // change its size. NULL reads as an empty string.
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, col))) : std::string();
}

std::vector<unsigned char> Statement::getBlob(int col) const {
  auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(stmt_, col));
  int n = sqlite3_column_bytes(stmt_, col);
  return p ? std::vector<unsigned char>(p, p + n) : std::vector<unsigned char>();
}

bool Statement::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

Database::Database(const std::string& path) {
  if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails; the message is copied from it
    // before the handle is closed.
    std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw StorageError("open " + path + ": " + msg);
  }
  sqlite3_busy_timeout(db_, 2000);
}

Database::~Database() {
  // sqlite3_close refuses to close a connection that still has unfinalized statements.
  for (auto& [sql, k] : kept_) sqlite3_finalize(k.stmt);
  sqlite3_close(db_);
}

Statement Database::prepare(std::string_view sql) {
  auto it = kept_.find(sql);
  if (it == kept_.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
      fail(db_, "prepare");
    it = kept_.emplace(std::string(sql), Kept{stmt, false}).first;
  }
  if (it->second.busy) return Statement(db_, sql);
  // The pointer to the flag stays valid while other texts are added, because map nodes do not
  // move.
  return Statement(db_, it->second.stmt, &it->second.busy);
}

void Database::execSchema(const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::string msg = err ? err : "unknown";
    sqlite3_free(err);
    throw StorageError("schema: " + msg);
  }
}

namespace {
// Starts at 1 so that the 0 in a thread's fresh cache matches no Connections.
std::atomic<std::uint64_t> nextSerial{1};
}  // namespace

Connections::Connections(std::string path)
    : path_(std::move(path)), memory_(path_.empty() || path_ == ":memory:"), serial_(nextSerial++) {
  // By default SQLite counts its memory under one global mutex, which every allocation of
  // every worker's connection then takes; nothing here reads the counts. It can only be
  // turned off before SQLite starts in the process (refused, harmlessly, after).
  static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)uncounted;
  here();  // a database that cannot be opened fails at once, not on the first request
}

Database& Connections::here() {
  // Every statement asks for its connection: the threads' readers would queue on the
  // mutex for it.
  struct Last {
    std::uint64_t serial = 0;
    Database* db = nullptr;
  };
  thread_local Last last;
  if (last.serial == serial_) return *last.db;
  std::lock_guard lock(mutex_);
  // A memory database uses the id that stands for no thread, so all threads share one entry.
  auto key = memory_ ? std::thread::id() : std::this_thread::get_id();
  auto& db = byThread_[key];
  if (!db) {
    db = std::make_unique<Database>(path_.empty() ? ":memory:" : path_);
    if (!memory_) db->execSchema("PRAGMA journal_mode=WAL");
  }
  last = {serial_, db.get()};
  return *db;
}

Transaction::Transaction(Connections& db, Kind kind) : db_(db.here()) {
  // IMMEDIATE takes the write lock at once, so waiting for another writer happens here, not
  // halfway through the request. A second BEGIN on the same connection fails, so transactions do
  // not nest.
  db_.prepare(kind == Write ? "BEGIN IMMEDIATE" : "BEGIN").run();
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    db_.prepare("ROLLBACK").run();
  } catch (const StorageError&) {
    // SQLite has rolled back already when a statement's failure ended the transaction.
  }
}

void Transaction::commit() {
  db_.prepare("COMMIT").run();
  // Cleared only after COMMIT succeeds; if it throws, the destructor still rolls back.
  open_ = false;
}

std::int64_t Database::lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }
// Already true after BEGIN IMMEDIATE, before the first row is written.
bool Database::writing() const { return sqlite3_txn_state(db_, nullptr) == SQLITE_TXN_WRITE; }

}  // namespace devserver
