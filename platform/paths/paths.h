#pragma once

#include <filesystem>
#include <optional>

namespace quillix::paths {

// Every location follows HOME and the XDG variables at the time of the call,
// so a test redirects all of them by pointing those at a temporary folder.

// The user's home: HOME, else the account database.
std::filesystem::path home();
// XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
std::filesystem::path supportFolder();
// A folder the user may keep elsewhere (on another disk) through a symbolic
// link in its place: the link's target, resolved the first time this process
// asks for a link there, else `folder` itself. Only the user's own folders
// are taken through a link; the files and folders Quillix makes inside them
// still refuse one.
std::filesystem::path userFolder(const std::filesystem::path& folder);
// The application's storage folder: support folder + "Quillix", as a user folder.
std::filesystem::path storageFolder();
// The folder shared between the system's processes: storage folder + "Shared",
// as a user folder.
std::filesystem::path sharedFolder();
// Where bundles are installed: support folder + "Input Methods".
std::filesystem::path inputMethodsFolder();
// Where the keychain stand-in keeps its items: support folder + "quillix-keychain".
std::filesystem::path keychainFolder();
// XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::filesystem::path configFolder();
// Where the defaults suites live: config folder + "quillix", as a user folder.
std::filesystem::path defaultsFolder();
// Per-user runtime state: XDG_RUNTIME_DIR + "quillix" when that is an absolute
// path, else support folder + "quillix-runtime".
std::filesystem::path runtimeFolder();

// The "Quillix.app" folder that holds `executable` (at Contents/MacOS/…), if any.
std::optional<std::filesystem::path> bundleHolding(const std::filesystem::path& executable);
// The bundle of the running process, found from its own executable.
std::optional<std::filesystem::path> bundle();
// Contents/Resources of the running process's bundle.
std::optional<std::filesystem::path> resourcesFolder();

}  // namespace quillix::paths
