#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/archive/queue/activity_local_event_queue.h"
#include "testing/temporary_home.h"

namespace quillix::testing {

// A second, plain connection to a queue's file, for reading rows back and
// writing states the queue's operations cannot make.
class RawQueueFile {
 public:
  explicit RawQueueFile(const std::filesystem::path& file) {
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db_, 10'000);
  }
  ~RawQueueFile() { sqlite3_close_v2(db_); }
  RawQueueFile(const RawQueueFile&) = delete;
  RawQueueFile& operator=(const RawQueueFile&) = delete;

  void run(const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_);
  }
  // Every row of the query, its columns joined by "|" (NULL as "-").
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_exec(
        db_, sql.c_str(),
        [](void* list, int count, char** values, char**) {
          std::string row;
          for (int i = 0; i < count; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "-");
          static_cast<std::vector<std::string>*>(list)->push_back(row);
          return 0;
        },
        &out, nullptr);
    return out;
  }
  std::string value(const std::string& sql) {
    const auto all = rows(sql);
    return all.empty() ? "" : all.back();
  }
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Settings that collect the commit and diagnostic providers.
inline ActivityConfiguration collectingSettings() {
  ActivityConfiguration settings;
  settings.enabled = true;
  settings.endpoint = Url::parse("https://archive.example/v/");
  settings.providers = {"ime.commit.v1", "ime.diagnostic.v1"};
  settings.excludedSourceApps = {"com.example.secret"};
  settings.consentVersion = 3;
  return settings;
}

inline ActivityEventDraft archiveDraft(std::string text, std::optional<std::string> observation = std::nullopt,
                                       std::string provider = "ime.commit.v1",
                                       std::optional<std::string> sourceApp = std::nullopt) {
  return ActivityEventDraft(std::move(provider), ActivityEventType::inputCommit, std::move(text), 1'720'008'000,
                            *TimeZone::named("Asia/Shanghai"), std::nullopt, std::nullopt, std::nullopt,
                            std::nullopt, std::nullopt, std::move(sourceApp), std::nullopt,
                            ActivityCommitConfirmation::insertRequested, {}, std::nullopt, std::move(observation));
}

// A queue file in a temporary home, and the group and device it belongs to.
struct ArchiveQueuePlace {
  TemporaryHome home;
  std::filesystem::path file = home.root() / "archive" / "group" / "events.sqlite";
  encoding::Uuid group = encoding::Uuid::random();
  encoding::Uuid device = encoding::Uuid::random();

  std::unique_ptr<ActivityLocalEventQueue> open() {
    return std::make_unique<ActivityLocalEventQueue>(file, group, device);
  }
};

}  // namespace quillix::testing
