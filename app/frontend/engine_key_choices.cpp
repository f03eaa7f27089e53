#include "app/frontend/engine_key_choices.h"

#include <algorithm>

#include "app/frontend/key_symbols.h"

namespace quillix {

std::string EngineKeyChoices::chooseCandidateImpl(const InputCandidate& row) {
  const auto engine = engine_.lock();
  if (!engine) return "";
  const auto& page = engine->candidates();
  const auto found = std::find(page.begin(), page.end(), row.text);
  if (found == page.end()) return "";
  const auto position = found - page.begin();
  if (position >= 9) return "";
  const auto key = position == 0 ? key_symbols::space : static_cast<std::int32_t>('1' + position);
  return engine->key(key, 0).commit;
}

}  // namespace quillix
