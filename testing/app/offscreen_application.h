#pragma once

#include <cstdlib>

#include <QApplication>

#include "testing/test_fonts.h"

// Qt 6.4 loses the fontconfig patterns it matches when a character needs a
// fallback font (QFontEngineMultiFontConfig); bounded, and not ours to mend.
// Allocations are traced through libraries built without frame pointers, so
// that the suppression sees Qt's frame and nothing else is hidden. Weak, so
// that every test file may include this header.
extern "C" __attribute__((weak, used)) const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
extern "C" __attribute__((weak, used)) const char* __lsan_default_suppressions() {
  return "leak:QFontEngineMultiFontConfig::getMatchPatternForFallback\n";
}

namespace quillix::testing {

// The process's application on the offscreen platform with the test fonts,
// made on first use and never ended: Qt's own globals go first at exit.
inline QApplication& offscreenApplication() {
  static QApplication* application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    useTestFonts();
    static int argc = 1;
    static char name[] = "quillix-test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

}  // namespace quillix::testing
