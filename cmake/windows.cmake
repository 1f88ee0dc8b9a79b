# The Windows build: the core's layers (cmake/layers.cmake) with the Windows
# back end of the platform layer, cross-built with mingw-w64 and linked
# statically against the libraries that scripts/build-windows-deps built from
# Debian's sources; the tests run under Wine (scripts/wine-test).

# The prefix is named after the script's digest, as the script names it.
file(SHA256 ${PROJECT_SOURCE_DIR}/scripts/build-windows-deps deps_digest)
string(SUBSTRING ${deps_digest} 0 12 deps_stamp)
if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(deps_cache $ENV{XDG_CACHE_HOME})
else()
  set(deps_cache $ENV{HOME}/.cache)
endif()
set(KS_MINGW_DEPS ${deps_cache}/ks-builder/mingw-deps-${deps_stamp} CACHE PATH
  "The libraries cross-built by scripts/build-windows-deps")
if(NOT EXISTS ${KS_MINGW_DEPS}/.built)
  message(FATAL_ERROR "The Windows libraries are not built: run scripts/build-windows-deps")
endif()

# One third-party library of the prefix: its static archives (in link order),
# the definitions its headers want for static linking, what it needs itself.
function(ks_prefix_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "ARCHIVES;DEFINES;NEEDS")
  list(TRANSFORM arg_ARCHIVES PREPEND ${KS_MINGW_DEPS}/lib/lib)
  list(TRANSFORM arg_ARCHIVES APPEND .a)
  add_library(${name} INTERFACE IMPORTED)
  target_include_directories(${name} INTERFACE ${KS_MINGW_DEPS}/include)
  target_compile_definitions(${name} INTERFACE ${arg_DEFINES})
  target_link_libraries(${name} INTERFACE ${arg_ARCHIVES} ${arg_NEEDS})
endfunction()

add_library(ks::zlib INTERFACE IMPORTED)
target_link_libraries(ks::zlib INTERFACE /usr/x86_64-w64-mingw32/lib/libz.a)
ks_prefix_library(ks::json)
ks_prefix_library(ks::re2 ARCHIVES re2)
ks_prefix_library(ks::crypto ARCHIVES crypto NEEDS ws2_32 crypt32)
ks_prefix_library(ks::curl ARCHIVES curl ssl DEFINES CURL_STATICLIB NEEDS ks::crypto ks::zlib ws2_32 winmm bcrypt)
ks_prefix_library(ks::png ARCHIVES png16 NEEDS ks::zlib)
ks_prefix_library(ks::jpeg ARCHIVES turbojpeg)
ks_prefix_library(ks::webp ARCHIVES webp)
ks_prefix_library(ks::zip ARCHIVES zip DEFINES ZIP_STATIC NEEDS ks::zlib)

add_library(ks::system INTERFACE IMPORTED)
target_compile_definitions(ks::system INTERFACE UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00)
target_link_libraries(ks::system INTERFACE ole32 shell32 advapi32 user32 uuid)
# One symbol needs the second option: GCC 12's libstdc++ for mingw defines
# std::type_info::operator== out of line (tinfo.o) as well as inline under
# C++23, and every unit that compares types defines the inline one too; the
# two are the same code.
target_link_options(ks::system INTERFACE -static -Wl,--allow-multiple-definition)

file(GLOB KS_PLATFORM_BACKEND_SOURCES CONFIGURE_DEPENDS src/platform/windows/*.cpp)
include(cmake/layers.cmake)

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
  tests/unit/platform/opener_test.cpp tests/unit/platform/program_arguments_test.cpp
  tests/unit/process/windows_lookup_test.cpp tests/unit/util/utf8_test.cpp
  tests/unit/builder/packaging_names_test.cpp
  tests/support/scoped_env.cpp tests/support/temp_home.cpp)
target_include_directories(test_windows PRIVATE tests)
target_compile_definitions(test_windows PRIVATE
  KS_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KS_INVOKE_PATH="$<TARGET_FILE:ks-builder-invoke>")
target_link_libraries(test_windows PRIVATE ks_core ks::zip GTest::gtest_main)
add_dependencies(test_windows ks-test-child ks-builder-invoke)
add_test(NAME windows_backend COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-test $<TARGET_FILE:test_windows>)

# A first smoke run of the Windows executable: commands whose main path needs
# no service or tool, each answering under Wine. Every Wine run of the build
# shares one Wine prefix, so they run one at a time.
foreach(command IN ITEMS get_settings check_env)
  add_test(NAME windows_invoke_${command}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-test $<TARGET_FILE:ks-builder-invoke> ${command})
  set_tests_properties(windows_invoke_${command} PROPERTIES PASS_REGULAR_EXPRESSION "\\{\"answer\":")
endforeach()
set_tests_properties(windows_backend windows_invoke_get_settings windows_invoke_check_env
  PROPERTIES RESOURCE_LOCK wine-prefix)

# tests/windows/smoke.mjs: every command's main path through
# ks-builder-invoke.exe under Wine in a Wine prefix of its own, against the
# default build's local services (make test-windows builds them first).
add_test(NAME windows_smoke
  COMMAND node ${PROJECT_SOURCE_DIR}/tests/windows/smoke.mjs $<TARGET_FILE:ks-builder-invoke>)
