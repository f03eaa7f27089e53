#pragma once

// Our declarations of what the octagram grammar plugin exports; the plugin
// ships without headers. Objects of these classes are only ever made by the
// plugin itself, so their size and layout never matter here.

#include <rime/config.h>
#include <rime/gear/grammar.h>

#include <string>

void rime_require_module_octagram();

namespace rime {

class GramDb;

class OctagramComponent : public Grammar::Component {
 public:
  // The database of a model path without its ".gram" extension, kept per
  // path by the component; null when the file cannot be loaded.
  GramDb* GetDb(const std::string& language);
};

namespace grammar {
// The database's key form of the UTF-8 text [begin, end).
std::string encode(const char* begin, const char* end);
}  // namespace grammar

}  // namespace rime

namespace quillix::language {

// The plugin's "grammar" component from librime's registry, its module
// loaded first; null when it cannot be had. The registry owns it.
rime::OctagramComponent* octagram_component();

// Deletes the plugin's component, with every database it holds, from
// librime's registry; for the end of the process.
void release_octagram_component();

}  // namespace quillix::language
