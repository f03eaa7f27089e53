// The repair front's rows: corrected spellings of the unselected letters,
// each typed into a short-lived private session, the candidates found kept
// as the session's repair rows; and the commit of one of them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "batch/candidate_list.h"
#include "filter/mainland_filter.h"
#include "quillix/bridge.h"
#include "repair/repair_resources.h"
#include "repair/syllable_coverage.h"
#include "runtime/bridge_state.h"
#include "session/snapshot_refresh.h"
#include "text/reading_keys.h"

namespace quillix::bridge {
namespace {

constexpr std::uint64_t mostRows = 32;
constexpr std::size_t shortestTail = 4;
constexpr std::size_t longestTail = 96;
constexpr std::size_t nativeLookLimit = 128;
constexpr std::size_t nativePassLimit = 32;
constexpr std::size_t fewProbes = 8;
constexpr std::size_t manyProbes = 64;
constexpr std::size_t longestFewProbeTail = 9;
constexpr std::uint64_t probeRows = 10;
constexpr std::int64_t highestCommitIndex = 100000;

// A short-lived private pinyin session, destroyed with this object.
class ProbeSession {
 public:
  ProbeSession() : id_(qx_create_session()) {
    ready_ = id_ != 0 && qx_set_private(id_, 1) && qx_set_nine_key(id_, 0) && qx_set_ascii_mode(id_, 0);
  }
  ~ProbeSession() {
    if (id_ != 0) qx_destroy_session(id_);
  }
  ProbeSession(const ProbeSession&) = delete;
  ProbeSession& operator=(const ProbeSession&) = delete;

  bool ready() const { return ready_; }
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
  bool ready_ = false;
};

// What librime already offers for the typed letters.
struct NativeView {
  std::set<std::string> texts;  // offered texts a repair must not repeat
  bool fullSpelling = false;    // some offered reading spells the tail in full
};

NativeView nativeView(std::uint64_t session, const std::string& tail, const std::set<std::string>& syllables) {
  NativeView view;
  auto list = CandidateList::fromStart(state().api, session);
  CandidateView row;
  std::size_t passed = 0;
  for (std::size_t seen = 0; seen < nativeLookLimit && passed < nativePassLimit && list.next(row); ++seen) {
    if (!mainland::candidate_reading_allowed(row.text, row.comment)) continue;
    ++passed;
    if (!list.hadComment()) continue;
    if (pinyin::is_full_spelling(tail, row.comment)) view.fullSpelling = true;
    if (list.hadText() && pinyin::preserves_native_consumption(tail, row.comment, syllables))
      view.texts.emplace(row.text);
  }
  return view;
}

bool doubledLetter(const std::string& text) {
  return std::adjacent_find(text.begin(), text.end()) != text.end();
}

struct ScoredRow {
  RepairRow row;
  double score;
};

double learnedBonus(const Snapshot& s, const std::string& reading, const std::string& text) {
  if (s.private_mode) return 0;
  const WordKey key{normalized_reading(reading), text};
  double bonus = 0;
  const auto& entries = state().preferences.entries();
  if (const auto found = entries.find(key); found != entries.end())
    bonus += 0.5 * std::log1p(static_cast<double>(found->second));
  if (state().pinned_words.contains(key)) bonus += 6;
  return bonus;
}

std::vector<ScoredRow> probe(const Snapshot& s, const RepairResources& resources,
                             const std::vector<pinyin::RepairProposal>& proposals, std::size_t count,
                             const std::set<std::string>& native) {
  std::vector<ScoredRow> scored;
  ProbeSession session;
  if (!session.ready()) return scored;
  for (std::size_t p = 0; p < std::min(count, proposals.size()); ++p) {
    const auto& proposal = proposals[p];
    if (!qx_set_pinyin_probe_input(session.id(), proposal.spelling.c_str())) continue;
    const auto rows = qx_load_candidate_batch_bounded(session.id(), 0, probeRows, std::numeric_limits<std::uint64_t>::max());
    for (std::uint64_t j = 0; j < rows; ++j) {
      const std::string text = qx_batch_candidate_text(session.id(), j);
      const std::string comment = qx_batch_candidate_comment(session.id(), j);
      if (text.empty() || native.contains(text)) continue;
      if (joined_repair_reading(comment) != proposal.spelling || !mainland::candidate_reading_allowed(text, comment)) continue;
      double score = -3 * proposal.cost - 0.8 * static_cast<double>(j);
      if (const auto found = resources.frequencies.find(text); found != resources.frequencies.end())
        score += std::min(0.5 * std::log1p(static_cast<double>(found->second)), 4.0);
      score += learnedBonus(s, comment, text);
      scored.push_back({{text, comment, proposal.spelling, qx_batch_candidate_index(session.id(), j), proposal.edits}, score});
    }
  }
  return scored;
}

// The resources of the bridge's shared folder, prepared on first use.
std::shared_ptr<const RepairResources> resourcesFor(const std::string& directory) {
  auto resources = currentRepairResources();
  if (resources == nullptr || resources->directory != directory) {
    qx_prepare_repair_resources(directory.c_str());
    resources = currentRepairResources();
  }
  if (resources == nullptr || resources->directory != directory || resources->corrector.syllables().empty())
    return nullptr;
  return resources;
}

const RepairRow* repairRow(std::uint64_t session, std::uint64_t row) {
  const Snapshot* s = findSnapshot(session);
  return s != nullptr && row < s->repair_rows.size() ? &s->repair_rows[row] : nullptr;
}

// Types the row's spelling into a probe session and selects the same
// candidate there; the committed text, or nothing.
std::optional<std::string> replay(const RepairRow& row) {
  ProbeSession session;
  if (!session.ready() || !qx_set_pinyin_probe_input(session.id(), row.spelling.c_str())) return std::nullopt;
  if (row.index < 0 || row.index > highestCommitIndex) return std::nullopt;
  bool matches = false;
  {
    auto list = CandidateList::fromIndex(state().api, session.id(), static_cast<std::uint64_t>(row.index));
    CandidateView found;
    matches = list.next(found) && static_cast<std::int32_t>(found.index) == static_cast<std::int32_t>(row.index) &&
              list.hadText() && found.text == row.text &&
              normalized_reading(found.comment) == normalized_reading(row.reading);
  }
  if (!matches || !qx_select_candidate_absolute(session.id(), static_cast<std::uint64_t>(row.index))) return std::nullopt;
  return std::string(qx_take_commit(session.id()));
}

}  // namespace
}  // namespace quillix::bridge

using namespace quillix::bridge;

extern "C" uint64_t qx_load_repair_candidates(uint64_t session, uint64_t limit) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || limit < 1 || limit > mostRows) return 0;
  s->repair_rows.clear();
  if (s->nine_key) return 0;
  const auto resources = resourcesFor(state().shared_path);
  if (resources == nullptr) return 0;

  const std::uint64_t start = qx_unselected_input_start(session);
  if (start == std::numeric_limits<std::uint64_t>::max() || start > s->raw_input.size()) return 0;
  const std::string tail = s->raw_input.substr(start);
  if (tail.size() < shortestTail || tail.size() > longestTail) return 0;

  const auto native = nativeView(session, tail, resources->corrector.syllables());
  const bool fewProbesDo = tail.size() <= longestFewProbeTail && !doubledLetter(tail) && native.fullSpelling;
  const auto proposals = resources->corrector.proposals(tail, manyProbes);
  if (proposals.empty()) return 0;
  auto scored = probe(*s, *resources, proposals, fewProbesDo ? fewProbes : manyProbes, native.texts);

  std::stable_sort(scored.begin(), scored.end(), [](const ScoredRow& a, const ScoredRow& b) {
    if (a.score != b.score) return a.score > b.score;
    return a.row.text < b.row.text;
  });
  std::set<std::string> taken;
  for (auto& candidate : scored) {
    if (s->repair_rows.size() >= limit) break;
    if (taken.insert(candidate.row.text).second) s->repair_rows.push_back(std::move(candidate.row));
  }
  return s->repair_rows.size();
}

extern "C" const char* qx_repair_candidate_text(uint64_t session, uint64_t row) {
  auto lock = holdGate();
  const RepairRow* r = repairRow(session, row);
  return r != nullptr ? r->text.c_str() : "";
}

extern "C" const char* qx_repair_candidate_reading(uint64_t session, uint64_t row) {
  auto lock = holdGate();
  const RepairRow* r = repairRow(session, row);
  return r != nullptr ? r->reading.c_str() : "";
}

extern "C" const char* qx_repair_candidate_spelling(uint64_t session, uint64_t row) {
  auto lock = holdGate();
  const RepairRow* r = repairRow(session, row);
  return r != nullptr ? r->spelling.c_str() : "";
}

extern "C" int64_t qx_repair_candidate_edits(uint64_t session, uint64_t row) {
  auto lock = holdGate();
  const RepairRow* r = repairRow(session, row);
  return r != nullptr ? r->edits : 0;
}

extern "C" const char* qx_commit_repair_candidate(uint64_t session, uint64_t row) {
  auto lock = holdGate();
  Snapshot* s = liveSnapshot(session);
  if (s == nullptr || row >= s->repair_rows.size()) return "";
  const RepairRow chosen = s->repair_rows[row];
  const std::string prefix = s->selected_prefix;
  const auto committed = replay(chosen);
  if (!committed || *committed != chosen.text) return "";
  state().api.load()->clear_composition(session);
  refresh(session);
  s = liveSnapshot(session);
  s->commit = prefix + *committed;
  return s->commit.c_str();
}
