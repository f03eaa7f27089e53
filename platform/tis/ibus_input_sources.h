#pragma once

#include <memory>

#include "platform/tis/input_sources.h"

namespace quillix::tis {

// Input sources on IBus: registering installs the bundle's component file
// (its exec line the bundle's executable with "--ibus") into the first
// folder of IBUS_COMPONENT_PATH, else IBus's system component folder, and
// restarts the daemon so that it reads it (0, or a negative error number).
// The sources are the daemon's engines of that component; enabling adds
// one to "preload-engines" in IBus's configuration (-1 when no
// configuration service answers); the current keyboard source is IBus's
// global engine.
class IBusInputSources final : public InputSources {
 public:
  IBusInputSources();
  ~IBusInputSources() override;
  IBusInputSources(const IBusInputSources&) = delete;
  IBusInputSources& operator=(const IBusInputSources&) = delete;

  std::int32_t registerBundle(const std::filesystem::path& bundle) override;
  std::vector<InputSource> sourcesOf(const std::string& bundleIdentifier) override;
  std::int32_t enable(const InputSource& source) override;
  std::optional<std::string> currentKeyboardSource() override;

  // The component file's template inside a bundle.
  static std::filesystem::path componentTemplate(const std::filesystem::path& bundle);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quillix::tis
