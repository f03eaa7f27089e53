#include "app/coordination/cloud_rank_state.h"

#include "kit/learning/learning_entry.h"
#include "platform/text/unicode.h"

namespace quillix {

std::uint64_t CloudLearningRankProjection::generation(std::string_view reading, std::string_view text) const {
  auto found = generations.find(LearningEntry::idOf(text::lowercased(reading), text::nfc(text)));
  return found == generations.end() ? 0 : found->second;
}

}  // namespace quillix
