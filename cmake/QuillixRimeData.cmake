# librime and the step that lays out and prebuilds a librime shared data folder.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(PkgConfig REQUIRED)
# Global, so that test support and tests anywhere in the tree can link librime.
pkg_check_modules(RIME REQUIRED IMPORTED_TARGET GLOBAL rime)
find_program(QUILLIX_RIME_DEPLOYER rime_deployer REQUIRED)

# The hand-written schemas, shared by the bundle and the test fixture.
file(GLOB QUILLIX_RIME_SCHEMA_SOURCES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/rime/*.yaml")

# quillix_rime_data(<target> OUTPUT <folder> SOURCES <files>…)
# Copies SOURCES into the OUTPUT folder and prebuilds a fresh OUTPUT/build with
# rime_deployer; rebuilt only when a source or the deploy script changes.
function(quillix_rime_data target)
  cmake_parse_arguments(ARG "" "OUTPUT" "SOURCES" ${ARGN})
  set(script "${PROJECT_SOURCE_DIR}/tools/rime/deploy_rime_data.py")
  set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${target}.stamp")
  add_custom_command(OUTPUT "${stamp}"
    COMMAND Python3::Interpreter "${script}" --deployer "${QUILLIX_RIME_DEPLOYER}"
            --output "${ARG_OUTPUT}" ${ARG_SOURCES}
    COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
    DEPENDS "${script}" ${ARG_SOURCES}
    COMMENT "Prebuilding librime data in ${ARG_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${stamp}")
endfunction()
