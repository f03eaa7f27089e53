#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <rime_api.h>

namespace quillix::testing {

// One candidate as librime lists it.
struct RimeRow {
  std::string text;
  std::string comment;
  bool operator==(const RimeRow&) const = default;
};

// librime set up the way the bridge sets it up with full_deploy 0: the shared
// folder's prebuilt "build" folder, a staging folder "ManagedPrebuilt-v1" in
// the user folder, fatal-only logging, and no maintenance run. librime is one
// runtime per process, so at most one object lives at a time; it finalizes
// librime when destroyed.
class RimeRuntime {
 public:
  RimeRuntime(const std::filesystem::path& shared, const std::filesystem::path& user);
  ~RimeRuntime();
  RimeRuntime(const RimeRuntime&) = delete;
  RimeRuntime& operator=(const RimeRuntime&) = delete;

  RimeApi& api() const { return *api_; }

  // A new session on `schema`, or 0 when librime cannot create or select it.
  RimeSessionId open(const char* schema) const;

  // Types `keys` (one key per ASCII byte) into the session.
  void type(RimeSessionId session, std::string_view keys) const;

  // The first `limit` candidates of the session's whole candidate list.
  std::vector<RimeRow> candidates(RimeSessionId session, std::size_t limit) const;

  // The text committed since the last call, "" when none.
  std::string takeCommit(RimeSessionId session) const;

 private:
  RimeApi* api_;
  std::string shared_, user_, prebuilt_, staging_;
};

}  // namespace quillix::testing
