#include "language/octagram_plugin.h"

#include <cstddef>
#include <new>

namespace quillix::language {
namespace {

// Room for the plugin's component object, whose size its headerless build
// does not tell us: 56 bytes in the version we build against, so the room
// leaves a later version plenty to grow.
constexpr std::size_t component_room = 512;

}  // namespace

void ComponentDisposal::operator()(rime::OctagramComponent* component) const {
  component->~OctagramComponent();
  ::operator delete(static_cast<void*>(component));
}

OwnedComponent make_octagram_component() {
  void* room = ::operator new(component_room);
  try {
    return OwnedComponent(new (room) rime::OctagramComponent());
  } catch (...) {
    ::operator delete(room);
    return nullptr;
  }
}

}  // namespace quillix::language
