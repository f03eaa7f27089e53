#pragma once

#include "app/archivecapture/activity_archive_capture.h"

namespace quillix {

// Stands in until the archive joins the application: capture is never
// permitted, so nothing is recorded.
class IdleActivityArchiveCapture final : public ActivityArchiveCapture {
 public:
  bool acceptsProvider(std::string_view) override { return false; }
  void capture(ActivityEventDraft, ActivityFieldSafety) override {}
  void refresh(bool, bool) override {}
  void recordHostPassthroughGap(const std::optional<std::string>&, const std::string&) override {}
  std::map<std::string, ActivityJSONValue> sourceContextExtensions(
      const std::optional<std::string>&, const std::optional<std::map<std::string, ActivityJSONValue>>& supplied) override {
    return supplied.value_or(std::map<std::string, ActivityJSONValue>{});
  }
};

}  // namespace quillix
