#pragma once

namespace quillix::semantic {

enum class SemanticBuildError {
  invalidCode,       // a record's code is no digit code of 1 to 18 digits
  tooManyRecords,    // more records than the lexicon format holds
  invalidSyllable,   // a syllable that the engine's start would refuse
  malformedSource,   // a dictionary row without a reading or with a broken weight
  unreadableSource,
  unwritableFile,
  invalidContext,    // a next-word context with no key
  invalidText,       // a next-word text of no or more than 12 bytes
  oversizedFile,     // a next-word file beyond 8 MiB
};

}  // namespace quillix::semantic
