#pragma once

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quillix {

struct ActivityEventDraft;

enum class ActivityEventType { inputCommit, clipboardObserved, pasteAction, textRevise, textRetract, sourceImport, coverageGap };

inline constexpr std::array<ActivityEventType, 7> allActivityEventTypes = {
    ActivityEventType::inputCommit, ActivityEventType::clipboardObserved, ActivityEventType::pasteAction,
    ActivityEventType::textRevise,  ActivityEventType::textRetract,       ActivityEventType::sourceImport,
    ActivityEventType::coverageGap,
};

// How sure the caller is that the text reached the editor.
enum class ActivityCommitConfirmation { insertRequested, editorAcknowledged, observedMatch, notApplicable, unknown };

// How safe it is to record the text of the field an event came from; only
// safe drafts are captured.
enum class ActivityFieldSafety { safe, secure, unknown };

std::string_view rawValue(ActivityEventType type);
std::string_view rawValue(ActivityCommitConfirmation confirmation);
// Nothing for any other text; letter case counts.
std::optional<ActivityEventType> activityEventTypeFromRaw(std::string_view raw);
std::optional<ActivityCommitConfirmation> activityCommitConfirmationFromRaw(std::string_view raw);

// What a capture source is and what it records.
struct ActivityProviderCapabilities {
  std::string identifier;
  std::set<ActivityEventType> eventTypes;
  bool foregroundOnly = false;

  friend bool operator==(const ActivityProviderCapabilities&, const ActivityProviderCapabilities&) = default;
};

// A source of archive drafts.
class ActivityProvider {
 public:
  virtual ~ActivityProvider() = default;
  virtual const ActivityProviderCapabilities& capabilities() const = 0;
  // Starts handing the drafts it observes to `deliver`.
  virtual void start(std::function<void(ActivityEventDraft, ActivityFieldSafety)> deliver) = 0;
};

}  // namespace quillix
