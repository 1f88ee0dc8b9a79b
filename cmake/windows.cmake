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
# CMake keeps zlib once, after libzip but before libcurl, whose
# content_encoding needs inflateEnd: it also ends every link line.
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " /usr/x86_64-w64-mingw32/lib/libz.a")
ks_prefix_library(ks::json)
ks_prefix_library(ks::re2 ARCHIVES re2)
ks_prefix_library(ks::crypto ARCHIVES crypto NEEDS ws2_32 crypt32)
ks_prefix_library(ks::ssl ARCHIVES ssl NEEDS ks::crypto)
ks_prefix_library(ks::curl ARCHIVES curl DEFINES CURL_STATICLIB NEEDS ks::ssl ks::zlib ws2_32 winmm bcrypt)
ks_prefix_library(ks::png ARCHIVES png16 NEEDS ks::zlib)
ks_prefix_library(ks::jpeg ARCHIVES turbojpeg)
ks_prefix_library(ks::webp ARCHIVES webp)
ks_prefix_library(ks::zip ARCHIVES zip DEFINES ZIP_STATIC NEEDS ks::zlib)
ks_prefix_library(ks::brotli ARCHIVES brotlidec-static brotlicommon-static)

add_library(ks::system INTERFACE IMPORTED)
target_compile_definitions(ks::system INTERFACE UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00)
target_link_libraries(ks::system INTERFACE ole32 shell32 advapi32 user32 uuid)
# One symbol needs the second option: GCC 12's libstdc++ for mingw defines
# std::type_info::operator== out of line (tinfo.o) as well as inline under
# C++23, and every unit that compares types defines the inline one too; the
# two are the same code.
target_link_options(ks::system INTERFACE -static -Wl,--allow-multiple-definition)
# The hook build links its test programs, each holding the whole core, with
# LLVM's lld, which takes seconds where GNU ld takes a minute or more. GCC 12's
# mingw driver has GNU ld's path built in and ignores -fuse-ld=lld, but it
# looks for collect2 in the -B folder first: ours hands the arguments to
# ld.lld. The distribution build keeps GNU ld.
find_program(KS_LLD ld.lld)
if(NOT KS_RELEASE AND KS_LLD)
  add_link_options(-B${PROJECT_SOURCE_DIR}/cmake/mingw-lld/)
endif()
include(cmake/webview2.cmake)

file(GLOB KS_PLATFORM_BACKEND_SOURCES CONFIGURE_DEPENDS src/platform/windows/*.cpp)
include(cmake/layers.cmake)

# The programs' application manifest (long paths, DPI awareness, common
# controls 6), compiled in by windres as resource 1 of type
# RT_MANIFEST. ks_windows_manifest(TARGET) gives an executable it.
enable_language(RC)
set(KS_WINDOWS_MANIFEST ${PROJECT_SOURCE_DIR}/config/windows/ks-builder.manifest)
set(KS_WINDOWS_MANIFEST_RC ${PROJECT_BINARY_DIR}/ks-builder-manifest.rc)
file(CONFIGURE OUTPUT ${KS_WINDOWS_MANIFEST_RC} CONTENT "1 24 \"${KS_WINDOWS_MANIFEST}\"\n")
set_source_files_properties(${KS_WINDOWS_MANIFEST_RC} PROPERTIES OBJECT_DEPENDS ${KS_WINDOWS_MANIFEST})
function(ks_windows_manifest target)
  target_sources(${target} PRIVATE ${KS_WINDOWS_MANIFEST_RC})
endfunction()
ks_windows_manifest(ks-builder-invoke)

# The desktop program: the WebView2 window host (build/windows/ks-builder.exe).
add_subdirectory(src/host/webview2)

enable_testing()
if(KS_RELEASE)
  # The distribution build (preset windows-release) makes the programs and
  # the zip a Windows user unpacks, and tests the zip; the suites and their
  # helper programs need the test hooks, so only the hook build has them.
  include(cmake/windows-zip.cmake)
  add_subdirectory(tests/windows)
  return()
endif()

# GoogleTest from Debian's source package (libgtest-dev ships it).
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

add_executable(ks-test-child tests/tools/test_child_main.cpp)
target_link_libraries(ks-test-child PRIVATE shell32)
target_link_options(ks-test-child PRIVATE -static)
ks_windows_manifest(ks-test-child)
# The recorder for tools that Windows starts only as NAME.exe; Linux's
# tests link the shell recorder (tests/fake-tools/recorder) instead.
add_executable(ks-test-recorder tests/tools/recorder_main.cpp)
target_link_libraries(ks-test-recorder PRIVATE shell32)
target_link_options(ks-test-recorder PRIVATE -static)
ks_windows_manifest(ks-test-recorder)
add_executable(ks-test-flutter tests/tools/fake_flutter_main.cpp)
target_link_libraries(ks-test-flutter PRIVATE shell32)
target_link_options(ks-test-flutter PRIVATE -static)
ks_windows_manifest(ks-test-flutter)

# The local test servers' HTTP library, whole (scripts/fetch-windows-test-headers).
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-windows-test-headers --print-prefix
  OUTPUT_VARIABLE test_headers OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS ${test_headers}/include/httplib.h)
  message(FATAL_ERROR "The Windows test headers are not fetched: run scripts/fetch-windows-test-headers")
endif()
add_library(ks::httplib INTERFACE IMPORTED)
target_include_directories(ks::httplib INTERFACE ${test_headers}/include)
target_compile_definitions(ks::httplib INTERFACE CPPHTTPLIB_OPENSSL_SUPPORT)
target_link_libraries(ks::httplib INTERFACE ks::ssl ws2_32 crypt32)

# The unit suites, one program per folder under tests/unit as on Linux, less
# the test files that need what Wine does not have. Each entry says why.
set(KS_LINUX_ONLY_TESTS
  # The fallback runs `hostname`, which on Windows is always the system's own
  # hostname.exe (a bare name starts NAME.exe only, and the system folder is
  # always searched); and a Windows variable cannot hold bytes that are not UTF-8.
  account/computer_name_test.cpp
  # The walk through the failures a user meets makes keytool fail on Linux's
  # /sys, which takes no new file; Wine has neither.
  app/user_messages_test.cpp
  # The build record's certificate fingerprints: keystores made and read back
  # by the JDK's keytool, which Wine does not have.
  builder/build_record_signing_test.cpp
  # The iOS target's build on the remote Mac, Debian's sshd reached with ssh.
  builder/ipa_build_test.cpp
  # A file size limit (setrlimit) stops the copy part-way: Windows has none.
  builder/collect_test.cpp
  # The archives are read back with Info-ZIP's unzip and zipinfo.
  builder/packaging_test.cpp
  # Debian's Pillow and ImageMagick, run as programs to write test pictures
  # and read the icons back.
  icons/icon_reference_tools_test.cpp
  # Linux's private temporary folder: its owner and mode bits under TMPDIR.
  platform/temp_folder_test.cpp
  # The runner with sh and its tools (Wine has none): shell command lines,
  # signals, setsid daemons, yes/head volume.
  process/process_runner_shell_test.cpp
  # Linux's program search (':' separators, executable bits, links, names
  # without ".exe"); Windows' own is in process/windows_lookup_test.cpp.
  process/tool_command_test.cpp
  # Compiles what a save writes with this machine's g++ and windres.
  project/windows_compile_test.cpp
  # The remote Mac is Debian's sshd (support/mac_server.h), reached with ssh,
  # and the keys are made with ssh-keygen.
  remote/remote_build_test.cpp
  remote/remote_check_test.cpp
  remote/ssh_key_test.cpp
  # Lists the archive through sh with bsdtar and makes its keys with openssl.
  remote/upload_selection_test.cpp
  # Android Studio's folders and vswhere.exe are under the fixed
  # "C:\Program Files" and "C:\Program Files (x86)" on Windows, which the
  # test home does not redirect.
  setup/android_studio_keytool_test.cpp
  setup/env_report_visual_studio_test.cpp
  # A file size limit (RLIMIT_FSIZE) stands in for a full disk.
  setup/download_disk_full_test.cpp
  # The archives are made and unpacked with tar and zip, which Wine lacks;
  # the installs that unpack also store the user's variables in
  # HKCU\Environment (see set_user_env_test.cpp), and winget's absence opens
  # the store through the system's own cmd, which a test cannot replace.
  setup/extract_archive_test.cpp
  setup/installers_end_to_end_test.cpp
  # Replaces cmd by a recorder, as the store is opened through it.
  setup/setup_runner_manual_step_test.cpp
  # The user's environment is HKCU\Environment on Windows, which the test home
  # does not redirect: the tests would change the Wine prefix's own.
  setup/set_user_env_test.cpp
  # Real keystores made and read by the JDK's keytool, key.properties read
  # back by java, through the shell: Wine has no JDK and no sh.
  signing/keystore_generation_test.cpp
  signing/keystore_info_kept_answers_test.cpp
  signing/keystore_info_test.cpp
  signing/project_signing_test.cpp
  # FIFOs, file owners and POSIX permission bits, which Windows does not have.
  util/files_posix_test.cpp
  # The POSIX shells (sh, dash, bash) that quoted lines are written for.
  util/shell_quote_shells_test.cpp
)
set(KS_LINUX_ONLY_TEST_SUPPORT
  # An OpenSSH server stands in for the Mac.
  mac_server.cpp
)
file(GLOB test_support_sources CONFIGURE_DEPENDS tests/support/*.cpp)
foreach(file IN LISTS KS_LINUX_ONLY_TEST_SUPPORT)
  list(REMOVE_ITEM test_support_sources ${PROJECT_SOURCE_DIR}/tests/support/${file})
endforeach()
add_library(ks_test_support STATIC ${test_support_sources})
target_include_directories(ks_test_support PUBLIC tests)
target_compile_definitions(ks_test_support PUBLIC
  KS_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KS_BINARY_DIR="${PROJECT_BINARY_DIR}"
  KS_INVOKE_PATH="$<TARGET_FILE:ks-builder-invoke>")
target_link_libraries(ks_test_support PUBLIC ks_core ks::httplib ks::crypto ks::zip GTest::gtest GTest::gmock)

# Every Wine run of the suites shares one Wine prefix, made fresh by the
# first test and ended by the last; the suites run side by side in it.
add_test(NAME windows_prefix COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-test --prepare)
add_test(NAME windows_prefix_end COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-test --end)
set_tests_properties(windows_prefix PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(windows_prefix_end PROPERTIES FIXTURES_CLEANUP wine)

file(GLOB test_areas LIST_DIRECTORIES true CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/unit/*)
foreach(area_dir IN LISTS test_areas)
  get_filename_component(area ${area_dir} NAME)
  file(GLOB area_sources CONFIGURE_DEPENDS ${area_dir}/*.cpp)
  foreach(file IN LISTS KS_LINUX_ONLY_TESTS)
    list(REMOVE_ITEM area_sources ${PROJECT_SOURCE_DIR}/tests/unit/${file})
  endforeach()
  if(NOT area_sources)
    continue()
  endif()
  add_executable(test_${area} ${area_sources})
  target_link_libraries(test_${area} PRIVATE ks_test_support GTest::gtest_main)
  ks_windows_manifest(test_${area})
  add_dependencies(test_${area} ks-builder-invoke ks-test-child ks-test-flutter ks-test-recorder)
  add_test(NAME windows_${area} COMMAND ${PROJECT_SOURCE_DIR}/scripts/wine-test $<TARGET_FILE:test_${area}>)
  # A whole area runs as one program under Wine; the AI area's generated
  # corpus alone starts cmd thousands of times, so a slow machine needs room.
  set_tests_properties(windows_${area} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 1500)
endforeach()

# The runner's reading of tool output once more on a Chinese system (code
# page 936), which a Wine process takes from its locale variables.
add_test(NAME windows_process_code_page_936
  COMMAND env LC_ALL=zh_CN.UTF-8 ${PROJECT_SOURCE_DIR}/scripts/wine-test $<TARGET_FILE:test_process>
          --gtest_filter=*ConsolesCodePage*)
set_tests_properties(windows_process_code_page_936 PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 600)

# tests/windows/smoke.mjs: every command's main path through
# ks-builder-invoke.exe under Wine in a Wine prefix of its own, against the
# default build's local services (make test-windows builds them first).
add_test(NAME windows_smoke
  COMMAND node ${PROJECT_SOURCE_DIR}/tests/windows/smoke.mjs $<TARGET_FILE:ks-builder-invoke>)

# The window host's tests under Wine against a stand-in of the WebView2 loader.
add_subdirectory(tests/windows)
