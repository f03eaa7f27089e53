#include "kit/cloud/rpc/cloud_learning_event.h"

#include <limits>

#include "kit/cloud/rpc/cloud_learning_error.h"
#include "kit/cloud/rpc/cloud_learning_reading.h"
#include "kit/cloud/rpc/scalars_if_utf8.h"
#include "kit/cloud/rpc/wire_json.h"
#include "platform/json/json_error.h"
#include "platform/text/unicode.h"

namespace quillix {
namespace {

constexpr std::uint64_t kLargest = std::numeric_limits<std::int64_t>::max();
constexpr std::size_t kTextScalars = 32;
constexpr std::int64_t kLargestCount = 64;

constexpr CloudLearningAction kActions[] = {CloudLearningAction::confirm, CloudLearningAction::reset,
                                            CloudLearningAction::remove,  CloudLearningAction::restore,
                                            CloudLearningAction::pin,     CloudLearningAction::unpin};

bool isEventText(std::string_view text) {
  const auto scalars = cloudwire::scalarsIfUtf8(text);
  if (!scalars || scalars->empty() || scalars->size() > kTextScalars) return false;
  for (char32_t scalar : *scalars) {
    const auto category = text::generalCategory(scalar);
    if (category == text::GeneralCategory::control || category == text::GeneralCategory::format) return false;
  }
  return true;
}

CloudLearningAction readAction(const json::Value& value) {
  const auto action = cloudLearningActionFromRaw(json::read<std::string>(value));
  if (!action) fail(json::JsonError::invalidValue);
  return *action;
}

}  // namespace

std::string_view rawValue(CloudLearningAction action) {
  switch (action) {
    case CloudLearningAction::confirm:
      return "confirm";
    case CloudLearningAction::reset:
      return "reset";
    case CloudLearningAction::remove:
      return "remove";
    case CloudLearningAction::restore:
      return "restore";
    case CloudLearningAction::pin:
      return "pin";
    case CloudLearningAction::unpin:
      return "unpin";
  }
  return "confirm";
}

std::optional<CloudLearningAction> cloudLearningActionFromRaw(std::string_view text) {
  for (CloudLearningAction action : kActions) {
    if (rawValue(action) == text) return action;
  }
  return std::nullopt;
}

CloudLearningEvent::CloudLearningEvent(const encoding::Uuid& eventID, std::uint64_t deviceSeq,
                                       CloudLearningAction kind, std::string reading, std::string text,
                                       CloudLearningLayout layout, std::uint64_t termGeneration,
                                       std::uint64_t observedAt, std::optional<std::int64_t> count)
    : eventID_(eventID),
      deviceSeq_(deviceSeq),
      kind_(kind),
      reading_(std::move(reading)),
      text_(std::move(text)),
      layout_(layout),
      termGeneration_(termGeneration),
      observedAt_(observedAt),
      count_(count) {
  validate();
}

void CloudLearningEvent::validate() const {
  if (deviceSeq_ < 1 || deviceSeq_ > kLargest) fail(CloudLearningError::invalid);
  if (termGeneration_ > kLargest || observedAt_ > kLargest) fail(CloudLearningError::invalid);
  if (!isCloudLearningReading(reading_)) fail(CloudLearningError::invalid);
  if (!isEventText(text_)) fail(CloudLearningError::invalid);
  if (count_ && (kind_ != CloudLearningAction::confirm || *count_ < 1 || *count_ > kLargestCount)) {
    fail(CloudLearningError::invalid);
  }
}

json::Value CloudLearningEvent::toJson() const {
  json::Value value = {{"event_id", eventID_.text()},
                       {"device_seq", deviceSeq_},
                       {"kind", rawValue(kind_)},
                       {"reading", reading_},
                       {"text", text_},
                       {"layout", rawValue(layout_)},
                       {"term_generation", termGeneration_},
                       {"observed_at", observedAt_}};
  if (count_) value["count"] = *count_;
  return value;
}

CloudLearningEvent CloudLearningEvent::fromJson(const json::Value& value) {
  CloudLearningEvent event;
  event.eventID_ = json::read<encoding::Uuid>(value, "event_id");
  event.deviceSeq_ = json::read<std::uint64_t>(value, "device_seq");
  event.kind_ = readAction(json::member(value, "kind"));
  event.reading_ = json::read<std::string>(value, "reading");
  event.text_ = json::read<std::string>(value, "text");
  event.layout_ = readCloudLearningLayout(json::member(value, "layout"));
  event.termGeneration_ = json::read<std::uint64_t>(value, "term_generation");
  event.observedAt_ = json::read<std::uint64_t>(value, "observed_at");
  event.count_ =
      cloudwire::readOptional(value, "count", [](const json::Value& count) { return json::read<std::int64_t>(count); });
  return event;
}

}  // namespace quillix
