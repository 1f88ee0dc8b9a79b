# Microsoft's WebView2 SDK for the Windows window host, from the package that
# scripts/fetch-webview2-sdk restored and checked: its header and its x64
# loader DLL, nothing else (the static loader library is MSVC's).
#   KS_WEBVIEW2_INCLUDE_DIR  the folder holding WebView2.h
#   KS_WEBVIEW2_LOADER_DLL   the redistributable x64 WebView2Loader.dll
#   KS_WEBVIEW2_LICENSE      the package's licence, which the loader ships under
#   ks::webview2             the header's include folders, as system headers
execute_process(COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-webview2-sdk --print-prefix
  OUTPUT_VARIABLE webview2_sdk OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS ${webview2_sdk}/.verified)
  message(FATAL_ERROR "The WebView2 SDK is not restored: run scripts/fetch-webview2-sdk")
endif()
set(KS_WEBVIEW2_INCLUDE_DIR ${webview2_sdk}/build/native/include)
set(KS_WEBVIEW2_LOADER_DLL ${webview2_sdk}/build/native/x64/WebView2Loader.dll)
set(KS_WEBVIEW2_LICENSE ${webview2_sdk}/LICENSE.txt)

add_library(ks::webview2 INTERFACE IMPORTED)
# The header's "EventToken.h" is mingw-w64's <eventtoken.h> (cmake/webview2-include).
target_include_directories(ks::webview2 SYSTEM INTERFACE
  ${KS_WEBVIEW2_INCLUDE_DIR} ${PROJECT_SOURCE_DIR}/cmake/webview2-include)
target_link_libraries(ks::webview2 INTERFACE ks::system)
