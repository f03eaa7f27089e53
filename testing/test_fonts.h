#pragma once

namespace quillix::testing {

// Points fontconfig at a configuration of our own that knows only the DejaVu
// and WenQuanYi Micro Hei folders, with "system-ui" resolving to sans-serif
// and sans-serif to DejaVu Sans, then WenQuanYi Micro Hei. Its cache lives in
// the build tree, so the fonts are scanned once for every test. Call it before
// the process first uses fontconfig.
void useTestFonts();

}  // namespace quillix::testing
