#pragma once

#include <ibus.h>

namespace quillix::imk {

// What the engine objects of the process hear from the IBus daemon; one
// receiver serves every engine object, on the main thread.
class IBusEngineEvents {
 public:
  virtual ~IBusEngineEvents() = default;

  virtual bool processKey(IBusEngine* engine, guint keyval, guint keycode, guint state) = 0;
  // The path is empty when IBus gave none.
  virtual void focusIn(IBusEngine* engine, const char* objectPath, const char* client) = 0;
  virtual void focusOut(IBusEngine* engine, const char* objectPath) = 0;
  virtual void reset(IBusEngine* engine) = 0;
  virtual void enable(IBusEngine* engine) = 0;
  virtual void setCursorLocation(IBusEngine* engine, int x, int y, int width, int height) = 0;
  virtual void setSurroundingText(IBusEngine* engine, IBusText* text, guint cursor, guint anchor) = 0;
  virtual void setContentType(IBusEngine* engine, guint purpose, guint hints) = 0;
  virtual void setCapabilities(IBusEngine* engine, guint capabilities) = 0;
  virtual void candidateClicked(IBusEngine* engine, guint index) = 0;
  // The panel's page and row buttons.
  virtual void pageUp(IBusEngine* engine) = 0;
  virtual void pageDown(IBusEngine* engine) = 0;
  virtual void cursorUp(IBusEngine* engine) = 0;
  virtual void cursorDown(IBusEngine* engine) = 0;
  // The user chose the engine property of that name in the input menu.
  virtual void propertyActivate(IBusEngine* engine, const char* name) = 0;
  // The engine object is being destroyed.
  virtual void engineGone(IBusEngine* engine) = 0;
};

// A new engine object of our type, answering to `events`, made with focus
// ids so that every focus change names its input context.
IBusEngine* makeQuillixEngine(const char* engineName, const char* objectPath, GDBusConnection* connection,
                              IBusEngineEvents* events);

}  // namespace quillix::imk
