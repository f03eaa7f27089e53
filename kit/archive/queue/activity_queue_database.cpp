#include "kit/archive/queue/activity_queue_database.h"

#include <sqlite3.h>

#include <limits>

#include "kit/archive/activity_error.h"
#include "kit/archive/queue/foreign_queue_file.h"
#include "platform/files/file_error.h"
#include "platform/files/store_file.h"

namespace quillix {
namespace {

[[noreturn]] void failDatabase(int code) {
  if ((code & 0xff) == SQLITE_NOTADB) throw ForeignQueueFileFailure();
  fail((code & 0xff) == SQLITE_FULL ? ActivityError::quotaExceeded : ActivityError::storageFailure);
}

// Made before SQLite opens it, so the file is never readable by others,
// not even for a moment; SQLite gives its journal files the same mode.
void createPrivateFile(const std::filesystem::path& file) {
  try {
    files::preparePrivateStoreFile(file, true);
  } catch (const Failure<files::FileError>&) {
    fail(ActivityError::storageFailure);
  }
}

}  // namespace

ActivityBinding boundTime(std::uint64_t seconds) {
  constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(seconds > largest ? largest : seconds);
}

ActivityQueueDatabase::Statement::Statement(sqlite3* db, std::string_view sql,
                                            const std::vector<ActivityBinding>& bindings) {
  const int prepared = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
  if (prepared != SQLITE_OK || statement_ == nullptr) failDatabase(prepared);
  int position = 1;
  for (const auto& binding : bindings) {
    int bound = SQLITE_OK;
    if (const auto* text = std::get_if<std::string>(&binding)) {
      bound = sqlite3_bind_text64(statement_, position, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else if (const auto* blob = std::get_if<Bytes>(&binding)) {
      bound = blob->empty() ? sqlite3_bind_zeroblob(statement_, position, 0)
                            : sqlite3_bind_blob64(statement_, position, blob->data(), blob->size(), SQLITE_TRANSIENT);
    } else if (const auto* number = std::get_if<std::int64_t>(&binding)) {
      bound = sqlite3_bind_int64(statement_, position, *number);
    } else {
      bound = sqlite3_bind_null(statement_, position);
    }
    if (bound != SQLITE_OK) failDatabase(bound);
    ++position;
  }
}

ActivityQueueDatabase::Statement::~Statement() { sqlite3_finalize(statement_); }

bool ActivityQueueDatabase::Statement::step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  failDatabase(result);
}

bool ActivityQueueDatabase::Statement::isNull(int column) const {
  return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t ActivityQueueDatabase::Statement::integer(int column) const {
  return sqlite3_column_int64(statement_, column);
}

std::string ActivityQueueDatabase::Statement::text(int column) const {
  const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
  const int size = sqlite3_column_bytes(statement_, column);
  return data == nullptr ? std::string() : std::string(data, static_cast<std::size_t>(size));
}

ActivityQueueDatabase::ActivityQueueDatabase(const std::filesystem::path& file) {
  createPrivateFile(file);
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX | SQLITE_OPEN_NOFOLLOW;
  const int opened = sqlite3_open_v2(file.c_str(), &db_, flags, nullptr);
  if (opened != SQLITE_OK) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    fail(ActivityError::storageFailure);
  }
}

ActivityQueueDatabase::~ActivityQueueDatabase() { sqlite3_close_v2(db_); }

void ActivityQueueDatabase::execute(std::string_view sql) {
  const char* rest = sql.data();
  const char* end = sql.data() + sql.size();
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int prepared = sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &raw, &tail);
    if (prepared != SQLITE_OK) failDatabase(prepared);
    if (raw == nullptr) break;  // only white space or comments were left
    int result = SQLITE_ROW;
    while (result == SQLITE_ROW) result = sqlite3_step(raw);
    sqlite3_finalize(raw);
    if (result != SQLITE_DONE) failDatabase(result);
    rest = tail;
  }
}

std::int64_t ActivityQueueDatabase::run(std::string_view sql, const std::vector<ActivityBinding>& bindings) {
  Statement statement(db_, sql, bindings);
  while (statement.step()) {
  }
  return sqlite3_changes64(db_);
}

std::optional<std::string> ActivityQueueDatabase::firstValue(std::string_view sql,
                                                             const std::vector<ActivityBinding>& bindings) {
  Statement statement(db_, sql, bindings);
  std::optional<std::string> last;
  while (statement.step()) last = statement.text(0);
  return last;
}

ActivityQueueDatabase::ChangeStamp ActivityQueueDatabase::changeStamp() {
  Statement version(db_, "PRAGMA data_version", {});
  if (!version.step()) fail(ActivityError::storageFailure);
  return {version.integer(0), totalChanges()};
}

std::int64_t ActivityQueueDatabase::totalChanges() const { return sqlite3_total_changes64(db_); }

void ActivityQueueDatabase::rollback() noexcept {
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace quillix
