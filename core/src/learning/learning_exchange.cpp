#include <rime_levers_api.h>

#include "learning/import_acceptance.h"
#include "learning/private_copy.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"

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
  // librime reads a path, so it gets a private copy of the very bytes checked
  // here: a file changed after the check cannot slip past the rules.
  const auto content = readImportFile(path, *s.learning_profile);
  if (!content) return -1;
  auto weights = acceptImportText(*content, *s.learning_profile);
  if (!weights) return -1;
  const auto copy = PrivateCopy::write(s.user_path, *content);
  if (!copy) return -1;
  const int result = levers->import_user_dict(userDictionary, copy->path().c_str());
  if (result < 0) return result;
  s.preferences.replace(std::move(*weights));
  return result;
}
