#pragma once

namespace quillix::bridge {

// librime parses a schema's file again whenever no session holds that schema,
// and probe sessions switch to schemas no other session holds: the bridge
// keeps every schema of ours open from set-up to shutdown, so a switch reuses
// the parsed file. Both run with the gate held.
void openSchemaConfigs();
void closeSchemaConfigs();

}  // namespace quillix::bridge
