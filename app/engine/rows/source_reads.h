#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/engine/rows/input_candidate.h"

namespace quillix {

// What a source of rows beside the bridge's own asks of the rest of the
// engine while it builds them: handed over with each read, so that the
// source sees only these answers and none of the engine's state.
struct SourceReads {
  // The engine has a working session on a live bridge.
  bool usable = false;
  // The first rows of the composition as the panel's layers give them.
  std::function<std::vector<InputCandidate>(std::int64_t limit)> bridgeRows;
  // Every syllable of the reading is complete.
  std::function<bool(const std::string& reading)> fullySpelled;
  // A text of one character for each syllable of a fully spelled reading.
  std::function<bool(const std::string& text, const std::string& reading)> readsEveryCharacter;
  std::function<bool(const InputCandidate& row)> pinned;
  // The choice memory's ordering bonus of a text, 0 when none is remembered.
  std::function<double(const std::string& code, const std::string& reading, const std::string& text,
                       const std::string& context)>
      choiceBoost;
  // The selected prefix and the pinyin input after it; none when the
  // bridge's start is missing while a prefix is selected, or beyond the input.
  struct Draft {
    std::string prefix;
    std::string input;
  };
  std::function<std::optional<Draft>()> pinyinDraft;
};

}  // namespace quillix
