#pragma once

#include <string>

namespace quillix::bench {

// The engine and component names of the do-nothing engine.
inline constexpr const char* nullEngineName = "quillix_bench_null";
inline constexpr const char* nullComponentName = "quillix.bench.NullEngine";

// The IBus component file that starts `program --null-engine` as the
// do-nothing engine.
std::string nullEngineComponent(const std::string& program);

// Serves the do-nothing engine on the IBus daemon of IBUS_ADDRESS until the
// daemon ends: each letter goes into the preedit, Escape clears it, nothing
// else is taken. The exit status.
int runNullEngine();

}  // namespace quillix::bench
