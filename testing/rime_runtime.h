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
// the user folder, fatal-only logging, and no maintenance run. The user
// folder is created first, as the application does: librime opens its user
// dictionary only inside an existing folder. librime is one
// runtime per process, so at most one object lives at a time; it finalizes
// librime when destroyed.
// The schemas the bridge selects; every shared data folder of ours holds them.
inline constexpr const char* rimeSchemas[] = {"quillix_pinyin", "quillix_pinyin_private", "quillix_pinyin_exact",
                                              "quillix_nine",   "quillix_nine_private",   "quillix_nine_initials"};

// Files librime compiled into the user folder's staging or build folder: none
// when it runs from prebuilt data.
std::vector<std::filesystem::path> compiledIntoUserFolder(const std::filesystem::path& user);

class RimeRuntime {
 public:
  RimeRuntime(const std::filesystem::path& shared, const std::filesystem::path& user);
  ~RimeRuntime();
  RimeRuntime(const RimeRuntime&) = delete;
  RimeRuntime& operator=(const RimeRuntime&) = delete;

  RimeApi& api() const { return *api_; }

  // A new session on `schema`, or 0 when librime cannot create or select it.
  RimeSessionId open(const char* schema) const;

  // Whether a session opened on `schema` is on it.
  bool selects(const char* schema) const;

  // Types `keys` (one key per ASCII byte) into the session.
  void type(RimeSessionId session, std::string_view keys) const;

  // The first `limit` candidates of the session's whole candidate list.
  std::vector<RimeRow> candidates(RimeSessionId session, std::size_t limit) const;

  // The first `limit` candidates listed for `keys` typed into a new session
  // on `schema`; empty when the session cannot be opened.
  std::vector<RimeRow> listed(const char* schema, std::string_view keys, std::size_t limit) const;
  std::vector<std::string> listedTexts(const char* schema, std::string_view keys, std::size_t limit) const;

  // The text committed since the last call, "" when none.
  std::string takeCommit(RimeSessionId session) const;

 private:
  RimeApi* api_;
  std::string shared_, user_, prebuilt_, staging_;
};

}  // namespace quillix::testing
