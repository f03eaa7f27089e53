# Debian-packaged Simplified Chinese documents of running text. The language
# model counts the training documents; the typing benchmark's corpus comes
# from the held-out ones only, so nothing the build learns from is measured.
file(GLOB QUILLIX_RUNNING_TEXT_TRAINING
  /usr/share/debian-reference/*.zh-cn.html
  /usr/share/doc/debian-edu-doc-zh-cn/debian-edu-bookworm-manual.html)
file(GLOB_RECURSE libreoffice_help /usr/share/libreoffice/help/zh-CN/*.html)
list(APPEND QUILLIX_RUNNING_TEXT_TRAINING ${libreoffice_help})
file(GLOB QUILLIX_RUNNING_TEXT_HELD_OUT
  /usr/share/doc/debian/FAQ/zh-cn/*.zh-cn.html
  /usr/share/doc/maint-guide-zh-cn/html/*.zh-cn.html)
if(NOT QUILLIX_RUNNING_TEXT_TRAINING OR NOT QUILLIX_RUNNING_TEXT_HELD_OUT)
  message(FATAL_ERROR "Simplified Chinese documents missing: run tools/bootstrap")
endif()
# The scripts that segment with jieba run on Debian's interpreter, which has it.
find_program(QUILLIX_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
