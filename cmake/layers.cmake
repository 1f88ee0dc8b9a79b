# The core's libraries, the same in the Linux and the Windows build. The
# including file supplies what differs per system: the platform back end's
# sources (KS_PLATFORM_BACKEND_SOURCES) and the third-party libraries as
# targets named ks::system (the system's own libraries the platform layer
# needs), ks::json, ks::re2, ks::curl, ks::crypto, ks::png, ks::jpeg,
# ks::webp, ks::zip and ks::brotli (the decoder).
#
# The core is everything but the process entry and the window toolkits, so that
# tests and developer tools link it without a window. It is built in layers,
# each a library that sees only its own headers and those it declares: a
# layer's include root holds links to its own folders only, so an include
# that points up, or into a feature area the library does not name, does not
# compile.
#   platform <- util <- command <- settings <- process <- feature areas <- app
#   <- host core (the window hosts' toolkit-free part, src/host/core)
#
# BELOW names what a library and the users of its headers see; USES names
# what only its own sources include (other feature areas, codecs).
function(ks_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FOLDERS;SOURCES;BELOW;USES")
  set(root ${PROJECT_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  set(sources ${arg_SOURCES})
  foreach(folder IN LISTS arg_FOLDERS)
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${folder})
      continue()
    endif()
    get_filename_component(name ${folder} NAME)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${name} SYMBOLIC)
    file(GLOB folder_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${folder_sources})
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${arg_BELOW} PRIVATE ${arg_USES})
  if(WIN32 AND NOT target STREQUAL "ks_platform")
    # Text becomes a path only through path_from_text (cmake/no_narrow_paths.h).
    target_compile_options(${target} PRIVATE -include ${PROJECT_SOURCE_DIR}/cmake/no_narrow_paths.h)
  endif()
endfunction()

ks_layer(ks_platform FOLDERS src/platform SOURCES ${KS_PLATFORM_BACKEND_SOURCES} BELOW ks::system)
target_compile_definitions(ks_platform PUBLIC KS_VERSION="${PROJECT_VERSION}")
if(NOT KS_RELEASE)
  # Test hooks, never in a distribution build: the account service's, chat
  # service's and download mirrors' addresses from the environment, plain
  # http to 127.0.0.1 (http::kLoopbackHttpForTests), the window's dialogs and
  # opener driven from files, and the start-up failure switch.
  target_compile_definitions(ks_platform PUBLIC KS_TEST_HOOKS)
endif()
# Of its libraries only JSON shows in the util headers (util/json.h).
ks_layer(ks_util FOLDERS src/util BELOW ks_platform ks::json USES ks::re2 ks::curl ks::crypto)
ks_layer(ks_command FOLDERS src/command BELOW ks_util)
ks_layer(ks_settings FOLDERS src/settings BELOW ks_command)
ks_layer(ks_process FOLDERS src/process BELOW ks_settings)

# The feature areas, one library each, with the areas each one calls.
ks_layer(ks_account FOLDERS src/account BELOW ks_process)
ks_layer(ks_project FOLDERS src/project BELOW ks_process)
ks_layer(ks_setup FOLDERS src/setup BELOW ks_process)
ks_layer(ks_icons FOLDERS src/icons BELOW ks_process USES ks::png ks::jpeg ks::webp)
ks_layer(ks_endpoints FOLDERS src/endpoints BELOW ks_process USES ks_project)
ks_layer(ks_ai FOLDERS src/ai BELOW ks_process USES ks_setup)
ks_layer(ks_signing FOLDERS src/signing BELOW ks_process USES ks_project ks_setup)
ks_layer(ks_remote FOLDERS src/remote BELOW ks_process USES ks_project ks_signing)
# The build records carry the endpoint rewriter's types.
ks_layer(ks_builder FOLDERS src/builder BELOW ks_process ks_endpoints
  USES ks_account ks_project ks_remote ks_signing ks::zip)
ks_layer(ks_app FOLDERS src/app config BELOW ks_process
  USES ks_account ks_ai ks_builder ks_endpoints ks_icons ks_project ks_remote ks_setup ks_signing)

# The window hosts' core, the same for the GTK and the WebView2 host: the
# bridge between page and commands, the page channel, the dialog requests,
# the embedded files. It holds the page-side bridge script as a string.
file(READ ${PROJECT_SOURCE_DIR}/src/host/core/bridge.js KS_BRIDGE_SCRIPT)
configure_file(${PROJECT_SOURCE_DIR}/src/host/core/bridge_script.cpp.in
  ${PROJECT_BINARY_DIR}/generated/bridge_script.cpp @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/host/core/bridge.js)
ks_layer(ks_host_core FOLDERS src/host/core SOURCES ${PROJECT_BINARY_DIR}/generated/bridge_script.cpp
  BELOW ks_app USES ks::brotli)

add_library(ks_core INTERFACE)
target_link_libraries(ks_core INTERFACE ks_app ks_host_core
  ks_account ks_ai ks_builder ks_endpoints ks_icons ks_project ks_remote ks_setup ks_signing)

add_executable(ks-builder-invoke src/invoke_main.cpp)
target_link_libraries(ks-builder-invoke PRIVATE ks_core)
