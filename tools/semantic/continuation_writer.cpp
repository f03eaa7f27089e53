#include "continuation_writer.h"

#include <algorithm>
#include <map>
#include <optional>

#include "kit/lexicon/context/continuation_lexicon.h"
#include "kit/lexicon/little_endian.h"
#include "platform/failure.h"
#include "semantic_build_error.h"

namespace quillix::semantic {
namespace {

struct Keyed {
  std::uint64_t key;
  std::uint32_t offset;
  std::uint16_t length;
  std::uint32_t count;
};

}  // namespace

Bytes continuationBytes(std::vector<ContinuationRecord> records) {
  if (records.size() > ContinuationLexicon::maximumCount) fail(SemanticBuildError::tooManyRecords);
  std::string pool;
  std::map<std::string, std::uint32_t> placed;
  std::vector<Keyed> keyed;
  keyed.reserve(records.size());
  for (const ContinuationRecord& record : records) {
    const std::optional<std::uint64_t> key = ContinuationLexicon::key(record.context);
    if (!key) fail(SemanticBuildError::invalidContext);
    if (record.text.empty() || record.text.size() > ContinuationLexicon::longestText) {
      fail(SemanticBuildError::invalidText);
    }
    auto [at, added] = placed.try_emplace(record.text, static_cast<std::uint32_t>(pool.size()));
    if (added) pool += record.text;
    keyed.push_back({*key, at->second, static_cast<std::uint16_t>(record.text.size()), record.count});
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });

  const std::size_t size = ContinuationLexicon::headerSize + ContinuationLexicon::recordSize * keyed.size() + pool.size();
  if (size > ContinuationLexicon::maximumFileSize) fail(SemanticBuildError::oversizedFile);
  Bytes out(ContinuationLexicon::magic.begin(), ContinuationLexicon::magic.end());
  out.reserve(size);
  appendLittleEndian(out, keyed.size(), 4);
  appendLittleEndian(out, ContinuationLexicon::recordSize, 4);
  for (const Keyed& record : keyed) {
    appendLittleEndian(out, record.key, 8);
    appendLittleEndian(out, record.offset, 4);
    appendLittleEndian(out, record.length, 2);
    appendLittleEndian(out, 0, 2);
    appendLittleEndian(out, record.count, 4);
  }
  out.insert(out.end(), pool.begin(), pool.end());
  return out;
}

}  // namespace quillix::semantic
