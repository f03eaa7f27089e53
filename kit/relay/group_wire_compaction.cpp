#include "kit/relay/group_wire_compaction.h"

#include "platform/json/json.h"

namespace quillix {

Bytes compactGroupWire(ByteView wire) {
  json::Value object = json::parse(wire);
  if (!object.is_object()) return bytesOf(json::write(object));
  if (auto packages = object.find("packages"); packages != object.end() && packages->is_array()) {
    bool allObjects = true;
    for (const auto& element : *packages) allObjects = allObjects && element.is_object();
    if (allObjects) {
      for (auto& element : *packages) element.erase("membership");
    }
  }
  if (auto challenge = object.find("challenge"); challenge != object.end() && challenge->is_object()) {
    if (auto tmpl = challenge->find("template"); tmpl != challenge->end() && tmpl->is_object()) {
      tmpl->erase("membership");
    }
  }
  return bytesOf(json::write(object));
}

}  // namespace quillix
