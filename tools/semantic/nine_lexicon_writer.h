#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/bytes.h"

namespace quillix::semantic {

struct NineLexiconRecord {
  std::string code;
  std::uint32_t frequency = 0;
};

// The bytes of a nine-key lexicon file holding the records in ascending key
// order (records of one code keep their order). Fails with `invalidCode` or
// `tooManyRecords`.
Bytes nineLexiconBytes(std::vector<NineLexiconRecord> records);

// Writes those bytes to `file` through a temporary file beside it.
void writeFile(const std::filesystem::path& file, ByteView bytes);

}  // namespace quillix::semantic
