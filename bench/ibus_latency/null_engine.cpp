#include "null_engine.h"

#include <ibus.h>

namespace quillix::bench {
namespace {

struct NullEngine {
  IBusEngine parent;
  GString* preedit;
};

struct NullEngineClass {
  IBusEngineClass parent;
};

G_DEFINE_TYPE(NullEngine, null_engine, IBUS_TYPE_ENGINE)

void showPreedit(NullEngine* self) {
  IBusText* text = ibus_text_new_from_string(self->preedit->str);
  ibus_engine_update_preedit_text(&self->parent, text, static_cast<guint>(self->preedit->len),
                                  self->preedit->len > 0 ? TRUE : FALSE);
}

gboolean processKey(IBusEngine* engine, guint keyval, guint, guint state) {
  auto* self = reinterpret_cast<NullEngine*>(engine);
  if ((state & IBUS_RELEASE_MASK) != 0) return FALSE;
  if (keyval >= IBUS_KEY_a && keyval <= IBUS_KEY_z) {
    g_string_append_c(self->preedit, static_cast<char>(keyval));
  } else if (keyval == IBUS_KEY_Escape && self->preedit->len > 0) {
    g_string_truncate(self->preedit, 0);
  } else {
    return FALSE;
  }
  showPreedit(self);
  return TRUE;
}

// Asks for the surrounding text, as an engine that reads it does.
void enable(IBusEngine* engine) { ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr); }

void finalize(GObject* object) {
  g_string_free(reinterpret_cast<NullEngine*>(object)->preedit, TRUE);
  G_OBJECT_CLASS(null_engine_parent_class)->finalize(object);
}

void null_engine_class_init(NullEngineClass* klass) {
  IBUS_ENGINE_CLASS(klass)->process_key_event = processKey;
  IBUS_ENGINE_CLASS(klass)->enable = enable;
  G_OBJECT_CLASS(klass)->finalize = finalize;
}

void null_engine_init(NullEngine* self) { self->preedit = g_string_new(""); }

void daemonGone(IBusBus*, gpointer) { ibus_quit(); }

}  // namespace

std::string nullEngineComponent(const std::string& program) {
  return std::string("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<component>\n  <name>") + nullComponentName +
         "</name>\n  <description>do-nothing engine</description>\n  <exec>'" + program +
         "' --null-engine</exec>\n  <version>1</version>\n  <author>bench</author>\n  <license>none</license>\n"
         "  <engines>\n    <engine>\n      <name>" +
         nullEngineName +
         "</name>\n      <language>en</language>\n      <license>none</license>\n      <author>bench</author>\n"
         "      <layout>us</layout>\n      <longname>Null</longname>\n      <description>Null</description>\n"
         "    </engine>\n  </engines>\n</component>\n";
}

int runNullEngine() {
  ibus_init();
  IBusBus* bus = ibus_bus_new();
  if (!ibus_bus_is_connected(bus)) return 1;
  g_signal_connect(bus, "disconnected", G_CALLBACK(daemonGone), nullptr);
  IBusFactory* factory = ibus_factory_new(ibus_bus_get_connection(bus));
  ibus_factory_add_engine(factory, nullEngineName, null_engine_get_type());
  if (ibus_bus_request_name(bus, nullComponentName, 0) == 0) return 1;
  ibus_main();
  g_object_unref(factory);
  g_object_unref(bus);
  return 0;
}

}  // namespace quillix::bench
