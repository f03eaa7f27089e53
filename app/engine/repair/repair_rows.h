#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/engine/cycle/composition_state.h"
#include "app/engine/engine_bridge.h"
#include "app/engine/prediction/prediction_context.h"
#include "app/engine/rows/composition_probes.h"
#include "app/engine/rows/input_candidate.h"
#include "app/engine/rows/source_reads.h"
#include "kit/lexicon/nine_key/nine_key_lexicon.h"
#include "kit/lexicon/pinyin/pinyin_correction.h"

namespace quillix {

// The rows that repair what was typed: typo repairs of pinyin input and the
// words a prefix of nine-key input still spells, with the corrector that
// proposes the repairs; each kept for the input revision it was built for.
class RepairRows {
 public:
  RepairRows(EngineBridge& bridge, const CompositionState& composition, CompositionProbes& probes,
             const PredictionContext& context, const std::set<std::string>& completeSyllables,
             const std::shared_ptr<const NineKeyLexicon>& nineLexicon, const bool& languageModelReady)
      : bridge_(bridge),
        composition_(composition),
        probes_(probes),
        context_(context),
        completeSyllables_(completeSyllables),
        nineLexicon_(nineLexicon),
        languageModelReady_(languageModelReady) {}
  RepairRows(const RepairRows&) = delete;
  RepairRows& operator=(const RepairRows&) = delete;

  // A corrector for the syllables and the lexicon as they are now loaded.
  void loadCorrector();
  std::vector<InputCandidate> pinyinRepairs(const SourceReads& reads);
  // Probes the spellings the pinyin repairs read, scoring none of their
  // rows, so that slices between keys do not score again what an earlier
  // slice read; true when no spelling is left to probe.
  bool probePinyinSpellings(const SourceReads& reads);
  std::vector<InputCandidate> partialRecoveries(const SourceReads& reads);
  // Both are built afresh at their next read; the spellings the pinyin
  // repairs propose for the revision are kept, as no probe changes them.
  void markStale() { pinyinRevision_ = recoveryRevision_ = -1; }
  // The same, and the proposed spellings are made again too: the bridge
  // rows they were chosen over may have been cut short.
  void markReadsStale() {
    markStale();
    planRevision_ = -1;
  }

 private:
  // What the pinyin repairs of the input read: the typed draft, the
  // bridge's front rows and the spellings proposed; none when the input
  // takes no repair.
  struct PinyinPlan {
    SourceReads::Draft draft;
    std::vector<InputCandidate> base;
    std::vector<PinyinCorrection::Proposal> proposals;
    // The texts of the front rows that already read the letters, which no
    // repair repeats; found when a spelling first has rows to sift.
    std::optional<std::set<std::string>> shown;
  };
  bool takesPinyinRepairs(const SourceReads& reads) const;
  // Made once for each input revision.
  const std::optional<PinyinPlan>& pinyinPlan(const SourceReads& reads);
  // The shown texts of the current plan.
  const std::set<std::string>& shownTexts();
  // The private pinyin session, opened on first need; `failed` once it
  // could not be opened.
  BridgeSession pinyinProbeSession(bool& failed);
  // The rows of a spelling in the private pinyin session `probe` opens on
  // first need, unless this composition probed it before; none when refused.
  std::optional<std::span<const ProbeRowMemory::Row>> probedSpelling(const std::string& spelling,
                                                                     const std::function<BridgeSession()>& probe);

  EngineBridge& bridge_;
  const CompositionState& composition_;
  CompositionProbes& probes_;
  const PredictionContext& context_;
  const std::set<std::string>& completeSyllables_;
  const std::shared_ptr<const NineKeyLexicon>& nineLexicon_;
  const bool& languageModelReady_;

  std::unique_ptr<PinyinCorrection> pinyinCorrector_;
  // The corrector's proposals for the letters last proposed for: they
  // depend on nothing else, and a new revision of the same letters (a pin,
  // a learned choice) reuses them.
  struct Proposed {
    std::string letters;
    std::vector<PinyinCorrection::Proposal> proposals;
  };
  std::optional<Proposed> proposed_;
  std::optional<PinyinPlan> plan_;
  std::int64_t planRevision_ = -1;
  std::vector<InputCandidate> pinyinRows_;
  std::int64_t pinyinRevision_ = -1;
  std::vector<InputCandidate> recoveryRows_;
  std::int64_t recoveryRevision_ = -1;
};

}  // namespace quillix
