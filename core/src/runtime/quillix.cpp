#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "platform/files/folders.h"
#include "quillix/bridge.h"
#include "repair/repair_resources.h"
#include "runtime/bridge_state.h"
#include "runtime/compiled_schema.h"
#include "runtime/open_schema_configs.h"
#include "runtime/rime_api_source.h"

namespace quillix::bridge {

State& state() {
  static State instance;
  return instance;
}

namespace {

// The shipped list is about a megabyte; a file far larger is not ours.
constexpr std::size_t generalCountsLimit = 16 * 1024 * 1024;

bool emptyPath(const char* path) { return path == nullptr || *path == '\0'; }

bool sameProfile(const learning_capacity::Definition& a, const learning_capacity::Definition& b) {
  return a.name_length == b.name_length && std::memcmp(a.name, b.name, a.name_length) == 0 && a.version == b.version;
}

}  // namespace
}  // namespace quillix::bridge

using quillix::bridge::sameProfile;
using quillix::bridge::rime;
using quillix::bridge::state;
namespace capacity = quillix::learning_capacity;

extern "C" bool qx_initialize(const char* shared_dir, const char* user_dir, int full_deploy) {
  auto lock = quillix::bridge::holdGate();
  auto& s = state();
  if (quillix::bridge::emptyPath(shared_dir) || quillix::bridge::emptyPath(user_dir)) return false;
  if (s.api != nullptr) return s.shared_path == shared_dir && s.user_path == user_dir;

  // The user folder holds personal data only. librime and its dictionary
  // store make files there at any time (new tables when they compact, the
  // learning export) with the process's creation mask, so the mask keeps
  // them private from the start; what an earlier run left open is set here.
  ::umask(077);
  try {
    quillix::files::makeTreePrivate(user_dir);
  } catch (const std::exception&) {
    return false;
  }
  s.shared_path = shared_dir;
  s.user_path = user_dir;
  {
    std::ifstream probe(s.shared_path + "/build/quillix_pinyin_exact.schema.yaml");
    s.exact_probe_available = probe.good();
  }
  s.api = quillix::bridge::acquireRimeApi();

  // librime keeps the pointers of the traits record, so the strings it points
  // at live as long as the set-up.
  static std::string prebuilt;
  static std::string staging;
  prebuilt = s.shared_path + "/build";
  staging = s.user_path + "/ManagedPrebuilt-v1";

  RIME_STRUCT(RimeTraits, traits);
  traits.shared_data_dir = s.shared_path.c_str();
  traits.user_data_dir = s.user_path.c_str();
  traits.distribution_name = "Quillix";
  traits.distribution_code_name = "quillix";
  traits.distribution_version = "0.2.0";
  traits.app_name = "rime.quillix";
  traits.modules = nullptr;
  traits.min_log_level = 3;
  traits.log_dir = "";
  traits.prebuilt_data_dir = full_deploy == 0 ? prebuilt.c_str() : nullptr;
  traits.staging_dir = full_deploy == 0 ? staging.c_str() : nullptr;
  // A second set-up after qx_finalize would abort; initialising hands
  // librime the folders again, so a new set-up needs only that.
  quillix::bridge::setUpOnce(*rime(), &traits);
  rime()->initialize(&traits);
  if (full_deploy != 0 && rime()->start_maintenance(True)) rime()->join_maintenance_thread();
  // A folder without the compiled schema sets up and opens sessions that
  // type nothing: the caller is told at once, and the bridge stays down.
  if (!quillix::bridge::compiledSchemaPresent(s.shared_path, s.user_path, full_deploy != 0)) {
    qx_finalize();
    return false;
  }
  quillix::bridge::openSchemaConfigs();
  s.general_counts = quillix::files::PhraseCountFile::open(s.shared_path + "/general_counts.txt", quillix::bridge::generalCountsLimit);
  return true;
}

extern "C" int qx_set_learning_capacity_profile(const char* name, int version) {
  auto lock = quillix::bridge::holdGate();
  auto& s = state();
  if (name == nullptr) return 0;
  const capacity::Definition* selected = nullptr;
  if (std::strcmp(name, "expanded-10000") == 0 && version == 2) {
    selected = &capacity::Definitions::expanded_10000;
  } else if (std::strcmp(name, "legacy-5000") == 0 && version == 1) {
    selected = &capacity::Definitions::legacy_5000;
  } else {
    return 0;
  }
  if (!s.sessions.empty() && !sameProfile(*selected, *s.learning_profile)) return -2;
  s.learning_profile = selected;
  return 1;
}

extern "C" void qx_finalize(void) {
  auto lock = quillix::bridge::holdGate();
  auto& s = state();
  if (s.api != nullptr) {
    quillix::bridge::closeSchemaConfigs();
    rime()->finalize();
  }
  // librime closed its sessions itself; only our records remain.
  s.sessions.clear();
  s.preferences.clear();
  s.pinned_words.clear();
  s.api = nullptr;
  s.general_counts.reset();
  s.shared_path.clear();
  s.user_path.clear();
  quillix::bridge::releaseRepairResources();
  s.learning_profile = &capacity::Definitions::legacy_5000;
}
