#include "platform/imk/ibus/ibus_input_server.h"

#include <ibus.h>

#include "platform/imk/ibus/ibus_engine_events.h"
#include "platform/imk/ibus/ibus_host.h"
#include "platform/imk/ibus/ibus_lookup_candidates.h"

namespace quillix::imk {

struct IBusInputServer::Impl {
  Component component;
  std::function<double()> primaryScreenHeight;
  IBusLookupCandidates candidates;
  std::unique_ptr<IBusHost> host;
  IBusBus* bus = nullptr;
  IBusFactory* factory = nullptr;
  unsigned engines = 0;

  static IBusEngine* createEngine(IBusFactory*, const gchar* name, gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    if (self.host == nullptr || self.component.engine != name) return nullptr;
    const std::string path = "/org/freedesktop/IBus/Engine/Quillix/" + std::to_string(++self.engines);
    return makeQuillixEngine(name, path.c_str(), ibus_bus_get_connection(self.bus), self.host.get());
  }

  IBusComponent* describe() const {
    IBusComponent* described =
        ibus_component_new(component.name.c_str(), component.displayName.c_str(), component.version.c_str(), "",
                           "Quillix", "", "", "quillix");
    ibus_component_add_engine(described,
                              ibus_engine_desc_new(component.engine.c_str(), component.displayName.c_str(),
                                                   component.displayName.c_str(), "zh_CN", "", "Quillix", "", "us"));
    return described;
  }
};

IBusInputServer::IBusInputServer(Component component, std::function<double()> primaryScreenHeight)
    : impl_(std::make_unique<Impl>()) {
  impl_->component = std::move(component);
  impl_->primaryScreenHeight = std::move(primaryScreenHeight);
}

IBusInputServer::~IBusInputServer() {
  // The factory's engine objects end first, while the host still hears them.
  if (impl_->factory != nullptr) g_object_unref(impl_->factory);
  if (impl_->bus != nullptr) g_object_unref(impl_->bus);
}

SystemCandidates& IBusInputServer::systemCandidates() { return impl_->candidates; }

IBusInputServer::Start IBusInputServer::start(Server& server, bool startedByIBus) {
  ibus_init();
  impl_->bus = ibus_bus_new();
  if (impl_->bus == nullptr || !ibus_bus_is_connected(impl_->bus)) return Start::unavailable;
  GDBusConnection* connection = ibus_bus_get_connection(impl_->bus);

  impl_->host = std::make_unique<IBusHost>(server, impl_->candidates, impl_->primaryScreenHeight);
  impl_->factory = ibus_factory_new(connection);
  g_object_ref_sink(impl_->factory);
  g_signal_connect(impl_->factory, "create-engine", G_CALLBACK(Impl::createEngine), impl_.get());

  const guint reply =
      ibus_bus_request_name(impl_->bus, impl_->component.name.c_str(), IBUS_BUS_NAME_FLAG_DO_NOT_QUEUE);
  if (reply == IBUS_BUS_REQUEST_NAME_REPLY_EXISTS || reply == IBUS_BUS_REQUEST_NAME_REPLY_IN_QUEUE) {
    return Start::alreadyServed;
  }
  if (reply != IBUS_BUS_REQUEST_NAME_REPLY_PRIMARY_OWNER && reply != IBUS_BUS_REQUEST_NAME_REPLY_ALREADY_OWNER) {
    return Start::unavailable;
  }
  if (!startedByIBus) {
    IBusComponent* described = impl_->describe();
    g_object_ref_sink(described);
    const gboolean registered = ibus_bus_register_component(impl_->bus, described);
    g_object_unref(described);
    if (!registered) return Start::unavailable;
  }
  return Start::serving;
}

bool IBusInputServer::focusedSecureInput() const { return impl_->host != nullptr && impl_->host->focusedSecureInput(); }

}  // namespace quillix::imk
