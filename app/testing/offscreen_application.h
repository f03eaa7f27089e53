#pragma once

#include <cstdlib>

#include <QApplication>

#include "testing/test_fonts.h"

namespace quillix::testing {

// The process's application on the offscreen platform with the test fonts,
// made on first use and kept to the end of the process.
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
