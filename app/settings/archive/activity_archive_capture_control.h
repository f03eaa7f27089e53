#pragma once

namespace quillix {

// What the archive page model switches of the input method's capture. Every
// call is made on the main thread and returns at once.
class ActivityArchiveCaptureControl {
 public:
  virtual ~ActivityArchiveCaptureControl() = default;

  virtual void stop() = 0;
  virtual void refresh(bool permitted, bool force) = 0;
  virtual void observeClipboardIfPermitted(bool active) = 0;
  // The text already on the pasteboard is looked at again.
  virtual void clearClipboardAttemptedVersion() = 0;
};

}  // namespace quillix
