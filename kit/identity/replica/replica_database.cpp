#include "kit/identity/replica/replica_database.h"

#include <sqlite3.h>

#include <limits>

#include "kit/identity/replica/replica_store_error.h"
#include "platform/files/file_error.h"
#include "platform/files/store_file.h"

namespace quillix {
namespace {

constexpr const char* pragmas[] = {
    "PRAGMA journal_mode=WAL",       "PRAGMA synchronous=FULL",      "PRAGMA wal_autocheckpoint=128",
    "PRAGMA journal_size_limit=1048576", "PRAGMA trusted_schema=OFF", "PRAGMA secure_delete=ON",
};

constexpr const char* schema[] = {
    "CREATE TABLE IF NOT EXISTS groups (id TEXT PRIMARY KEY, sealed BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS outbox (event TEXT PRIMARY KEY, group_id TEXT NOT NULL, sender TEXT NOT NULL, epoch "
    "TEXT NOT NULL, sequence TEXT NOT NULL, expires INTEGER NOT NULL, wire BLOB NOT NULL, UNIQUE(sender,sequence))",
    "CREATE TABLE IF NOT EXISTS receipts (group_id TEXT NOT NULL, sender TEXT NOT NULL, event TEXT NOT NULL, epoch TEXT "
    "NOT NULL, sequence TEXT NOT NULL, digest BLOB NOT NULL, expires INTEGER NOT NULL, PRIMARY "
    "KEY(group_id,sender,event), UNIQUE(group_id,sender,epoch,sequence))",
    "CREATE TABLE IF NOT EXISTS pending (session TEXT PRIMARY KEY, group_id TEXT UNIQUE NOT NULL, expires INTEGER NOT "
    "NULL, sealed BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS grants (session TEXT PRIMARY KEY, expires INTEGER NOT NULL, wire BLOB NOT NULL)",
    "CREATE TABLE IF NOT EXISTS consumed_pairs (session TEXT PRIMARY KEY, expires INTEGER NOT NULL)",
};

[[noreturn]] void failDatabase(int code) { throw ReplicaDatabaseFailure(static_cast<std::int32_t>(code)); }

// The database and its side files made or set private before SQLite opens
// them; a link or pipe in the place of one is what SQLite's own refusal to
// open it would be.
void prepareFiles(const std::filesystem::path& file) {
  try {
    files::preparePrivateStoreFile(file, true);
    for (const char* suffix : {"-wal", "-shm", "-journal"}) files::preparePrivateStoreFile(file.string() + suffix, false);
  } catch (const Failure<files::FileError>& refused) {
    if (refused.error() == files::FileError::symbolicLink || refused.error() == files::FileError::notRegularFile) {
      failDatabase(SQLITE_CANTOPEN);
    }
    throw;
  }
}

}  // namespace

ReplicaValue ReplicaValue::time(std::uint64_t seconds) {
  if (seconds > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) fail(ReplicaStoreError::corrupt);
  return number(static_cast<std::int64_t>(seconds));
}

// A prepared statement with its parameters bound, finalized on every path.
class ReplicaDatabase::Statement {
 public:
  Statement(sqlite3* db, std::string_view sql, const std::vector<ReplicaValue>& values) {
    const int prepared = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (prepared != SQLITE_OK) failDatabase(prepared);
    int position = 1;
    for (const auto& value : values) {
      int bound = SQLITE_OK;
      if (const auto* text = std::get_if<std::string>(&value.payload)) {
        bound = sqlite3_bind_text64(statement_, position, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
      } else if (const auto* blob = std::get_if<Bytes>(&value.payload)) {
        if (blob->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) failDatabase(SQLITE_TOOBIG);
        bound = blob->empty() ? sqlite3_bind_zeroblob(statement_, position, 0)
                              : sqlite3_bind_blob(statement_, position, blob->data(), static_cast<int>(blob->size()),
                                                  SQLITE_TRANSIENT);
      } else {
        bound = sqlite3_bind_int64(statement_, position, std::get<std::int64_t>(value.payload));
      }
      if (bound != SQLITE_OK) failDatabase(bound);
      ++position;
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // True at a row, false when done; any other result fails.
  bool step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) return false;
    failDatabase(result);
  }
  sqlite3_stmt* get() const { return statement_; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

ReplicaDatabase::ReplicaDatabase(const std::filesystem::path& file) {
  try {
    open(file);
  } catch (...) {
    close();
    throw;
  }
}

ReplicaDatabase::~ReplicaDatabase() { close(); }

void ReplicaDatabase::open(const std::filesystem::path& file) {
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
  // Before SQLite opens them: SQLite gives the journal files it makes the
  // database's mode, and once it holds its locks no other descriptor of
  // these files may be opened and closed here.
  prepareFiles(file);
  const int opened = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
  if (opened != SQLITE_OK) failDatabase(opened);
  const int timeout = sqlite3_busy_timeout(db_, 1000);
  if (timeout != SQLITE_OK) failDatabase(timeout);
  sqlite3_limit(db_, SQLITE_LIMIT_LENGTH, lengthLimit);
  for (const char* pragma : pragmas) run(pragma);

  Statement version(db_, "PRAGMA user_version", {});
  if (!version.step()) fail(ReplicaStoreError::corrupt);
  // Read as unsigned: a negative stored value is 2^63 or more.
  const auto stored = static_cast<std::uint64_t>(sqlite3_column_int64(version.get(), 0));
  if (stored >= 2) fail(ReplicaStoreError::corrupt);
  while (version.step()) {
  }

  // Only a new file is written while opening, so opening beside another
  // process's writes never waits for its write lock.
  if (stored == 0) {
    for (const char* table : schema) run(table);
    run("PRAGMA user_version=1");
  }
}

void ReplicaDatabase::close() noexcept {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void ReplicaDatabase::run(std::string_view sql, const std::vector<ReplicaValue>& values) {
  Statement statement(db_, sql, values);
  while (statement.step()) {
  }
}

std::vector<Bytes> ReplicaDatabase::blobs(std::string_view sql, const std::vector<ReplicaValue>& values) {
  Statement statement(db_, sql, values);
  std::vector<Bytes> out;
  while (statement.step()) {
    const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement.get(), 0));
    const int size = sqlite3_column_bytes(statement.get(), 0);
    if (data == nullptr || size < 1 || static_cast<std::size_t>(size) > maximumBlob) fail(ReplicaStoreError::corrupt);
    out.emplace_back(data, data + size);
  }
  return out;
}

std::vector<std::int64_t> ReplicaDatabase::numbers(std::string_view sql, const std::vector<ReplicaValue>& values) {
  Statement statement(db_, sql, values);
  std::vector<std::int64_t> out;
  while (statement.step()) out.push_back(sqlite3_column_int64(statement.get(), 0));
  return out;
}

void ReplicaDatabase::rollback() noexcept {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, "ROLLBACK", -1, &statement, nullptr) != SQLITE_OK) return;
  while (sqlite3_step(statement) == SQLITE_ROW) {
  }
  sqlite3_finalize(statement);
}

}  // namespace quillix
