#include "platform/tis/ibus_input_sources.h"

#include <fcntl.h>
#include <ibus.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/bundle/info_plist.h"

namespace quillix::tis {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t templateLimit = 64 * 1024;
constexpr auto restartLimit = std::chrono::seconds(30);
constexpr auto configurationLimit = std::chrono::seconds(10);

std::string xmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The first folder of IBUS_COMPONENT_PATH, else IBus's own.
fs::path componentFolder() {
  if (const char* path = std::getenv("IBUS_COMPONENT_PATH"); path != nullptr) {
    std::string list(path);
    const std::string first = list.substr(0, list.find(':'));
    if (!first.empty()) return first;
  }
  return QUILLIX_IBUS_COMPONENT_DIR;
}

// Replaces the file whole, readable by the daemon; 0 or a negative errno.
int writeReplacing(const fs::path& target, const std::string& content) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) return -error.value();
  const fs::path temporary = target.string() + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -errno;
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      const int failure = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return -failure;
    }
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
    const int failure = errno;
    ::unlink(temporary.c_str());
    return -failure;
  }
  return 0;
}

// Runs the thread's main context until `done` or the limit.
template <typename Done>
bool runUntil(Done done, std::chrono::steady_clock::duration limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10 * 1000);
  }
  return true;
}

std::vector<std::string> engineNamesOf(const std::string& componentXml) {
  std::vector<std::string> names;
  XMLNode* node = ibus_xml_parse_buffer(componentXml.c_str());
  if (node == nullptr) return names;
  IBusComponent* component = ibus_component_new_from_xml_node(node);
  ibus_xml_free(node);
  if (component == nullptr) return names;
  g_object_ref_sink(component);
  GList* engines = ibus_component_get_engines(component);
  for (GList* e = engines; e != nullptr; e = e->next) names.push_back(ibus_engine_desc_get_name(IBUS_ENGINE_DESC(e->data)));
  g_list_free(engines);
  g_object_unref(component);
  return names;
}

}  // namespace

struct IBusInputSources::Impl {
  IBusBus* bus = nullptr;
  // The engine names of the last component installed.
  std::vector<std::string> engineNames;

  bool connected() const { return bus != nullptr && ibus_bus_is_connected(bus); }
};

IBusInputSources::IBusInputSources() : impl_(std::make_unique<Impl>()) {
  ibus_init();
  impl_->bus = ibus_bus_new();
}

IBusInputSources::~IBusInputSources() {
  if (impl_->bus != nullptr) g_object_unref(impl_->bus);
}

fs::path IBusInputSources::componentTemplate(const fs::path& bundle) {
  return bundle / "Contents" / "Resources" / "ibus" / "component.xml";
}

std::int32_t IBusInputSources::registerBundle(const fs::path& bundle) {
  std::ifstream in(componentTemplate(bundle), std::ios::binary);
  if (!in) return -ENOENT;
  std::string text;
  text.resize(templateLimit + 1);
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > templateLimit) return -EFBIG;
  const auto marker = text.find("%exec%");
  if (marker == std::string::npos) return -EINVAL;
  const auto executable = bundle / "Contents" / "MacOS" / "quillix";
  gchar* quoted = g_shell_quote(executable.c_str());
  text.replace(marker, 6, xmlEscaped(std::string(quoted) + " --ibus"));
  g_free(quoted);

  impl_->engineNames = engineNamesOf(text);
  const auto identifier = bundle::InfoPlist::ofBundle(bundle).string("CFBundleIdentifier").value_or("quillix");
  const fs::path target = componentFolder() / (identifier + ".xml");
  if (const int written = writeReplacing(target, text); written != 0) return written;

  if (!impl_->connected()) return -ECONNREFUSED;
  bool gone = false;
  const gulong watch = g_signal_connect_swapped(impl_->bus, "disconnected", G_CALLBACK(+[](bool* flag) { *flag = true; }),
                                                &gone);
  if (!ibus_bus_exit(impl_->bus, TRUE)) {
    g_signal_handler_disconnect(impl_->bus, watch);
    return -ECONNABORTED;
  }
  // The daemon starts again with the same address and reads the folder.
  const bool back = runUntil([&] { return gone && impl_->connected(); }, restartLimit);
  g_signal_handler_disconnect(impl_->bus, watch);
  if (!back) return -ETIMEDOUT;
  // The daemon starts its configuration service again, unless it runs none.
  runUntil([&] { return ibus_bus_name_has_owner(impl_->bus, IBUS_SERVICE_CONFIG) != FALSE; }, configurationLimit);
  return 0;
}

std::vector<InputSource> IBusInputSources::sourcesOf(const std::string&) {
  std::vector<InputSource> sources;
  if (!impl_->connected()) return sources;
  GList* engines = ibus_bus_list_engines(impl_->bus);
  for (GList* e = engines; e != nullptr; e = e->next) {
    const char* name = ibus_engine_desc_get_name(IBUS_ENGINE_DESC(e->data));
    for (const auto& ours : impl_->engineNames) {
      if (name != nullptr && ours == name) sources.push_back({std::string(name)});
    }
  }
  g_list_free_full(engines, g_object_unref);
  return sources;
}

std::int32_t IBusInputSources::enable(const InputSource& source) {
  if (!impl_->connected() || !source.identifier) return -1;
  IBusConfig* config = ibus_bus_get_config(impl_->bus);
  if (config == nullptr) return -1;
  GVariant* current = ibus_config_get_value(config, "general", "preload-engines");
  std::vector<std::string> names;
  if (current != nullptr && g_variant_is_of_type(current, G_VARIANT_TYPE_STRING_ARRAY)) {
    gsize count = 0;
    const gchar** values = g_variant_get_strv(current, &count);
    for (gsize i = 0; i < count; ++i) names.emplace_back(values[i]);
    g_free(values);
  }
  if (current != nullptr) g_variant_unref(current);
  bool present = false;
  for (const auto& name : names) present = present || name == *source.identifier;
  if (!present) names.push_back(*source.identifier);
  std::vector<const gchar*> list;
  for (const auto& name : names) list.push_back(name.c_str());
  const gboolean set = ibus_config_set_value(config, "general", "preload-engines",
                                             g_variant_new_strv(list.data(), static_cast<gssize>(list.size())));
  return set ? 0 : -1;
}

std::optional<std::string> IBusInputSources::currentKeyboardSource() {
  if (!impl_->connected()) return std::nullopt;
  // The daemon answers "no global engine" with an error that IBus also
  // prints as a warning; here it is an ordinary answer.
  const guint quiet = g_log_set_handler("IBUS", G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                                        nullptr);
  IBusEngineDesc* engine = ibus_bus_get_global_engine(impl_->bus);
  g_log_remove_handler("IBUS", quiet);
  if (engine == nullptr) return std::nullopt;
  std::optional<std::string> name;
  if (const char* value = ibus_engine_desc_get_name(engine); value != nullptr) name = value;
  g_object_unref(engine);
  return name;
}

}  // namespace quillix::tis
