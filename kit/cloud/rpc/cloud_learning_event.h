#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/cloud/rpc/cloud_learning_layout.h"
#include "platform/encoding/uuid.h"
#include "platform/json/json.h"
#include "platform/json/json_reader.h"
#include "platform/json/json_text.h"

namespace quillix {

// What the user did to a word.
enum class CloudLearningAction { confirm, reset, remove, restore, pin, unpin };

std::string_view rawValue(CloudLearningAction action);
std::optional<CloudLearningAction> cloudLearningActionFromRaw(std::string_view text);

// One learning event of this device on the service's event path.
class CloudLearningEvent {
 public:
  // Stores the fields and validates them (`CloudLearningError::invalid`).
  CloudLearningEvent(const encoding::Uuid& eventID, std::uint64_t deviceSeq, CloudLearningAction kind,
                     std::string reading, std::string text, CloudLearningLayout layout, std::uint64_t termGeneration,
                     std::uint64_t observedAt, std::optional<std::int64_t> count);

  const encoding::Uuid& eventID() const { return eventID_; }
  std::uint64_t deviceSeq() const { return deviceSeq_; }
  CloudLearningAction kind() const { return kind_; }
  const std::string& reading() const { return reading_; }
  const std::string& text() const { return text_; }
  CloudLearningLayout layout() const { return layout_; }
  std::uint64_t termGeneration() const { return termGeneration_; }
  std::uint64_t observedAt() const { return observedAt_; }
  const std::optional<std::int64_t>& count() const { return count_; }

  // The first broken rule fails with `CloudLearningError::invalid`: the
  // sequence, the generation and time, the reading, the text, the count.
  void validate() const;

  // "count" is left out when absent.
  json::Value toJson() const;
  // Reads the keys with the JSON layer's errors ("count" missing or null is
  // absent) and validates nothing: whoever receives decoded events does.
  static CloudLearningEvent fromJson(const json::Value& value);

  // The same forms streamed, for stores that hold thousands of events:
  // the text `toJson` gives when written, and a reader that fails as
  // `fromJson` does on the same text.
  void writeJson(json::TextSink& out) const;
  static CloudLearningEvent readJson(json::Reader& reader);

  friend bool operator==(const CloudLearningEvent&, const CloudLearningEvent&) = default;

 private:
  CloudLearningEvent() = default;

  encoding::Uuid eventID_;
  std::uint64_t deviceSeq_ = 0;
  CloudLearningAction kind_ = CloudLearningAction::confirm;
  std::string reading_;
  std::string text_;
  CloudLearningLayout layout_ = CloudLearningLayout::pinyin26;
  std::uint64_t termGeneration_ = 0;
  std::uint64_t observedAt_ = 0;
  std::optional<std::int64_t> count_;
};

}  // namespace quillix
