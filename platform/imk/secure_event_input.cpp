#include "platform/imk/secure_event_input.h"

#include <atomic>

namespace quillix::imk {
namespace {

std::atomic<bool> enabled{false};

}  // namespace

bool secureEventInput() { return enabled.load(); }

void setSecureEventInput(bool value) { enabled.store(value); }

}  // namespace quillix::imk
