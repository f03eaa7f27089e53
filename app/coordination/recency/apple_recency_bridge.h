#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kit/learning/publication/personal_data_epoch.h"
#include "kit/learning/recency/recent_learning_policy.h"
#include "platform/bytes.h"
#include "platform/clock/clock.h"
#include "platform/encoding/uuid.h"
#include "platform/files/file_version.h"
#include "platform/json/json.h"

namespace quillix {

// The shared recency file of the device group: the group's policy, the
// authenticated clock anchor and the merged recency archive, shared by every
// process of the user. Every change is one read-modify-write that re-reads
// the file, takes the publication lock without waiting, checks that nothing
// moved and replaces the file whole; nothing is read or written across a
// personal data reset.
class AppleRecencyBridge {
 public:
  static constexpr std::string_view fileName = "learning-recency-v2.json";
  static constexpr std::string_view lockName = "learning-recency-publication.lock";
  static constexpr std::size_t byteLimit = 3'145'728;
  static constexpr std::int64_t formatVersion = 1;

  // Server time received at an uptime of one boot.
  struct Anchor {
    double unixSeconds = 0;
    double uptime = 0;
    std::string boot;

    friend bool operator==(const Anchor&, const Anchor&) = default;
  };

  struct State {
    std::int64_t version = formatVersion;
    encoding::Uuid group;
    std::uint64_t epoch = 0;
    std::int64_t referenceDay = 0;
    std::int64_t windowDays = 0;
    std::optional<Bytes> archive;
    std::optional<Anchor> anchor;

    // Throws Failure<InputDataError>(invalidRecord) when out of range.
    RecentLearningPolicy policy() const { return {referenceDay, windowDays}; }
    json::Value toJson() const;
    friend bool operator==(const State&, const State&) = default;
  };

  using Validating = std::function<bool()>;

  // The boot session the clock names; absent when it names none.
  static std::optional<std::string> bootSession(const Clock& clock = Clock::system());

  // Decodes and checks the file's bytes: incompatibleSchema for another
  // "version", invalidRecord for a policy out of range, the archive's own
  // error when it does not merge into an empty "expanded-10000" model, and
  // the JSON readers' errors for anything undecodable.
  static State validated(ByteView bytes);

  // Captures the personal epoch of `directory` now.
  explicit AppleRecencyBridge(std::filesystem::path directory, const Clock& clock = Clock::system());

  const std::filesystem::path& directory() const { return directory_; }
  std::filesystem::path file() const { return directory_ / fileName; }

  // The file's state, absent when there is none. Throws Failure<InputDataError>
  // (invalidRecord for a moved epoch, oversized beyond the cap, and the
  // errors of `validated`) and the file system's errors.
  std::optional<State> read() const;
  // The group's archive; invalidRecord for a file of another group or epoch.
  std::optional<Bytes> archive(const encoding::Uuid& group, std::uint64_t epoch) const;
  // Merges `archive` into a file of this group and epoch; false when there is
  // no such file, and then nothing is written.
  bool mergeIfCurrent(ByteView archive, const encoding::Uuid& group, std::uint64_t epoch,
                      const Validating& validating = [] { return true; }) const;
  // Adopts an authenticated policy and anchor. A file of another group, or
  // one that cannot be read back as a state, is replaced whole; for the same
  // group policy and epoch only move forward and the archive is kept.
  void acceptAuthenticated(const encoding::Uuid& group, std::uint64_t epoch, const RecentLearningPolicy& policy,
                           double unixSeconds, double uptime) const;
  // Drops the anchor, so nothing is dated until the next acceptance.
  void suspend() const;
  // Throws Failure<InputDataError>(invalidRecord) once a personal data reset
  // moved the epoch captured when the bridge was made.
  void requireCurrentEpoch() const;

 private:
  using Body = std::function<std::optional<State>(const std::optional<State>&)>;
  enum class Damage { refuse, replace };

  // The one locked read-modify-write. With `Damage::replace` a current file
  // that is not a readable state reaches `body` as no state.
  void update(const Validating& validating, Damage damage, const Body& body) const;
  std::optional<State> readState(Damage damage) const;
  std::optional<files::FileVersion> version() const;

  std::filesystem::path directory_;
  PersonalDataEpoch epoch_;
  const Clock* clock_;
};

}  // namespace quillix
