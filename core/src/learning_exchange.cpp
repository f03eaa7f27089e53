#include <rime_levers_api.h>

#include "bridge_state.h"
#include "import_acceptance.h"
#include "quillix/bridge.h"

namespace quillix::bridge {
namespace {

constexpr const char* userDictionary = "quillix_pinyin";

// librime's dictionary tools, or null when they are not available.
RimeLeversApi* leversApi() {
  RimeModule* module = rime()->find_module("levers");
  if (module == nullptr || module->get_api == nullptr) return nullptr;
  return reinterpret_cast<RimeLeversApi*>(module->get_api());
}

}  // namespace
}  // namespace quillix::bridge

using namespace quillix::bridge;

extern "C" int qx_export_learning(const char* path) {
  auto lock = holdGate();
  auto& s = state();
  if (!s.sessions.empty()) return -2;
  if (s.api == nullptr) return -1;
  RimeLeversApi* levers = leversApi();
  if (levers == nullptr || path == nullptr) return -1;
  return levers->export_user_dict(userDictionary, path);
}

extern "C" int qx_import_learning(const char* path) {
  auto lock = holdGate();
  auto& s = state();
  if (!s.sessions.empty()) return -2;
  if (s.api == nullptr || path == nullptr) return -1;
  RimeLeversApi* levers = leversApi();
  if (levers == nullptr) return -1;
  auto weights = acceptImportFile(path, *s.learning_profile);
  if (!weights) return -1;
  const int result = levers->import_user_dict(userDictionary, path);
  if (result < 0) return result;
  s.preferences = std::move(*weights);
  return result;
}
