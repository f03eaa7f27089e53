#pragma once

#include <ibus.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillix::testing {

// A connection of the test to the private IBus daemon, as an application's
// input method module holds one.
class IBusTestBus {
 public:
  IBusTestBus();
  ~IBusTestBus();
  IBusTestBus(const IBusTestBus&) = delete;
  IBusTestBus& operator=(const IBusTestBus&) = delete;

  IBusBus* bus() const { return bus_; }
  // The names of the daemon's engines.
  std::vector<std::string> engineNames();
  // Waits until a process owns the bus name.
  bool waitForOwner(const std::string& name);
  // Runs the thread's main context until `done` answers true or the limit
  // passes; whether it did.
  static bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));

 private:
  IBusBus* bus_ = nullptr;
};

// One real IBus input context with the capabilities of a text field
// (preedit, focus, surrounding text, lookup table) that also takes the
// engine's properties, recording what the engine sends it.
class IBusTestContext {
 public:
  struct Preedit {
    std::string text;
    guint cursor = 0;
    bool visible = false;
  };
  struct LookupTable {
    std::vector<std::string> candidates;
    std::vector<std::string> labels;
    guint pageSize = 0;
    guint cursor = 0;
    bool visible = false;
  };
  // An engine property of the input menu as the daemon last sent it.
  struct Property {
    std::string key;
    std::string label;
    bool sensitive = false;
    bool checked = false;
  };
  struct Deletion {
    gint offset;
    guint count;
    friend bool operator==(const Deletion&, const Deletion&) = default;
  };

  IBusTestContext(IBusTestBus& bus, const std::string& clientName);
  ~IBusTestContext();
  IBusTestContext(const IBusTestContext&) = delete;
  IBusTestContext& operator=(const IBusTestContext&) = delete;

  // Chooses the engine and waits until the daemon made it.
  void chooseEngine(const std::string& name);
  // Chooses the engine without waiting for it.
  void setEngine(const std::string& name);
  // Whether the engine asked for the surrounding text.
  bool wantsSurroundingText() const;
  // Focus in and waits until the engine answers keys.
  void focusIn();
  void focusOut();
  void reset();
  void setCursorLocation(int x, int y, int width, int height);
  void setSurroundingText(const std::string& text, guint cursor, guint anchor);
  void setContentType(guint purpose, guint hints);
  // A key press (and its release); whether the engine took the press.
  // The time from the press's call to its answer goes to `lastPressRoundTrip`.
  bool press(guint keyval, guint state = 0);
  // Types each ASCII letter as a key.
  void type(const std::string& letters);
  // Waits for the daemon's round trip, so that signals sent before it are in.
  void settle();
  // The user chooses the property of that key in the input menu.
  void activateProperty(const std::string& key);

  std::vector<std::string> commits;
  Preedit preedit;
  LookupTable table;
  std::vector<guint> forwardedPresses;
  std::vector<Deletion> deletions;
  std::vector<Property> properties;
  // How many times the engine registered its properties, and updated one.
  int propertyRegistrations = 0;
  int propertyUpdates = 0;
  // How many lookup tables the engine sent.
  int tableUpdates = 0;
  // When the last press was called, and the time from then to its answer.
  std::chrono::steady_clock::time_point lastPressAt{};
  std::chrono::nanoseconds lastPressRoundTrip{};

 private:
  IBusInputContext* context_ = nullptr;
};

}  // namespace quillix::testing
