#include <algorithm>
#include <functional>
#include <limits>
#include <set>
#include <string>

#include "batch/candidate_list.h"
#include "batch/general_text_lead.h"
#include "batch/preference_order.h"
#include "filter/mainland_filter.h"
#include "nine_key/nine_path.h"
#include "quillix/bridge.h"
#include "runtime/bridge_state.h"
#include "text/reading_keys.h"

namespace quillix::bridge {
namespace {

constexpr std::uint64_t batchLimit = 128;
constexpr std::uint64_t offsetLimit = 100000;
constexpr std::uint64_t pathScanLimit = 128;
// A pinned word is looked for among the first rows of librime's list only:
// a word it does not list would otherwise cost a walk through the whole list
// (thousands of rows for one letter) on every composition.
constexpr std::uint64_t pinnedScanLimit = QX_PINNED_ROW_REACH;

bool allowed(const CandidateView& row) { return mainland::candidate_reading_allowed(row.text, row.comment); }

std::set<std::int64_t> frontIndices(const Snapshot& s) {
  std::set<std::int64_t> indices;
  for (const auto& row : s.front_rows) indices.insert(row.index);
  return indices;
}

// One batch call's walk over librime's list: every row the iterator yields
// counts against the call's bound, and the phase's cursor moves past it.
class BoundedScan {
 public:
  BoundedScan(std::uint64_t session, Snapshot& s, std::uint64_t maxScanned)
      : session_(session), s_(s), maxScanned_(maxScanned) {}

  bool budgetLeft() const { return s_.progress.scanned < maxScanned_; }

  // Runs `visit` on rows from `cursor` on while the bound allows and `more`
  // holds; true when the list could not be opened or ended.
  template <class More, class Visit>
  bool walk(std::uint64_t& cursor, More more, Visit visit) {
    auto list = CandidateList::fromIndex(state().api, session_, cursor);
    if (!list.opened()) return true;
    CandidateView row;
    while (more() && budgetLeft()) {
      if (!list.next(row)) return true;
      ++s_.progress.scanned;
      cursor = static_cast<std::uint64_t>(row.index) + 1;
      if (!visit(row)) break;
    }
    return false;
  }

 private:
  std::uint64_t session_;
  Snapshot& s_;
  std::uint64_t maxScanned_;
};

void seed(std::uint64_t session, Snapshot& s) {
  auto& p = s.progress;
  p.started = true;
  const std::string key = s.private_mode ? std::string() : readingKey(s, s.pending_preedit);
  if (!key.empty()) {
    for (const auto& [reading, text] : state().pinned_words) {
      const std::string r = s.nine_key ? pinyin::nine_reading(reading) : reading;
      if (r.starts_with(key) || key.starts_with(r)) p.pinned_texts.insert(text);
    }
  }
  p.pinned_done = p.pinned_texts.empty();
  // The path's own flag first: asking for the path reads a page a probe
  // input left unread.
  p.path_done = !(s.nine_key && s.nine_path_valid && *qx_nine_preferred_reading(session) != '\0');
}

// Pinned words of the reading, in librime's order, from its first rows.
bool runPinnedPhase(Snapshot& s, BoundedScan& scan) {
  auto& p = s.progress;
  if (!scan.budgetLeft()) return false;
  bool ended = p.pinned_scanned >= pinnedScanLimit;
  if (!ended) {
    ended = scan.walk(
        p.pinned_cursor, [&] { return !p.pinned_texts.empty(); },
        [&](const CandidateView& row) {
          ++p.pinned_scanned;
          if (const auto pinned = p.pinned_texts.find(row.text); pinned != p.pinned_texts.end()) {
            p.pinned_texts.erase(pinned);
            if (allowed(row)) s.front_rows.push_back(row.copy());
          }
          return p.pinned_scanned < pinnedScanLimit;
        });
    ended = ended || p.pinned_scanned >= pinnedScanLimit;
  }
  p.pinned_done = ended || p.pinned_texts.empty();
  return p.pinned_done;
}

// Rows that follow the remembered nine-key path, from the first 128 rows.
bool runPathPhase(std::uint64_t session, Snapshot& s, BoundedScan& scan) {
  auto& p = s.progress;
  if (!scan.budgetLeft()) return false;
  const auto front = frontIndices(s);
  bool ended = p.path_scanned >= pathScanLimit;
  if (!ended) {
    ended = scan.walk(
        p.path_cursor, [] { return true; },
        [&](const CandidateView& row) {
          ++p.path_scanned;
          const int priority = qx_nine_candidate_path_priority(session, std::string(row.comment).c_str());
          if ((priority == 0 || priority == 1) && !front.contains(row.index) && allowed(row))
            p.path_rows[static_cast<std::size_t>(priority)].push_back(row.copy());
          return p.path_scanned < pathScanLimit;
        });
    ended = ended || p.path_scanned >= pathScanLimit;
  }
  p.path_done = ended;
  return p.path_done;
}

void mergeFrontRows(Snapshot& s) {
  auto& p = s.progress;
  for (auto& rows : p.path_rows) {
    s.front_rows.insert(s.front_rows.end(), rows.begin(), rows.end());
    rows.clear();
  }
  p.pinned_texts.clear();
  s.stream = s.front_rows;
  s.stream_ready = true;
}

// False when the bound stopped a front phase before it finished.
bool runFrontPhases(std::uint64_t session, Snapshot& s, BoundedScan& scan) {
  if (!s.progress.started) seed(session, s);
  if (!s.progress.pinned_done && !runPinnedPhase(s, scan)) return false;
  if (!s.progress.path_done && !runPathPhase(session, s, scan)) return false;
  mergeFrontRows(s);
  return true;
}

// Reads librime's rows into the stream until it holds `needed` or, after
// each row kept, `more` says no.
void runMainScan(Snapshot& s, BoundedScan& scan, std::uint64_t needed,
                 const std::function<bool()>& more = [] { return true; }) {
  if (s.stream.size() >= needed || s.stream_exhausted || !scan.budgetLeft() || !more()) return;
  const auto front = frontIndices(s);
  const bool ended = scan.walk(
      s.stream_cursor, [&] { return s.stream.size() < needed && more(); },
      [&](const CandidateView& row) {
        if (!front.contains(row.index) && allowed(row)) s.stream.push_back(row.copy());
        return true;
      });
  if (ended) s.stream_exhausted = true;
}

// Before any batch is cut from the stream, its first rows are read and
// ordered by general text's counts once (pinyin sessions only, whose rows
// spell their readings as the input does), so that every batch, however
// long, shows the same order.
void leadOnce(Snapshot& s, BoundedScan& scan) {
  auto& p = s.progress;
  if (p.general_lead_done) return;
  if (s.nine_key || !state().general_counts) {
    p.general_lead_done = true;
    return;
  }
  // librime lists the words of the whole input before any row that reads a
  // part of it: the rows up to the first such row are all there is to order.
  const auto key = readingKey(s, s.pending_preedit);
  const auto front = frontIndices(s);
  const auto wholeInputSoFar = [&] {
    return s.stream.empty() || front.contains(s.stream.back().index) ||
           normalized_reading(s.stream.back().comment) == key;
  };
  runMainScan(s, scan, generalLeadReach, wholeInputSoFar);
  if (s.stream.size() < generalLeadReach && wholeInputSoFar() && !s.stream_exhausted) return;
  leadByGeneralText(s.stream, key, front, *state().general_counts, generalLeadFactor);
  p.general_lead_done = true;
}

// Front rows stay ahead; the rest goes by learned weight, ties in stream order.
void orderBatch(Snapshot& s) {
  const auto weights = learnedWeights(s, s.pending_preedit);
  const auto front = frontIndices(s);
  if (weights.empty() && front.empty()) return;
  orderRowsByKey(s.batch, [&](const StreamCandidate& row) {
    return std::pair(front.contains(row.index), weights.of(row.text));
  });
}

const StreamCandidate* batchRow(std::uint64_t session, std::uint64_t i) {
  const Snapshot* s = storedSnapshot(session);
  return s != nullptr && i < s->batch.size() ? &s->batch[i] : nullptr;
}

}  // namespace
}  // namespace quillix::bridge

using namespace quillix::bridge;

extern "C" uint64_t qx_load_candidate_batch_bounded(uint64_t session, uint64_t offset, uint64_t limit,
                                                    uint64_t max_scanned) {
  auto lock = holdGate();
  // Only a private probe's page is left unread, and a private session's
  // batch reads neither its preedit nor its page.
  Snapshot* s = storedSnapshot(session);
  if (s == nullptr) return 0;
  s->batch.clear();
  s->progress.scanned = 0;
  s->progress.pending = false;
  if (limit < 1 || limit > batchLimit || offset > offsetLimit || state().api == nullptr) return 0;

  BoundedScan scan(session, *s, max_scanned);
  if (!s->stream_ready && !runFrontPhases(session, *s, scan)) {
    s->progress.pending = true;
    return 0;
  }
  const std::uint64_t needed = offset + limit;
  leadOnce(*s, scan);
  runMainScan(*s, scan, needed);
  s->progress.pending = (s->stream.size() < needed && !s->stream_exhausted) || !s->progress.general_lead_done;
  if (offset < s->stream.size()) {
    const auto first = s->stream.begin() + static_cast<std::ptrdiff_t>(offset);
    const auto last = s->stream.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(needed, s->stream.size()));
    s->batch.assign(first, last);
  }
  orderBatch(*s);
  return s->batch.size();
}

extern "C" uint64_t qx_load_candidate_batch(uint64_t session, uint64_t offset, uint64_t limit) {
  return qx_load_candidate_batch_bounded(session, offset, limit, std::numeric_limits<uint64_t>::max());
}

extern "C" bool qx_candidate_batch_pending(uint64_t session) {
  auto lock = holdGate();
  const Snapshot* s = storedSnapshot(session);
  return s != nullptr && s->progress.pending;
}

extern "C" uint64_t qx_candidate_batch_scanned(uint64_t session) {
  auto lock = holdGate();
  const Snapshot* s = storedSnapshot(session);
  return s != nullptr ? s->progress.scanned : 0;
}

extern "C" const char* qx_batch_candidate_text(uint64_t session, uint64_t i) {
  auto lock = holdGate();
  const StreamCandidate* row = batchRow(session, i);
  return row != nullptr ? row->text.c_str() : "";
}

extern "C" const char* qx_batch_candidate_comment(uint64_t session, uint64_t i) {
  auto lock = holdGate();
  const StreamCandidate* row = batchRow(session, i);
  return row != nullptr ? row->comment.c_str() : "";
}

extern "C" int64_t qx_batch_candidate_index(uint64_t session, uint64_t i) {
  auto lock = holdGate();
  const StreamCandidate* row = batchRow(session, i);
  return row != nullptr ? row->index : -1;
}

extern "C" uint64_t qx_candidate_count(uint64_t session) {
  auto lock = holdGate();
  const Snapshot* s = findSnapshot(session);
  return s != nullptr ? s->page_texts.size() : 0;
}

extern "C" const char* qx_candidate_text(uint64_t session, uint64_t i) {
  auto lock = holdGate();
  const Snapshot* s = findSnapshot(session);
  return s != nullptr && i < s->page_texts.size() ? s->page_texts[i].c_str() : "";
}

extern "C" int32_t qx_page_number(uint64_t session) {
  auto lock = holdGate();
  const Snapshot* s = findSnapshot(session);
  return s != nullptr ? s->page_number : 0;
}

extern "C" bool qx_has_next_page(uint64_t session) {
  auto lock = holdGate();
  const Snapshot* s = findSnapshot(session);
  return s != nullptr && s->has_next_page;
}
