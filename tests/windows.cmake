# The tests of the Windows build (included by tests/CMakeLists.txt): GoogleTest built from
# Debian's source (/usr/src/googletest) with the cross compiler, and jx_tests.exe made of
# the tests that need nothing of the POSIX layer. scripts/test.sh runs it under Wine.
set(JX_GTEST_SOURCE /usr/src/googletest/googletest CACHE PATH "GoogleTest's source tree")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${JX_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(target gtest gtest_main)
  # Built with its own flags, not the program's warnings; its headers are system headers.
  set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "")
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${includes}")
endforeach()
find_package(Threads REQUIRED)

# The portable tests: base, the console model, the key decoder, the line editor, the
# options, the clock's text and the command words; the pure parts of the Win32 layer; the
# configuration, drives, files, directory look-up and folding on the Win32 file system in a
# temporary tree (what the host cannot show, such as permission bits or names that differ
# only in case, skipped there with the reason). Left out: the POSIX terminal, child runner,
# safe replace and start directory tests, iconv's tables and --check's (Unix programs).
set(JX_WIN_TEST_SOURCES
    ${PROJECT_SOURCE_DIR}/src/base/cp437_test.cc
    ${PROJECT_SOURCE_DIR}/src/base/errors_test.cc
    ${PROJECT_SOURCE_DIR}/src/base/terminal_text_test.cc
    ${PROJECT_SOURCE_DIR}/src/config/config_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/glyph_table_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/input_charset_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/line_field_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/locale_charset_test.cc
    ${PROJECT_SOURCE_DIR}/src/platform/dir_lookup_test.cc
    ${PROJECT_SOURCE_DIR}/src/platform/drives_test.cc
    ${PROJECT_SOURCE_DIR}/src/platform/files_test.cc
    ${PROJECT_SOURCE_DIR}/src/platform/name_folding_test.cc
    ${CMAKE_CURRENT_SOURCE_DIR}/unit/forwarding_fs_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/console_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/key_decoder_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/key_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/line_editor_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/renderer_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/terminal_display_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/screen_test.cc
    ${PROJECT_SOURCE_DIR}/src/menu/options_test.cc
    ${PROJECT_SOURCE_DIR}/src/platform/clock_text_test.cc
    ${PROJECT_SOURCE_DIR}/src/platform/command_test.cc
    ${PROJECT_SOURCE_DIR}/src/console/win_keys_test.cc
    ${PROJECT_SOURCE_DIR}/src/platform/win_text_test.cc
    ${PROJECT_SOURCE_DIR}/src/platform/win_errors_test.cc)
set(JX_WIN_TEST_LIBRARIES jx_test_support gtest gtest_main Threads::Threads)

# The screen tests and the command look-up's, whose harness keeps its drives in a temporary
# tree of the real file system.
add_library(jx_test_harness STATIC support/harness.cc)
target_link_libraries(jx_test_harness PUBLIC jx_test_support gtest)
target_compile_definitions(jx_test_harness PRIVATE
                           JX_GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/screen/golden")
file(GLOB JX_WIN_SCREEN_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/screen/*_test.cc)
list(APPEND JX_WIN_TEST_SOURCES ${JX_WIN_SCREEN_TESTS} ${CMAKE_CURRENT_SOURCE_DIR}/unit/command_test.cc)
list(APPEND JX_WIN_TEST_LIBRARIES jx_test_harness)

add_executable(jx_tests ${JX_WIN_TEST_SOURCES})
target_link_libraries(jx_tests PRIVATE ${JX_WIN_TEST_LIBRARIES})
# One test under ctest: the whole program under Wine, in the build folder's own prefix
# (scripts/test.sh runs it directly).
add_test(NAME jx_tests COMMAND jx_tests)
set_tests_properties(jx_tests PROPERTIES
                     ENVIRONMENT "WINEPREFIX=${PROJECT_BINARY_DIR}/wineprefix;WINEDEBUG=-all")
