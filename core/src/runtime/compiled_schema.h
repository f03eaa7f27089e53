#pragma once

#include <string>

namespace quillix::bridge {

// Whether librime will find the default pinyin schema compiled: its schema,
// its dictionary's table and its prism, each in librime's own format, in
// the staging folder or the prebuilt one of this set-up. Without them a
// session opens and nothing types.
bool compiledSchemaPresent(const std::string& shared, const std::string& user, bool fullDeploy);

}  // namespace quillix::bridge
