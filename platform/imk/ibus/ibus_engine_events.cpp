#include "platform/imk/ibus/ibus_engine_events.h"

namespace quillix::imk {
namespace {

struct QuillixEngine {
  IBusEngine parent;
  IBusEngineEvents* events;
};

struct QuillixEngineClass {
  IBusEngineClass parent;
};

G_DEFINE_TYPE(QuillixEngine, quillix_engine, IBUS_TYPE_ENGINE)

IBusEngineEvents& events(IBusEngine* engine) { return *reinterpret_cast<QuillixEngine*>(engine)->events; }

gboolean processKey(IBusEngine* engine, guint keyval, guint keycode, guint state) {
  return events(engine).processKey(engine, keyval, keycode, state) ? TRUE : FALSE;
}
void focusIn(IBusEngine* engine) { events(engine).focusIn(engine, "", ""); }
void focusOut(IBusEngine* engine) { events(engine).focusOut(engine, ""); }
void focusInId(IBusEngine* engine, const gchar* path, const gchar* client) {
  events(engine).focusIn(engine, path != nullptr ? path : "", client != nullptr ? client : "");
}
void focusOutId(IBusEngine* engine, const gchar* path) { events(engine).focusOut(engine, path != nullptr ? path : ""); }
void reset(IBusEngine* engine) { events(engine).reset(engine); }
void enable(IBusEngine* engine) { events(engine).enable(engine); }
void setCursorLocation(IBusEngine* engine, gint x, gint y, gint w, gint h) {
  events(engine).setCursorLocation(engine, x, y, w, h);
}
void setSurroundingText(IBusEngine* engine, IBusText* text, guint cursor, guint anchor) {
  events(engine).setSurroundingText(engine, text, cursor, anchor);
}
void setContentType(IBusEngine* engine, guint purpose, guint hints) {
  events(engine).setContentType(engine, purpose, hints);
}
void setCapabilities(IBusEngine* engine, guint capabilities) { events(engine).setCapabilities(engine, capabilities); }
void candidateClicked(IBusEngine* engine, guint index, guint, guint) { events(engine).candidateClicked(engine, index); }
void pageUp(IBusEngine* engine) { events(engine).pageUp(engine); }
void pageDown(IBusEngine* engine) { events(engine).pageDown(engine); }
void cursorUp(IBusEngine* engine) { events(engine).cursorUp(engine); }
void cursorDown(IBusEngine* engine) { events(engine).cursorDown(engine); }

void propertyActivate(IBusEngine* engine, const gchar* name, guint) {
  events(engine).propertyActivate(engine, name != nullptr ? name : "");
}

void destroy(IBusObject* object) {
  auto* self = reinterpret_cast<QuillixEngine*>(object);
  if (self->events != nullptr) {
    self->events->engineGone(&self->parent);
    self->events = nullptr;
  }
  IBUS_OBJECT_CLASS(quillix_engine_parent_class)->destroy(object);
}

void quillix_engine_class_init(QuillixEngineClass* klass) {
  auto* engine = IBUS_ENGINE_CLASS(klass);
  engine->process_key_event = processKey;
  engine->focus_in = focusIn;
  engine->focus_out = focusOut;
  engine->focus_in_id = focusInId;
  engine->focus_out_id = focusOutId;
  engine->reset = reset;
  engine->enable = enable;
  engine->set_cursor_location = setCursorLocation;
  engine->set_surrounding_text = setSurroundingText;
  engine->set_content_type = setContentType;
  engine->set_capabilities = setCapabilities;
  engine->candidate_clicked = candidateClicked;
  engine->page_up = pageUp;
  engine->page_down = pageDown;
  engine->cursor_up = cursorUp;
  engine->cursor_down = cursorDown;
  engine->property_activate = propertyActivate;
  IBUS_OBJECT_CLASS(klass)->destroy = destroy;
}

void quillix_engine_init(QuillixEngine* self) { self->events = nullptr; }

}  // namespace

IBusEngine* makeQuillixEngine(const char* engineName, const char* objectPath, GDBusConnection* connection,
                              IBusEngineEvents* events) {
  auto* engine = static_cast<QuillixEngine*>(g_object_new(quillix_engine_get_type(), "engine-name", engineName,
                                                          "object-path", objectPath, "connection", connection,
                                                          "has-focus-id", TRUE, nullptr));
  engine->events = events;
  return &engine->parent;
}

}  // namespace quillix::imk
