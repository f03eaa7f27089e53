#include "app/settings/learning/reads/settings_read_queue.h"

#include "platform/dispatch/serial_queue.h"

namespace quillix {

dispatch::DispatchQueue& settingsReadQueue() {
  static dispatch::SerialQueue queue(dispatch::queueLabel(".settings-reads"));
  return queue;
}

}  // namespace quillix
