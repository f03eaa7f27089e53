#include "kit/clipboard/local/clipboard_once_receipts.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <memory>
#include <set>
#include <system_error>

#include "kit/clipboard/clipboard_text.h"
#include "platform/bytes.h"
#include "platform/crypto/hmac.h"
#include "platform/crypto/random.h"
#include "platform/failure.h"
#include "platform/files/file_error.h"
#include "platform/files/folders.h"
#include "platform/files/store_file.h"

namespace quillix {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSaltSize = 32;
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
constexpr const char* kSettings =
    "PRAGMA page_size=4096; PRAGMA max_page_count=4096; PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL; "
    "BEGIN IMMEDIATE;";
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS metadata(id INTEGER PRIMARY KEY,salt BLOB NOT NULL); CREATE TABLE IF NOT EXISTS "
    "seen(kind INTEGER NOT NULL,fingerprint BLOB NOT NULL,PRIMARY KEY(kind,fingerprint)) WITHOUT ROWID;";

[[noreturn]] void unavailable() { fail(ClipboardOnceError::unavailable); }

struct CloseConnection {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, CloseConnection>;

struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK || statement == nullptr) {
    sqlite3_finalize(statement);
    unavailable();
  }
  return Statement(statement);
}

bool execute(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Rolls the open transaction back unless it was committed; every way out of a
// claim after BEGIN IMMEDIATE passes through here.
class OpenTransaction {
 public:
  explicit OpenTransaction(sqlite3* db) : db_(db) {}
  ~OpenTransaction() { rollback(); }
  OpenTransaction(const OpenTransaction&) = delete;
  OpenTransaction& operator=(const OpenTransaction&) = delete;

  void rollback() {
    if (open_) execute(db_, "ROLLBACK");
    open_ = false;
  }
  void begin() {
    if (!execute(db_, "BEGIN IMMEDIATE")) unavailable();
    open_ = true;
  }
  void commit() {
    if (!execute(db_, "COMMIT")) unavailable();
    open_ = false;
  }

 private:
  sqlite3* db_;
  bool open_ = true;
};

void checkLimits(const std::vector<std::string>& texts) {
  if (texts.size() > ClipboardOnceReceipts::maximumTexts) fail(ClipboardOnceError::invalid);
  for (const std::string& text : texts) {
    if (!isClipboardText(text)) fail(ClipboardOnceError::invalid);
  }
}

// The resolved receipts folder, made 0700 when missing. A link in its place
// is refused: the ledger never lives somewhere another program pointed it.
fs::path preparedFolder(const fs::path& directory) {
  std::error_code error;
  if (fs::symlink_status(directory, error).type() == fs::file_type::symlink && !error) unavailable();
  files::createPrivateFolder(directory);
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(directory.c_str(), nullptr), &::free);
  if (!resolved) unavailable();
  return fs::path(resolved.get());
}

Connection open(const fs::path& file) {
  // A pipe in place of the ledger or its journal would hang SQLite's reads.
  files::preparePrivateStoreFile(file, true);
  files::preparePrivateStoreFile(file.string() + "-journal", false);
  sqlite3* db = nullptr;
  const int result = sqlite3_open_v2(file.c_str(), &db, kOpenFlags, nullptr);
  Connection connection(db);
  if (result != SQLITE_OK || !connection) unavailable();
  sqlite3_busy_timeout(connection.get(), 0);
  return connection;
}

crypto::SymmetricKey saltOf(sqlite3* db) {
  Statement select = prepare(db, "SELECT salt FROM metadata WHERE id=1");
  const int step = sqlite3_step(select.get());
  if (step == SQLITE_ROW) {
    if (sqlite3_column_type(select.get(), 0) != SQLITE_BLOB ||
        sqlite3_column_bytes(select.get(), 0) != static_cast<int>(kSaltSize)) {
      unavailable();
    }
    const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(select.get(), 0));
    return crypto::SymmetricKey(ByteView(bytes, kSaltSize));
  }
  if (step != SQLITE_DONE) unavailable();
  crypto::SymmetricKey salt(crypto::randomBytes(kSaltSize));
  Statement insert = prepare(db, "INSERT INTO metadata(id,salt) VALUES(1,?)");
  if (sqlite3_bind_blob(insert.get(), 1, salt.bytes().data(), kSaltSize, SQLITE_TRANSIENT) != SQLITE_OK ||
      sqlite3_step(insert.get()) != SQLITE_DONE) {
    unavailable();
  }
  return salt;
}

// The answers of recording every text, or nothing when the database is full.
std::optional<std::vector<bool>> record(sqlite3* db, ClipboardOnceReceipts::Kind kind,
                                        const std::vector<std::string>& texts) {
  const crypto::SymmetricKey salt = saltOf(db);
  Statement insert = prepare(db, "INSERT OR IGNORE INTO seen(kind,fingerprint) VALUES(?,?)");
  std::set<Bytes> recorded;
  std::vector<bool> answers;
  for (const std::string& text : texts) {
    const Bytes fingerprint = crypto::hmacSha256(salt, viewOf(text));
    sqlite3_reset(insert.get());
    sqlite3_clear_bindings(insert.get());
    if (sqlite3_bind_int(insert.get(), 1, static_cast<int>(kind)) != SQLITE_OK ||
        sqlite3_bind_blob(insert.get(), 2, fingerprint.data(), static_cast<int>(fingerprint.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      unavailable();
    }
    const int step = sqlite3_step(insert.get());
    if (step == SQLITE_FULL) return std::nullopt;
    if (step != SQLITE_DONE) unavailable();
    if (sqlite3_changes(db) == 1) recorded.insert(fingerprint);
    answers.push_back(recorded.contains(fingerprint));
  }
  return answers;
}

}  // namespace

std::optional<ClipboardOnceReceipts::Kind> ClipboardOnceReceipts::kindOf(std::int32_t raw) {
  if (raw == static_cast<std::int32_t>(Kind::delivery)) return Kind::delivery;
  if (raw == static_cast<std::int32_t>(Kind::candidate)) return Kind::candidate;
  return std::nullopt;
}

ClipboardOnceReceipts::ClipboardOnceReceipts(const fs::path& base) : directory_(base / "ClipboardOnce") {}

std::vector<bool> ClipboardOnceReceipts::claim(Kind kind, const std::vector<std::string>& texts,
                                               const std::function<bool()>& validating) const {
  checkLimits(texts);
  const std::vector<bool> declined(texts.size(), false);
  if (!validating() || texts.empty()) return declined;

  const Connection db = open(preparedFolder(directory_) / "receipts-v1.sqlite");
  if (!execute(db.get(), kSettings)) {
    // A failed BEGIN leaves no transaction; a later failure of the text
    // would, so roll back whatever may be open.
    if (!sqlite3_get_autocommit(db.get())) execute(db.get(), "ROLLBACK");
    unavailable();
  }
  OpenTransaction transaction(db.get());
  if (!execute(db.get(), kSchema)) unavailable();
  std::optional<std::vector<bool>> answers = record(db.get(), kind, texts);
  if (!answers) {
    // A full ledger would refuse every new text for good, and no receipt is
    // ever removed otherwise: start the receipts over, keeping the salt.
    transaction.rollback();
    transaction.begin();
    if (!execute(db.get(), "DELETE FROM seen")) unavailable();
    answers = record(db.get(), kind, texts);
    if (!answers) unavailable();
  }
  if (!validating()) return declined;
  transaction.commit();
  return *answers;
}

}  // namespace quillix
