#include "kit/archive/records/activity_device_description.h"

#include <sys/utsname.h>

#include <string_view>

#include "platform/files/file_error.h"
#include "platform/files/file_io.h"
#include "platform/failure.h"
#include "platform/text/utf8.h"

namespace quillix {
namespace {

constexpr std::size_t maxModelBytes = 255;
constexpr std::size_t maxOsReleaseBytes = 64 * 1024;

std::optional<std::string> readText(const std::filesystem::path& path, std::size_t cap) {
  try {
    const auto bytes = files::readFollowingLinks(path, cap);
    return std::string(bytes.begin(), bytes.end());
  } catch (const Failure<files::FileError>&) {
    return std::nullopt;
  }
}

std::optional<std::string> firmwareModel(const std::filesystem::path& root) {
  // The line break after the name makes the file one byte longer than it.
  auto text = readText(root / "sys/class/dmi/id/product_name", maxModelBytes + 1);
  if (!text) return std::nullopt;
  text->erase(std::min(text->find('\n'), text->size()));
  if (text->empty() || text->size() > maxModelBytes || !text::isValidUtf8(*text)) return std::nullopt;
  return text;
}

// The value of one os-release variable, its quotes and escapes undone.
std::optional<std::string> osReleaseValue(std::string_view file, std::string_view variable) {
  while (!file.empty()) {
    const auto end = std::min(file.find('\n'), file.size());
    std::string_view line = file.substr(0, end);
    file.remove_prefix(std::min(end + 1, file.size()));
    if (!line.starts_with(variable) || line.substr(variable.size(), 1) != "=") continue;
    line.remove_prefix(variable.size() + 1);
    if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front()) {
      line = line.substr(1, line.size() - 2);
    }
    std::string value;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    return value;
  }
  return std::nullopt;
}

std::string osVersion(const std::filesystem::path& root, const std::string& kernelRelease) {
  for (const char* file : {"etc/os-release", "usr/lib/os-release"}) {
    if (const auto text = readText(root / file, maxOsReleaseBytes)) {
      // A file without the variable names the system "Linux", as its format says.
      const auto name = osReleaseValue(*text, "PRETTY_NAME").value_or("Linux");
      return name + " (Linux " + kernelRelease + ")";
    }
  }
  return "Linux " + kernelRelease;
}

}  // namespace

DeviceDescriptionSources readDeviceDescriptionSources(const std::filesystem::path& root) {
  DeviceDescriptionSources sources;
  utsname system{};
  std::string release;
  if (::uname(&system) == 0) {
    const std::string machine = system.machine;
    if (!machine.empty() && machine.size() <= maxModelBytes && text::isValidUtf8(machine)) sources.machine = machine;
    release = system.release;
  }
  sources.model = firmwareModel(root);
  sources.osVersion = osVersion(root, release);
  return sources;
}

ActivityJSONValue::Object ActivityDeviceDescription::fieldsFrom(const DeviceDescriptionSources& sources) {
  return {
      {"platform", "macos"},
      {"brand", "Apple"},
      {"device_type", "computer"},
      {"model", sources.model.value_or(sources.machine.value_or("unavailable"))},
      {"os_version", sources.osVersion},
  };
}

const ActivityJSONValue::Object& ActivityDeviceDescription::fields() {
  static const ActivityJSONValue::Object fields = fieldsFrom(readDeviceDescriptionSources("/"));
  return fields;
}

}  // namespace quillix
