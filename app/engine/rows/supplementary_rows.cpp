#include "app/engine/rows/supplementary_rows.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quillix {

SupplementaryRows::SupplementaryRows(EngineBridge& bridge, const CompositionState& composition)
    : bridge_(bridge), composition_(composition) {}

std::vector<InputCandidate> SupplementaryRows::rows(const std::string& raw) const {
  if (composition_.englishInput) return {};
  if (raw.empty() || !bridge_.cursorAtEnd(composition_.session)) return {};
  const auto start = bridge_.unselectedInputStart(composition_.session);
  if (start < 0 || raw.size() < static_cast<std::uint64_t>(start)) return {};
  std::vector<InputCandidate> rows;
  const auto matches =
      lexicon_.matches(std::string_view(raw).substr(static_cast<std::size_t>(start)), composition_.nineKeyInput);
  for (std::size_t i = 0; i < matches.size(); ++i) {
    InputCandidate row(matches[i].text, "系统词库", candidate_band::supplementary - static_cast<std::int64_t>(i));
    row.sourceInput = raw;
    row.generation = composition_.revision;
    row.supplementaryTrigger = matches[i].trigger;
    rows.push_back(std::move(row));
  }
  return rows;
}

bool SupplementaryRows::holds(const InputCandidate& candidate, const std::string& raw) const {
  const auto shown = rows(raw);
  return std::any_of(shown.begin(), shown.end(), [&](const InputCandidate& row) {
    return row.text == candidate.text && row.supplementaryTrigger == candidate.supplementaryTrigger;
  });
}

}  // namespace quillix
