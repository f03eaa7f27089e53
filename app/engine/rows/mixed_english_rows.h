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
  // How the rows of a revision are placed among the Chinese rows and
  // whether the typed letters may show as Latin text.
  struct Placement {
    bool leads = false;
    bool chinesePriority = false;
    bool latinDisplayAllowed = false;
  };

  MixedEnglishRows(EngineBridge& bridge, const CompositionState& composition, const Provider& provider);

  bool enabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  // The rows for the raw input, none while mixed English is off, in English
  // input or with the cursor inside the input.
  std::vector<InputCandidate> rows(const std::string& raw, const Reads& reads);
  // Whether `rows` would build the rows of this revision now.
  bool unbuilt(const std::string& raw) const;
  // The placement of this revision's rows, decided first when stale: it
  // asks for the words only when the bridge's rows and the context leave
  // the Latin display open.
  const Placement& placement(const std::string& raw, const Reads& reads);
  // Whether `candidate` is one of those rows.
  bool holds(const InputCandidate& candidate, const std::string& raw, const Reads& reads);
  // The typed letters shown as Latin text after the selected prefix, when
  // the rows of this revision allow it.
  std::optional<LatinDisplay> latinDisplay(const std::string& raw, const Reads& reads);

  // The placement last decided for the current revision.
  bool leads() const { return placement_.leads; }
  bool chinesePriority() const { return placement_.chinesePriority; }
  bool latinDisplayAllowed() const { return placement_.latinDisplayAllowed; }

  // Built again at the next ask: a deferred read left them partial.
  void markStale() {
    rows_.markStale();
    placementRevision_ = -1;
  }
  // The input changed: neither rows nor placement hold any more.
  void forget();

 private:
  // The selected prefix and the letters after it that English words are
  // found for; none when the input has no such letters.
  struct Typed {
    std::string prefix;
    std::string tail;
  };
  bool offers(const std::string& raw) const;
  std::optional<Typed> typed(const std::string& raw, const Reads& reads) const;
  std::vector<InputCandidate> build(const std::string& raw, const Reads& reads);
  Placement place(const std::string& raw, const Reads& reads);

  EngineBridge& bridge_;
  const CompositionState& composition_;
  const Provider& provider_;
  bool enabled_ = false;
  RevisionRows rows_;
  Placement placement_;
  std::int64_t placementRevision_ = -1;
  std::string lastLatinDisplayInput_;
};

}  // namespace quillix
