#include "kit/clipboard/local/clipboard_once_receipts.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include <memory>
#include <set>
#include <string_view>
#include <system_error>

#include "kit/clipboard/clipboard_text.h"
#include "platform/bytes.h"
#include "platform/crypto/hmac.h"
#include "platform/crypto/random.h"
#include "platform/failure.h"
#include "platform/log/logger.h"
#include "platform/files/file_error.h"
#include "platform/files/file_version.h"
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

// Thrown inside a claim when the ledger lost what makes it one.
struct DamagedLedger {};

bool malformed(int result) { return (result & 0xFF) == SQLITE_CORRUPT; }

// A ledger cut short inside a page still opens and still holds its salt,
// yet the receipts on the lost bytes are gone: the check reads every page.
void checkWhole(sqlite3* db) {
  sqlite3_stmt* raw = nullptr;
  const int prepared = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &raw, nullptr);
  Statement check(raw);
  if (malformed(prepared)) throw DamagedLedger{};
  if (prepared != SQLITE_OK || !check) unavailable();
  const int step = sqlite3_step(check.get());
  if (malformed(step)) throw DamagedLedger{};
  if (step != SQLITE_ROW) unavailable();
  const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
  if (verdict == nullptr || std::string_view(verdict) != "ok") throw DamagedLedger{};
}

crypto::SymmetricKey saltOf(sqlite3* db) {
  // A ledger is made whole before it takes its name (makeLedger), so one
  // without its table or its salt was cut short or emptied after that.
  Statement known = prepare(db, "SELECT count(*) FROM sqlite_schema WHERE type='table' AND name='metadata'");
  if (sqlite3_step(known.get()) != SQLITE_ROW) unavailable();
  if (sqlite3_column_int(known.get(), 0) != 1) throw DamagedLedger{};
  Statement select = prepare(db, "SELECT salt FROM metadata WHERE id=1");
  const int step = sqlite3_step(select.get());
  if (step == SQLITE_DONE) throw DamagedLedger{};
  if (step != SQLITE_ROW || sqlite3_column_type(select.get(), 0) != SQLITE_BLOB ||
      sqlite3_column_bytes(select.get(), 0) != static_cast<int>(kSaltSize)) {
    unavailable();
  }
  const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(select.get(), 0));
  return crypto::SymmetricKey(ByteView(bytes, kSaltSize));
}

// Makes a whole new ledger, schema and salt committed, under a name of this
// process's own and then links it into place, so that nobody ever meets a
// ledger at its name without its salt. Another process that got there first
// wins; its ledger is used.
void makeLedger(const fs::path& file) {
  const fs::path fresh = file.string() + ".new-" + std::to_string(::getpid());
  ::unlink(fresh.c_str());
  {
    const Connection db = open(fresh);
    if (!execute(db.get(), kSettings)) unavailable();
    OpenTransaction transaction(db.get());
    if (!execute(db.get(), kSchema)) unavailable();
    const crypto::SymmetricKey salt(crypto::randomBytes(kSaltSize));
    Statement insert = prepare(db.get(), "INSERT INTO metadata(id,salt) VALUES(1,?)");
    if (sqlite3_bind_blob(insert.get(), 1, salt.bytes().data(), kSaltSize, SQLITE_TRANSIENT) != SQLITE_OK ||
        sqlite3_step(insert.get()) != SQLITE_DONE) {
      unavailable();
    }
    insert.reset();
    transaction.commit();
  }
  const bool linked = ::link(fresh.c_str(), file.c_str()) == 0 || errno == EEXIST;
  ::unlink(fresh.c_str());
  if (!linked) unavailable();
}

// A clip lives at most 600 seconds and may be dated up to 300 seconds
// ahead: once this long has passed since a ledger was lost, no clip it may
// have recorded can arrive again.
constexpr std::int64_t kQuarantineSeconds = 900;

fs::path setAsideName(const fs::path& file) { return file.string() + ".invalid"; }

// While a lost ledger is younger than the quarantine, every claim is refused:
// answering from a new, empty ledger would deliver clips a second time.
bool quarantined(const fs::path& file) {
  struct stat status {};
  if (::lstat(setAsideName(file).c_str(), &status) != 0) return false;
  return static_cast<std::int64_t>(::time(nullptr)) < status.st_mtim.tv_sec + kQuarantineSeconds;
}

// Keeps the damaged ledger beside as ".invalid", dated now, which starts the
// quarantine; the next claim after it makes a new ledger.
void setAside(const fs::path& file) {
  const fs::path aside = setAsideName(file);
  if (::rename(file.c_str(), aside.c_str()) != 0 && errno != ENOENT) unavailable();
  ::unlink((file.string() + "-journal").c_str());
  if (::utimensat(AT_FDCWD, aside.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0) unavailable();
  logging::Logger(QUILLIX_APP_ID_PREFIX ".clipboard", "once-receipts")
      .write(logging::LogLevel::error,
             "The clipboard delivery ledger was damaged and is set aside; received clips are not written to the "
             "pasteboard for 15 minutes, so none is written twice.");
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

// One claim on the ledger at `file`, in one transaction.
std::vector<bool> claimIn(const fs::path& file, ClipboardOnceReceipts::Kind kind, const std::vector<std::string>& texts,
                          const std::function<bool()>& validating) {
  const std::vector<bool> declined(texts.size(), false);
  const Connection db = open(file);
  const int settings = sqlite3_exec(db.get(), kSettings, nullptr, nullptr, nullptr);
  if (settings != SQLITE_OK) {
    // A failed BEGIN leaves no transaction; a later failure of the text
    // would, so roll back whatever may be open.
    if (!sqlite3_get_autocommit(db.get())) execute(db.get(), "ROLLBACK");
    if (malformed(settings)) throw DamagedLedger{};
    unavailable();
  }
  OpenTransaction transaction(db.get());
  checkWhole(db.get());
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
  if (!validating() || texts.empty()) return std::vector<bool>(texts.size(), false);

  const fs::path file = preparedFolder(directory_) / "receipts-v1.sqlite";
  if (quarantined(file)) unavailable();
  try {
    if (!files::versionOf(file).exists) makeLedger(file);
    return claimIn(file, kind, texts, validating);
  } catch (const DamagedLedger&) {
    setAside(file);
    unavailable();
  }
}

}  // namespace quillix
