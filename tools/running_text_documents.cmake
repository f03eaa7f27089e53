# Debian-packaged Simplified Chinese documents of running text. The language
# model and the phrase counts learn from the training documents, one group
# per source so that the counter can weigh the sources against each other;
# the typing benchmark's corpus comes from the held-out ones only, so nothing
# the build learns from is measured. Message catalogues are left out: their
# short interface strings are not running text.
file(GLOB running_text_debian_reference /usr/share/debian-reference/*.zh-cn.html)
file(GLOB running_text_debian_edu
  /usr/share/doc/debian-edu-doc-zh-cn/debian-edu-bookworm-manual.html
  /usr/share/doc/debian-edu-doc-legacy-zh-cn/*.html)
file(GLOB_RECURSE running_text_libreoffice_help /usr/share/libreoffice/help/zh-CN/*.html)
file(GLOB_RECURSE running_text_manual_pages /usr/share/man/zh_CN/*.gz)
set(running_text_sources debian_reference debian_edu libreoffice_help manual_pages)
file(GLOB QUILLIX_RUNNING_TEXT_HELD_OUT
  /usr/share/doc/debian/FAQ/zh-cn/*.zh-cn.html
  /usr/share/doc/maint-guide-zh-cn/html/*.zh-cn.html)

# Tuning the data builders measures a development split of the training
# documents instead: every fifth document of each source, left out of the
# build's training and made into the benchmark's corpus.
option(QUILLIX_RUNNING_TEXT_TUNING "Measure the typing benchmark on a development split of the training documents" OFF)

set(QUILLIX_RUNNING_TEXT_TRAINING "")
set(QUILLIX_RUNNING_TEXT_SOURCE_ARGUMENTS "")
set(running_text_development "")
foreach(source IN LISTS running_text_sources)
  if(NOT running_text_${source})
    message(FATAL_ERROR "Simplified Chinese documents of ${source} missing: run tools/bootstrap")
  endif()
  # A manual page linked under a second name counts once.
  set(documents "")
  foreach(document IN LISTS running_text_${source})
    file(REAL_PATH "${document}" document)
    list(APPEND documents "${document}")
  endforeach()
  list(REMOVE_DUPLICATES documents)
  list(SORT documents)
  if(QUILLIX_RUNNING_TEXT_TUNING)
    set(kept "")
    set(index 0)
    foreach(document IN LISTS documents)
      math(EXPR fifth "${index} % 5")
      if(fifth EQUAL 4)
        list(APPEND running_text_development "${document}")
      else()
        list(APPEND kept "${document}")
      endif()
      math(EXPR index "${index} + 1")
    endforeach()
    set(documents ${kept})
  endif()
  list(APPEND QUILLIX_RUNNING_TEXT_TRAINING ${documents})
  list(APPEND QUILLIX_RUNNING_TEXT_SOURCE_ARGUMENTS --source ${documents})
endforeach()
if(NOT QUILLIX_RUNNING_TEXT_HELD_OUT)
  message(FATAL_ERROR "Simplified Chinese documents missing: run tools/bootstrap")
endif()

# Everyday text has no documents of its own to split: the benchmark's words
# and clauses were written for it, and a second set written apart from them
# is what the data builders are tuned on.
set(QUILLIX_EVERYDAY_HELD_OUT "${PROJECT_SOURCE_DIR}/bench/typing_quality/everyday.tsv")
set(everyday_development "${PROJECT_SOURCE_DIR}/bench/typing_quality/everyday_development.tsv")
file(STRINGS "${QUILLIX_EVERYDAY_HELD_OUT}" everyday_held_out_lines ENCODING UTF-8 REGEX "\t")
file(STRINGS "${everyday_development}" everyday_development_lines ENCODING UTF-8 REGEX "\t")
list(TRANSFORM everyday_held_out_lines REPLACE "^[^\t]*\t[^\t]*\t" "")
foreach(line IN LISTS everyday_development_lines)
  string(REGEX REPLACE "^[^\t]*\t[^\t]*\t" "" text "${line}")
  list(FIND everyday_held_out_lines "${text}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${text} is both measured and tuned on: keep it in only one of ${QUILLIX_EVERYDAY_HELD_OUT} and ${everyday_development}")
  endif()
endforeach()

# The benchmark's documents, and a check that the build learns from none of
# them.
if(QUILLIX_RUNNING_TEXT_TUNING)
  set(QUILLIX_RUNNING_TEXT_MEASURED ${running_text_development})
  set(QUILLIX_EVERYDAY_MEASURED "${everyday_development}")
else()
  set(QUILLIX_RUNNING_TEXT_MEASURED ${QUILLIX_RUNNING_TEXT_HELD_OUT})
  set(QUILLIX_EVERYDAY_MEASURED "${QUILLIX_EVERYDAY_HELD_OUT}")
endif()
foreach(document IN LISTS QUILLIX_RUNNING_TEXT_MEASURED QUILLIX_RUNNING_TEXT_HELD_OUT QUILLIX_EVERYDAY_MEASURED
                          QUILLIX_EVERYDAY_HELD_OUT)
  file(REAL_PATH "${document}" measured)
  list(FIND QUILLIX_RUNNING_TEXT_TRAINING "${measured}" found)
  if(NOT found EQUAL -1)
    message(FATAL_ERROR "${document} is measured by the typing benchmark and must not be learned from")
  endif()
endforeach()

# The scripts that segment with jieba run on Debian's interpreter, which has it.
find_program(QUILLIX_DEBIAN_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
