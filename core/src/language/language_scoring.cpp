// Language scoring through the octagram grammar plugin. It has its own lock
// and never takes the bridge's, so scoring runs beside key processing.
#include <utf8.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "language/model_file_check.h"
#include "language/octagram_plugin.h"
#include "quillix/bridge.h"

namespace quillix::language {
namespace {

constexpr std::string_view model_name = "quillix_zh_hans_compact";
constexpr std::string_view model_extension = ".gram";
constexpr std::size_t longest_context = 128;
constexpr std::size_t longest_text = 1024;

struct State {
  std::mutex language_gate;
  std::string model_path;
  OwnedComponent component;
  std::unique_ptr<rime::Config> config;
  std::unique_ptr<rime::Grammar> grammar;

  // The grammar reads the component's database, so it goes first; the
  // component takes its mapped model files with it.
  void drop() {
    grammar.reset();
    config.reset();
    component.reset();
    model_path.clear();
  }
};

State& state() {
  static State instance;
  return instance;
}

bool validText(std::string_view text) { return utf8::find_invalid(text.begin(), text.end()) == text.end(); }

}  // namespace
}  // namespace quillix::language

using quillix::language::state;

extern "C" bool qx_language_initialize(const char* shared_dir) {
  if (shared_dir == nullptr) return false;
  auto& s = state();
  std::lock_guard lock(s.language_gate);
  const std::string model = (std::filesystem::path(shared_dir) / quillix::language::model_name).string();
  if (s.grammar && s.model_path == model) return true;
  s.drop();

  std::error_code error;
  const std::filesystem::path file = model + std::string(quillix::language::model_extension);
  if (!std::filesystem::is_regular_file(file, error) || !quillix::language::model_file_plausible(file)) return false;
  // The plugin reports a file it cannot map by throwing; nothing of that may
  // leave this function.
  try {
    auto config = std::make_unique<rime::Config>();
    config->SetString("grammar/language", model);
    s.component = quillix::language::make_octagram_component();
    if (s.component == nullptr || s.component->GetDb(model) == nullptr) {
      s.drop();
      return false;
    }
    s.grammar.reset(s.component->Create(config.get()));
    if (!s.grammar) {
      s.drop();
      return false;
    }
    s.config = std::move(config);
    s.model_path = model;
    return true;
  } catch (...) {
    s.drop();
    return false;
  }
}

extern "C" double qx_language_score(const char* context, const char* text) {
  constexpr double nothing = std::numeric_limits<double>::quiet_NaN();
  auto& s = state();
  std::lock_guard lock(s.language_gate);
  if (context == nullptr || text == nullptr || !s.grammar) return nothing;
  const std::string_view before(context);
  const std::string_view after(text);
  if (before.size() > quillix::language::longest_context || after.empty() ||
      after.size() > quillix::language::longest_text || !quillix::language::validText(before) ||
      !quillix::language::validText(after)) {
    return nothing;
  }

  try {
    std::string history(before);
    double sum = 0;
    std::size_t terms = 0;
    for (auto at = after.begin(); at != after.end();) {
      const auto start = at;
      utf8::next(at, after.end());
      if (!history.empty()) {
        sum += s.grammar->Query(history, std::string(start, after.end()), false);
        ++terms;
      }
      history.append(start, at);
    }
    return terms == 0 ? nothing : sum / static_cast<double>(terms);
  } catch (...) {
    return nothing;
  }
}

extern "C" void qx_language_release(void) {
  auto& s = state();
  std::lock_guard lock(s.language_gate);
  s.drop();
}
