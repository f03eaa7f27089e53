#pragma once

namespace quillix::semantic {

enum class SemanticBuildError {
  invalidCode,       // a record's code is no digit code of 1 to 18 digits
  tooManyRecords,    // more records than the lexicon format holds
  invalidSyllable,   // a syllable that the engine's start would refuse
  malformedSource,   // a dictionary row without a reading or with a broken weight
  unreadableSource,
  unwritableFile,
};

}  // namespace quillix::semantic
