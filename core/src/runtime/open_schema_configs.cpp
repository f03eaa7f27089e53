#include "runtime/open_schema_configs.h"

#include "runtime/bridge_state.h"
#include "session/schema_names.h"

namespace quillix::bridge {

void openSchemaConfigs() {
  auto& s = state();
  for (const char* schema : schemas::all) {
    RimeConfig config{nullptr};
    if (s.api.load()->schema_open(schema, &config)) s.open_schemas.push_back(config);
  }
}

void closeSchemaConfigs() {
  auto& s = state();
  for (auto& config : s.open_schemas) s.api.load()->config_close(&config);
  s.open_schemas.clear();
}

}  // namespace quillix::bridge
