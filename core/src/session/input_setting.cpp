#include "session/input_setting.h"

#include <algorithm>

#include "runtime/rime_set_input.h"
#include "session/snapshot_refresh.h"

namespace quillix::bridge {

bool acceptableInput(std::string_view input, std::size_t shortest, std::size_t longest, bool (*allowed)(char)) {
  return input.size() >= shortest && input.size() <= longest && std::all_of(input.begin(), input.end(), allowed);
}

bool setInputAndRefresh(std::uint64_t session, const std::string& input) {
  const bool result = rimeSetInput(session, input);
  refresh(session);
  return result;
}

bool setProbeInputAndRefresh(std::uint64_t session, const std::string& input) {
  const bool result = rimeSetInput(session, input);
  refreshProbe(session);
  return result;
}

}  // namespace quillix::bridge
