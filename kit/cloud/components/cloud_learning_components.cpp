#include "kit/cloud/components/cloud_learning_components.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <tuple>

#include "kit/cloud/rpc/cloud_learning_reading.h"
#include "kit/learning/archive/archive_writing.h"
#include "kit/learning/text/canonical_text.h"
#include "platform/crypto/sha256.h"
#include "platform/encoding/hex.h"
#include "platform/failure.h"
#include "platform/json/json_error.h"
#include "platform/json/json_text.h"

namespace quillix::CloudLearningComponents {
namespace {

// UUID texts are ASCII: their upper-cased form is the ASCII one.
std::string upperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

bool recordBefore(const LearningEntry& a, const LearningEntry& b) {
  if (const auto order = canonicalCompare(a.reading, b.reading); order != 0) return order < 0;
  if (const auto order = canonicalCompare(a.text, b.text); order != 0) return order < 0;
  return std::tie(a.reading, a.text) < std::tie(b.reading, b.text);
}

std::string digest(const encoding::Uuid& producer, const std::vector<LearningEntry>& records) {
  std::vector<const LearningEntry*> sorted;
  sorted.reserve(records.size());
  for (const LearningEntry& record : records) sorted.push_back(&record);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return recordBefore(*a, *b); });
  // Streamed as the JSON layer writes the tree: a component holds up to 10,000 records.
  json::TextSink out(std::numeric_limits<std::size_t>::max(), [] { quillix::fail(json::JsonError::unencodable); });
  out.reserve(64 + records.size() * 192);
  out.append("{\"producer_id\":");
  json::writeString(out, producer.text());
  out.append(",\"records\":[");
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    if (i > 0) out.push(',');
    writeEntry(out, *sorted[i]);
  }
  out.append("]}");
  return encoding::hex(crypto::sha256(viewOf(out.text())));
}

std::vector<LearningEntry> project(const std::vector<LearningEntry>& entries, const encoding::Uuid& producer,
                                   const CloudLearningTextPolicy& policy) {
  const std::string producerText = producer.text();
  std::vector<LearningEntry> records;
  for (const LearningEntry& entry : entries) {
    // Two case variants of the producer's key: the larger count, as merges take it.
    std::uint64_t count = 0;
    for (const auto& [key, value] : entry.counts) {
      if (upperCased(key) == producerText) count = std::max(count, value);
    }
    const bool touchedByProducer =
        count > 0 || upperCased(entry.pinVersion.device) == producerText || entry.generation != 0 || entry.deleted;
    if (!touchedByProducer || !policy.allowsTerm(entry.text) || !isCloudLearningReading(entry.reading)) continue;
    LearningEntry record = entry;
    record.counts = {{producerText, count}};
    records.push_back(std::move(record));
  }
  std::stable_sort(records.begin(), records.end(), recordBefore);
  return records;
}

}  // namespace quillix::CloudLearningComponents
