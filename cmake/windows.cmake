# The Windows back end of the platform layer and the core units that need no
# third-party library (Debian has no mingw builds of those), cross-built with
# mingw-w64; their tests run under Wine (scripts/wine-test).
file(GLOB ks_platform_sources CONFIGURE_DEPENDS src/platform/*.cpp src/platform/windows/*.cpp)
add_library(ks_platform STATIC ${ks_platform_sources})
target_include_directories(ks_platform PUBLIC src)
target_compile_definitions(ks_platform PUBLIC UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00)
target_link_libraries(ks_platform PUBLIC ole32 shell32 advapi32 user32 uuid)
# GCC 12's libstdc++ defines type_info::operator== out of line as well as
# inline under C++23; the two definitions are the same.
target_link_options(ks_platform PUBLIC -static -Wl,--allow-multiple-definition)

add_library(ks_base STATIC
  src/util/utf8.cpp src/util/path_text.cpp src/util/relative_path.cpp src/util/split_args.cpp
  src/util/xml_escape.cpp src/util/error_text.cpp src/util/files.cpp src/util/detached_thread.cpp
  src/process/tool_command.cpp)
target_link_libraries(ks_base PUBLIC ks_platform)

enable_testing()
# GoogleTest from Debian's source package (libgtest-dev ships it).
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_executable(ks-test-child tests/tools/test_child_main.cpp)
target_link_libraries(ks-test-child PRIVATE shell32)
target_link_options(ks-test-child PRIVATE -static)

add_executable(test_windows
  tests/unit/platform/command_line_test.cpp tests/unit/platform/process_test.cpp
  tests/unit/platform/credentials_test.cpp tests/unit/platform/system_test.cpp
  tests/unit/platform/files_test.cpp tests/unit/platform/user_environment_test.cpp
  tests/unit/platform/opener_test.cpp
  tests/unit/process/windows_lookup_test.cpp tests/unit/util/utf8_test.cpp
  tests/support/scoped_env.cpp tests/support/temp_home.cpp)
target_include_directories(test_windows PRIVATE tests)
target_link_libraries(test_windows PRIVATE ks_base GTest::gtest_main)
add_dependencies(test_windows ks-test-child)
add_test(NAME windows_backend COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-test $<TARGET_FILE:test_windows>)
