#pragma once

// Our declarations of what the octagram grammar plugin exports; the plugin
// ships without headers. Components are built by the plugin's own
// constructor in storage of ours, so their layout never matters here.

#include <rime/config.h>
#include <rime/gear/grammar.h>

#include <memory>
#include <string>

namespace rime {

class GramDb;

class OctagramComponent : public Grammar::Component {
 public:
  OctagramComponent();
  ~OctagramComponent() override;
  Grammar* Create(Config* config) override;
  // The database of a model path without its ".gram" extension, kept and
  // mapped per path for as long as the component lives; null when the file
  // cannot be loaded.
  GramDb* GetDb(const std::string& language);
};

namespace grammar {
// The database's key form of the UTF-8 text [begin, end).
std::string encode(const char* begin, const char* end);
}  // namespace grammar

}  // namespace rime

namespace quillix::language {

struct ComponentDisposal {
  void operator()(rime::OctagramComponent* component) const;
};

// A component of our own, never registered with librime: librime's shutdown
// cannot take it away, and dropping it unmaps every model it opened.
using OwnedComponent = std::unique_ptr<rime::OctagramComponent, ComponentDisposal>;

// A fresh component; null when the plugin's constructor fails.
OwnedComponent make_octagram_component();

}  // namespace quillix::language
