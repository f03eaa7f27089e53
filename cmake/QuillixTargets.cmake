# Helpers shared by every module's CMakeLists.

set(QUILLIX_WARNINGS -Wall -Wextra -Werror)

# A module library is exposed under its own folder name only ("platform/…",
# "kit/…"), so a layer sees exactly the layers it links and never those above.
function(quillix_expose target folder)
  set(root "${PROJECT_BINARY_DIR}/exposed/${folder}")
  file(MAKE_DIRECTORY "${root}")
  file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
  target_include_directories(${target} PUBLIC "${root}")
endfunction()

# Sources of a module: every .cpp below its folder except tests.
function(quillix_module_sources out folder)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*.cpp")
  list(FILTER all EXCLUDE REGEX "_test\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# One test executable per subfolder holding *_test.cpp files. Every test case
# runs in its own process (gtest discovery), so process-wide state such as the
# librime runtime never leaks from one case into another.
function(quillix_module_tests folder)
  cmake_parse_arguments(ARG "" "" "LIBS;DEPENDS;INCLUDES" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${folder}/*_test.cpp")
  set(groups "")
  foreach(t IN LISTS tests)
    get_filename_component(dir "${t}" DIRECTORY)
    list(APPEND groups "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES groups)
  foreach(dir IN LISTS groups)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${dir}")
    string(REPLACE "/" "_" name "${rel}")
    set(exe "test_${name}")
    file(GLOB files CONFIGURE_DEPENDS "${dir}/*_test.cpp")
    add_executable(${exe} ${files})
    target_compile_options(${exe} PRIVATE ${QUILLIX_WARNINGS})
    target_link_libraries(${exe} PRIVATE ${ARG_LIBS} quillix_testing GTest::gtest_main GTest::gmock)
    target_include_directories(${exe} PRIVATE ${ARG_INCLUDES})
    if(ARG_DEPENDS)
      add_dependencies(${exe} ${ARG_DEPENDS})
    endif()
    target_compile_definitions(${exe} PRIVATE
      QUILLIX_RESOURCES_DIR="${QUILLIX_RESOURCES_DIR}"
      QUILLIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      QUILLIX_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES LABELS "${name}")
  endforeach()
endfunction()
