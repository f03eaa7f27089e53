#pragma once

#include <functional>

namespace quillix {

// The display settings that make the panel opaque. The toolkit reports
// neither, so the default provider answers both false.
struct AccessibilityDisplayOptions {
  bool reduceTransparency = false;
  bool increaseContrast = false;
};

using DisplayOptionsProvider = std::function<AccessibilityDisplayOptions()>;

inline AccessibilityDisplayOptions defaultDisplayOptions() { return {}; }

}  // namespace quillix
