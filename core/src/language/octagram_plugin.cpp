#include "language/octagram_plugin.h"

#include <rime/registry.h>
#include <rime/setup.h>

namespace quillix::language {

rime::OctagramComponent* octagram_component() {
  // Referencing the module entry keeps the plugin linked in; loading the
  // module registers its component (librime ignores a second load).
  rime_require_module_octagram();
  const char* modules[] = {"octagram", nullptr};
  rime::LoadModules(modules);
  auto* component = rime::Grammar::Require("grammar");
  return component == nullptr ? nullptr : static_cast<rime::OctagramComponent*>(component);
}

void release_octagram_component() { rime::Registry::instance().Unregister("grammar"); }

}  // namespace quillix::language
