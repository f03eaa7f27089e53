#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/learning/capacity/learning_capacity_profile.h"
#include "kit/learning/model/learning_model.h"
#include "platform/bytes.h"

namespace quillix {

// One row of the engine's learning export.
struct RimeLearnedWord {
  std::string reading;  // lower case, no outer white space
  std::string text;     // composed (NFC)
  std::uint64_t count = 0;

  std::string id() const { return LearningEntry::idOf(reading, text); }
  friend bool operator==(const RimeLearnedWord&, const RimeLearnedWord&) = default;
};

// The engine learning text: LF-ended lines of text TAB reading TAB count,
// "#" lines being comments. Pure functions without state.
struct RimeLearningFormat {
  static constexpr std::string_view importHeader =
      "# Quillix semantic learning snapshot; no host document or engine user ID";

  // The rows in line order, zero counts included; one bad line refuses the
  // whole text (Failure<InputDataError>, or unknownProfile for the profile).
  // Past the profile's positive rows, the rows that give way are left out.
  static std::vector<RimeLearnedWord> parseExport(ByteView text, const LearningCapacityProfile& capacityProfile);
  // The model as the engine is to import it: frequencies, -1 for
  // tombstones, rows in id order.
  static Bytes importTSV(const LearningModel& model);
};

}  // namespace quillix
