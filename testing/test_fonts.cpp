#include "testing/test_fonts.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/files/file_io.h"

namespace quillix::testing {

void useTestFonts() {
  const std::filesystem::path folder = QUILLIX_TEST_FONTS_DIR;
  std::filesystem::create_directories(folder / "cache");
  const std::string config = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/truetype/wqy</dir>
  <cachedir>)" + (folder / "cache").string() +
                             R"(</cachedir>
  <alias binding="same"><family>system-ui</family><prefer><family>sans-serif</family></prefer></alias>
  <alias binding="same"><family>sans-serif</family>
    <prefer><family>DejaVu Sans</family><family>WenQuanYi Micro Hei</family></prefer></alias>
</fontconfig>
)";
  // Tests run side by side; each writes the same file whole.
  const std::filesystem::path file = folder / "fonts.conf";
  files::writeAtomically(file, viewOf(config));
  ::setenv("FONTCONFIG_FILE", file.c_str(), 1);
}

}  // namespace quillix::testing
