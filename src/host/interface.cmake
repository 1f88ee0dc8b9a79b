# The built interface (ui/, built with npm into ui/dist) and its embedding:
# every file of ui/dist turned into one generated source holding the asset
# table (interface_assets(), core/embedded_tables.h), Brotli-compressed by
# ks-asset-table-gen. Included by each window host's CMakeLists; sets
# KS_INTERFACE_TABLE (the generated source) and KS_ASSET_TABLE_GEN (the
# generator, a program of the machine that builds).
set(KS_UI_DIR ${PROJECT_SOURCE_DIR}/ui)
set(KS_UI_DIST_DIR ${KS_UI_DIR}/dist)

if(CMAKE_CROSSCOMPILING)
  # The generator runs here while the build: the build machine's compiler and
  # Brotli encoder, not the target's.
  find_program(KS_BUILD_MACHINE_CXX NAMES g++ c++ REQUIRED)
  set(KS_ASSET_TABLE_GEN ${CMAKE_CURRENT_BINARY_DIR}/build-machine/ks-asset-table-gen)
  add_custom_command(OUTPUT ${KS_ASSET_TABLE_GEN}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/build-machine
    COMMAND ${KS_BUILD_MACHINE_CXX} -std=c++20 -O2 -o ${KS_ASSET_TABLE_GEN}
      ${CMAKE_CURRENT_LIST_DIR}/asset_table_gen.cpp -lbrotlienc
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/asset_table_gen.cpp
    COMMENT "Building the asset table generator for this machine"
    VERBATIM)
else()
  add_executable(ks-asset-table-gen ${CMAKE_CURRENT_LIST_DIR}/asset_table_gen.cpp)
  target_link_libraries(ks-asset-table-gen PRIVATE PkgConfig::BROTLIENC)
  set(KS_ASSET_TABLE_GEN $<TARGET_FILE:ks-asset-table-gen>)
endif()

set(ui_stamp ${CMAKE_CURRENT_BINARY_DIR}/ui-build.stamp)
if(KS_BUILD_UI AND EXISTS ${KS_UI_DIR}/package.json)
  file(GLOB_RECURSE ui_sources CONFIGURE_DEPENDS
    ${KS_UI_DIR}/src/* ${KS_UI_DIR}/public/* ${KS_UI_DIR}/index.html
    ${KS_UI_DIR}/package.json ${KS_UI_DIR}/package-lock.json ${KS_UI_DIR}/*.config.* ${KS_UI_DIR}/tsconfig*.json)
  add_custom_command(OUTPUT ${ui_stamp}
    COMMAND npm run build --silent
    COMMAND ${CMAKE_COMMAND} -E touch ${ui_stamp}
    WORKING_DIRECTORY ${KS_UI_DIR}
    DEPENDS ${ui_sources}
    COMMENT "Building the interface (npm run build)"
    VERBATIM)
else()
  # No interface build here: embed whatever the dist folder holds (maybe nothing).
  file(GLOB_RECURSE ui_dist_files CONFIGURE_DEPENDS ${KS_UI_DIST_DIR}/*)
  add_custom_command(OUTPUT ${ui_stamp}
    COMMAND ${CMAKE_COMMAND} -E touch ${ui_stamp}
    DEPENDS ${ui_dist_files}
    VERBATIM)
endif()

set(KS_INTERFACE_TABLE ${CMAKE_CURRENT_BINARY_DIR}/interface_assets.cpp)
add_custom_command(OUTPUT ${KS_INTERFACE_TABLE}
  COMMAND ${KS_ASSET_TABLE_GEN} ${KS_UI_DIST_DIR} ${KS_INTERFACE_TABLE} interface_assets
  DEPENDS ${KS_ASSET_TABLE_GEN} ${ui_stamp}
  COMMENT "Embedding the interface files"
  VERBATIM)
