#include "app/devices/device_sync_pacer.h"

#include <thread>

namespace quillix {

void SleepingPacer::pause(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace quillix
