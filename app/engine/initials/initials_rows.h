#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/engine/cycle/composition_state.h"
#include "app/engine/engine_bridge.h"
#include "app/engine/initials/rare_completion_rows.h"
#include "app/engine/rows/composition_probes.h"
#include "app/engine/rows/input_candidate.h"
#include "app/engine/rows/source_reads.h"

namespace quillix {

// The rows read from the typed keys as the initials of a word's syllables,
// joined with the words the rest of the keys spell; kept for the input
// revision they were built for.
class InitialsRows {
 public:
  InitialsRows(EngineBridge& bridge, const CompositionState& composition, CompositionProbes& probes,
               RareCompletionRows& rareCompletions, const std::set<std::string>& completeSyllables)
      : bridge_(bridge),
        composition_(composition),
        probes_(probes),
        rareCompletions_(rareCompletions),
        completeSyllables_(completeSyllables) {}
  InitialsRows(const InitialsRows&) = delete;
  InitialsRows& operator=(const InitialsRows&) = delete;

  // For pinyin input the rare completions instead when there are any.
  std::vector<InputCandidate> rows(const SourceReads& reads);
  // Built afresh at the next read.
  void markStale() { initialsRevision_ = -1; }

 private:
  // Adds rows joining the initials heads to the words the rest of the keys
  // spell, stopping when the rows reach their cap.
  void assemble(const std::string& tail, const std::string& code, const std::vector<std::size_t>& cutLengths,
                const std::vector<InputCandidate>& typed, const SourceReads& reads);

  EngineBridge& bridge_;
  const CompositionState& composition_;
  CompositionProbes& probes_;
  RareCompletionRows& rareCompletions_;
  const std::set<std::string>& completeSyllables_;

  std::vector<InputCandidate> initialsRows_;
  std::int64_t initialsRevision_ = -1;
};

}  // namespace quillix
