#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/encoding/uuid.h"

namespace quillix {

// The one row type of the composition road. It has no equality of its own:
// every comparison names the fields it compares (text alone, text and
// comment, index and text, ...), since each caller means a different sameness.
struct InputCandidate {
  InputCandidate(std::string text, std::string comment, std::int64_t index)
      : text(std::move(text)), comment(std::move(comment)), index(index) {}

  // Fixed when the row is made.
  std::string text;
  std::string comment;
  // The bridge's absolute index for rows of the engine's own session, else a
  // negative number in the band of the row's source.
  std::int64_t index;

  std::optional<std::string> replacementInput;
  std::optional<std::string> sourceInput;
  std::optional<std::int64_t> assemblyID;
  std::optional<std::int64_t> generation;
  std::optional<std::string> continuationContext;
  std::optional<encoding::Uuid> personalID;
  std::optional<std::string> latinInput;
  std::optional<std::string> supplementaryTrigger;
  std::optional<std::string> partialCode;
  std::optional<std::string> pinyinRepair;
  std::optional<std::string> pinyinRemainder;
  std::optional<std::string> initialsInput;
  std::int64_t initialsSuffix = 0;
  bool prefixCompletion = false;
  bool learnedPreference = false;
  bool preservedNinePath = false;
  bool preservedNinePrefix = false;

  friend bool operator==(const InputCandidate&, const InputCandidate&) = default;
};

// Where a row's index tells its source: the first row of each band, the band
// counting down from there in the order its source produces rows.
namespace candidate_band {
inline constexpr std::int64_t personal = -10000;
inline constexpr std::int64_t mixedEnglish = -20000;
inline constexpr std::int64_t supplementary = -30000;
inline constexpr std::int64_t ninePartialRecovery = -40000;
inline constexpr std::int64_t pinyinRepair = -50000;
inline constexpr std::int64_t pinyinPrefixRepair = -51000;
inline constexpr std::int64_t nineInitials = -60000;
inline constexpr std::int64_t pinyinInitials = -65000;
inline constexpr std::int64_t rareCompletion = -66000;
inline constexpr std::int64_t ninePrefixCompletion = -68000;
// The two synthetic rows of the remembered nine-key path have fixed indices.
inline constexpr std::int64_t preservedNinePath = -69000;
inline constexpr std::int64_t preservedNinePrefix = -69001;
}  // namespace candidate_band

}  // namespace quillix
