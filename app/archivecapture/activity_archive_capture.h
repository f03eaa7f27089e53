#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "kit/archive/records/activity_event_draft.h"

namespace quillix {

// The input method's door to the activity archive. Nothing it does is
// reported back to the caller.
class ActivityArchiveCapture {
 public:
  static constexpr std::string_view commitProvider = "ime.commit.v1";
  static constexpr std::string_view diagnosticProvider = "ime.diagnostic.v1";

  virtual ~ActivityArchiveCapture() = default;

  // Capture is permitted, an authorisation context is loaded and the user
  // selected the provider.
  virtual bool acceptsProvider(std::string_view provider) = 0;
  // Hands a draft over; returns at once.
  virtual void capture(ActivityEventDraft draft, ActivityFieldSafety safety) = 0;
  // With permitted false stops capture; with true marks it permitted and,
  // unless not forced and refreshed at most 2 seconds ago, reloads its
  // connection, queue and lease. Returns at once.
  virtual void refresh(bool permitted, bool force) = 0;
  // Records that keys of the archive session went to the application
  // unseen, once per session.
  virtual void recordHostPassthroughGap(const std::optional<std::string>& sourceApp, const std::string& session) = 0;
  // The extensions that describe an event's source context.
  virtual std::map<std::string, ActivityJSONValue> sourceContextExtensions(
      const std::optional<std::string>& sourceApp,
      const std::optional<std::map<std::string, ActivityJSONValue>>& supplied) = 0;
};

}  // namespace quillix
