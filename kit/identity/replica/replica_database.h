#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/bytes.h"

struct sqlite3;
struct sqlite3_stmt;

namespace quillix {

// One statement parameter: text, blob or number. Texts and blobs are always
// copied by SQLite when bound; an empty blob binds as a zero-length blob.
struct ReplicaValue {
  std::variant<std::string, Bytes, std::int64_t> payload;

  static ReplicaValue text(std::string value) { return {std::move(value)}; }
  static ReplicaValue blob(Bytes value) { return {std::move(value)}; }
  static ReplicaValue number(std::int64_t value) { return {value}; }
  // A Unix time; above 2^63 − 1 it does not fit: Failure<ReplicaStoreError>(corrupt).
  static ReplicaValue time(std::uint64_t seconds);
};

// The replica's SQLite connection: opening with its pragmas and schema, the
// statements and the transaction wrapper every operation runs in.
class ReplicaDatabase {
 public:
  static constexpr std::size_t maximumBlob = 16'777'216;
  static constexpr int lengthLimit = 16'778'240;

  // Opens or creates `file`, sets the pragmas, checks the version and makes
  // the schema; the connection is closed again on any failure.
  explicit ReplicaDatabase(const std::filesystem::path& file);
  ~ReplicaDatabase();
  ReplicaDatabase(const ReplicaDatabase&) = delete;
  ReplicaDatabase& operator=(const ReplicaDatabase&) = delete;

  // Runs one statement to its end, skipping its rows.
  void run(std::string_view sql, const std::vector<ReplicaValue>& values = {});
  // The first column of every row; each must be a blob of 1 to maximumBlob
  // bytes, else Failure<ReplicaStoreError>(corrupt).
  std::vector<Bytes> blobs(std::string_view sql, const std::vector<ReplicaValue>& values = {});
  // The first column of every row as a 64-bit integer.
  std::vector<std::int64_t> numbers(std::string_view sql, const std::vector<ReplicaValue>& values = {});

  // Runs `body` inside "BEGIN IMMEDIATE" … "COMMIT" while holding the gate,
  // rolling back on any failure of the body or of the commit. The gate is
  // not re-entrant: a body never starts another transaction.
  template <typename Body>
  auto transaction(Body body) -> decltype(body()) {
    std::lock_guard guard(gate_);
    run("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        run("COMMIT");
      } else {
        auto result = body();
        run("COMMIT");
        return result;
      }
    } catch (...) {
      rollback();
      throw;
    }
  }

 private:
  class Statement;
  void open(const std::filesystem::path& file);
  void close() noexcept;
  void rollback() noexcept;

  sqlite3* db_ = nullptr;
  std::mutex gate_;
};

}  // namespace quillix
