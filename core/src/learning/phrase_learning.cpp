#include <optional>
#include <string>

#include "batch/candidate_list.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "text/reading_keys.h"

namespace quillix::bridge {
namespace {

constexpr std::size_t textLimit = 1024;
constexpr std::size_t readingLimit = 128;
constexpr std::size_t candidateSearchLimit = 128;

enum class PhraseAction { learn, forget };

std::optional<std::uint64_t> findPhrase(std::uint64_t session, const std::string& text, const std::string& key) {
  auto list = CandidateList::fromStart(rime(), session);
  StreamCandidate row;
  for (std::size_t seen = 0; seen < candidateSearchLimit && list.next(row); ++seen) {
    if (row.text == text && list.hadComment() && normalized_reading(row.comment) == key)
      return static_cast<std::uint64_t>(row.index);
  }
  return std::nullopt;
}

// Types the phrase's reading into a temporary session on the learning schema
// and selects (librime learns it) or deletes (librime forgets it) the phrase.
int actOnPhrase(const char* reading, const char* text, PhraseAction action) {
  auto lock = holdGate();
  if (text == nullptr || reading == nullptr || rime() == nullptr) return -1;
  const std::string phrase(text);
  if (phrase.empty() || phrase.size() > textLimit) return -1;
  if (qx_auto_phrase_status(text) != 2) return 0;
  const std::string key = normalized_reading(reading);
  if (key.empty() || key.size() > readingLimit) return -1;
  const std::uint64_t session = qx_create_session();
  if (session == 0) return -1;
  for (char c : key) qx_process_key(session, static_cast<unsigned char>(c), 0);
  int result = 0;
  if (const auto index = findPhrase(session, phrase, key)) {
    if (action == PhraseAction::learn) {
      rime()->select_candidate(session, *index);
      result = phrase == qx_take_commit(session) ? 1 : 0;
    } else {
      result = rime()->delete_candidate(session, *index) ? 1 : 0;
    }
  }
  qx_destroy_session(session);
  return result;
}

}  // namespace
}  // namespace quillix::bridge

extern "C" int qx_learn_phrase(const char* reading, const char* text) {
  return quillix::bridge::actOnPhrase(reading, text, quillix::bridge::PhraseAction::learn);
}

extern "C" int qx_forget_phrase(const char* reading, const char* text) {
  return quillix::bridge::actOnPhrase(reading, text, quillix::bridge::PhraseAction::forget);
}
