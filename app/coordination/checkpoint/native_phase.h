#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/encoding/uuid.h"

namespace quillix {

// How far the native checkpoint recorded on disk got; the raw value is the
// letter in the phase file.
enum class NativePhase : char { started = 'S', done = 'D', replayDone = 'R' };

// The phase file of the checkpoint between its begin and its clean-up: its
// nonce, the personal epoch it belongs to and its phase, as one line
// "NONCE|EPOCH|LETTER" without a line end.
struct NativePhaseStamp {
  static constexpr std::string_view fileName = "learning-native-phase-v2.txt";
  static constexpr std::size_t byteLimit = 128;

  encoding::Uuid nonce;
  NativePhase phase = NativePhase::started;

  // The file's text for the coordinator of `personalEpoch`.
  std::string text(std::string_view personalEpoch) const;
  // Throws Failure<LearningSyncFailure>(busy) for anything but three pieces:
  // a UUID of either case, exactly `personalEpoch` and one phase letter.
  static NativePhaseStamp parse(std::string_view text, std::string_view personalEpoch);

  friend bool operator==(const NativePhaseStamp&, const NativePhaseStamp&) = default;
};

}  // namespace quillix
