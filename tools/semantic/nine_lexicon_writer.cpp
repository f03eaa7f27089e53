#include "nine_lexicon_writer.h"

#include <algorithm>
#include <fstream>

#include "kit/lexicon/nine_key/nine_key_lexicon.h"
#include "kit/lexicon/little_endian.h"
#include "platform/failure.h"
#include "semantic_build_error.h"

namespace quillix::semantic {
Bytes nineLexiconBytes(std::vector<NineLexiconRecord> records) {
  if (records.size() > NineKeyLexicon::maximumCount) fail(SemanticBuildError::tooManyRecords);
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
  keyed.reserve(records.size());
  for (const NineLexiconRecord& record : records) {
    const std::optional<std::uint64_t> key = NineKeyLexicon::key(record.code);
    if (!key) fail(SemanticBuildError::invalidCode);
    keyed.emplace_back(*key, record.frequency);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  Bytes out(NineKeyLexicon::magic.begin(), NineKeyLexicon::magic.end());
  appendLittleEndian(out, keyed.size(), 4);
  appendLittleEndian(out, NineKeyLexicon::recordSize, 4);
  for (const auto& [key, frequency] : keyed) {
    appendLittleEndian(out, key, 8);
    appendLittleEndian(out, frequency, 4);
  }
  return out;
}

void writeFile(const std::filesystem::path& file, ByteView bytes) {
  std::filesystem::path temporary = file;
  temporary += ".partial";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) fail(SemanticBuildError::unwritableFile);
  }
  std::error_code error;
  std::filesystem::rename(temporary, file, error);
  if (error) fail(SemanticBuildError::unwritableFile);
}

}  // namespace quillix::semantic
