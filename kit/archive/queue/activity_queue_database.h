#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/bytes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillix {

// One statement parameter: null, UTF-8 text, blob or 64-bit integer.
using ActivityBinding = std::variant<std::nullptr_t, std::string, Bytes, std::int64_t>;

// A time in whole seconds, clamped to the largest signed 64-bit value.
ActivityBinding boundTime(std::uint64_t seconds);

// The queue's SQLite connection. Every SQLite failure becomes an archive
// failure: a full database (or one at its page cap) `quotaExceeded`, any
// other `storageFailure`.
class ActivityQueueDatabase {
 public:
  // A prepared statement with its parameters bound, finalized when it ends.
  class Statement {
   public:
    Statement(sqlite3* db, std::string_view sql, const std::vector<ActivityBinding>& bindings);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // True at a row, false when done; any other result fails.
    bool step();
    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    // Empty for a NULL or empty value.
    std::string text(int column) const;

   private:
    sqlite3_stmt* statement_ = nullptr;
  };

  // Creates the file 0600 without following a link, opens it read-write,
  // serialised, refusing a link, and forces its mode to 0600.
  explicit ActivityQueueDatabase(const std::filesystem::path& file);
  ~ActivityQueueDatabase();
  ActivityQueueDatabase(const ActivityQueueDatabase&) = delete;
  ActivityQueueDatabase& operator=(const ActivityQueueDatabase&) = delete;

  // Runs one or more statements without parameters to their end.
  void execute(std::string_view sql);
  // Runs one statement to its end; returns the number of rows it changed.
  std::int64_t run(std::string_view sql, const std::vector<ActivityBinding>& bindings = {});
  // Column 0 of the last row: absent without a row, empty for NULL.
  std::optional<std::string> firstValue(std::string_view sql, const std::vector<ActivityBinding>& bindings = {});
  Statement prepare(std::string_view sql, const std::vector<ActivityBinding>& bindings = {}) {
    return Statement(db_, sql, bindings);
  }

  // What the rows this connection sees last changed by: another
  // connection's commit moves the data version, this connection's own
  // statements its change count (a rollback moves neither back).
  struct ChangeStamp {
    std::int64_t dataVersion = 0;
    std::int64_t changes = 0;
    friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
  };
  ChangeStamp changeStamp();

  // Runs `body` inside "BEGIN IMMEDIATE" … "COMMIT", rolling back when the
  // body or the commit fails. Callers hold their own lock around it.
  template <typename Body>
  auto transaction(Body body) -> decltype(body()) {
    execute("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        execute("COMMIT");
      } else {
        auto result = body();
        execute("COMMIT");
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

 private:
  void rollback() noexcept;
  std::int64_t totalChanges() const;

  sqlite3* db_ = nullptr;
};

}  // namespace quillix
