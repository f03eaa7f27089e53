#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/cycle/composition_state.h"
#include "app/engine/engine_bridge.h"
#include "app/engine/rows/input_candidate.h"
#include "app/engine/rows/revision_rows.h"
#include "kit/lexicon/context/surrounding_text.h"

namespace quillix {

// Mixed English: whether it is on, the English words the typed letters
// begin and how they are placed among the Chinese rows, built once a
// revision, and the letters last shown as Latin text, which stay shown
// while the input is unchanged.
class MixedEnglishRows {
 public:
  // English completions of a prefix; may be empty.
  using Provider = std::function<std::vector<std::string>(const std::string&)>;
  // What a build reads from the rest of the engine, asked only then: the
  // selected prefix without blanks, the context around the input and the
  // bridge's first rows.
  struct Reads {
    std::function<std::string()> selectedPrefix;
    std::function<SurroundingText()> context;
    std::function<std::vector<InputCandidate>(std::int64_t limit)> bridgeRows;
  };
  struct LatinDisplay {
    std::string selected;
    std::string pending;
  };

  MixedEnglishRows(EngineBridge& bridge, const CompositionState& composition, const Provider& provider);

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // The rows for the raw input, none while mixed English is off, in English
  // input or with the cursor inside the input.
  std::vector<InputCandidate> rows(const std::string& raw, const Reads& reads);
  // Whether `candidate` is one of those rows.
  bool holds(const InputCandidate& candidate, const std::string& raw, const Reads& reads);
  // The typed letters shown as Latin text after the selected prefix, when
  // the rows of this revision allow it.
  std::optional<LatinDisplay> latinDisplay(const std::string& raw, const Reads& reads);

  // How the rows of the current revision are placed and shown.
  bool leads() const { return leads_; }
  bool chinesePriority() const { return chinesePriority_; }
  bool latinDisplayAllowed() const { return latinDisplayAllowed_; }

  // Built again at the next ask: a deferred read left them partial.
  void markStale() { rows_.markStale(); }
  // The input changed: neither rows nor placement hold any more.
  void forget();

 private:
  std::vector<InputCandidate> build(const std::string& raw, const Reads& reads);

  EngineBridge& bridge_;
  const CompositionState& composition_;
  const Provider& provider_;
  bool enabled_ = false;
  RevisionRows rows_;
  bool leads_ = false;
  bool chinesePriority_ = false;
  bool latinDisplayAllowed_ = false;
  std::string lastLatinDisplayInput_;
};

}  // namespace quillix
