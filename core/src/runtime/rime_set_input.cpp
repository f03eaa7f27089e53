#include "runtime/rime_set_input.h"

#include <rime/context.h>
#include <rime/service.h>

namespace quillix::bridge {

bool rimeSetInput(std::uint64_t session, const std::string& input) {
  auto found = rime::Service::instance().GetSession(session);
  if (!found) return false;
  rime::Context* context = found->context();
  if (context == nullptr) return false;
  context->set_input(input);
  return true;
}

}  // namespace quillix::bridge
