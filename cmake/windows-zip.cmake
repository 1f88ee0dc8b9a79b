# ks-builder-windows.zip, made by the distribution build (preset
# windows-release: build/windows-release/ks-builder-windows.zip): what a
# Windows user unpacks and starts. Everything is in one folder, ks-builder/,
# so that unpacking it where other DLLs lie (Downloads) does not put the
# program beside them: ks-builder.exe with its symbols stripped, Microsoft's
# WebView2Loader.dll as the SDK ships it, and licenses/ with the notices of
# every library linked into the program: those scripts/build-windows-deps
# kept in its prefix, the WebView2 loader's from its package and Vue's, which
# the embedded interface holds. The WebView2 runtime comes with Windows or
# from Microsoft.
set(zip_root ${CMAKE_BINARY_DIR}/ks-builder-windows)
set(zip_folder ${zip_root}/ks-builder)
set(zip_file ${CMAKE_BINARY_DIR}/ks-builder-windows.zip)
add_custom_command(OUTPUT ${zip_file}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_root} ${zip_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_folder}/licenses/webview2-loader ${zip_folder}/licenses/vue
  COMMAND ${CMAKE_STRIP} --strip-all -o ${zip_folder}/ks-builder.exe $<TARGET_FILE:ks-builder>
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:ks-builder>/WebView2Loader.dll ${zip_folder}/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${KS_MINGW_DEPS}/licenses ${zip_folder}/licenses
  COMMAND ${CMAKE_COMMAND} -E copy ${KS_WEBVIEW2_LICENSE} ${zip_folder}/licenses/webview2-loader/
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/ui/node_modules/vue/LICENSE ${zip_folder}/licenses/vue/
  COMMAND ${CMAKE_COMMAND} -E chdir ${zip_root} ${CMAKE_COMMAND} -E tar cf ${zip_file} --format=zip ks-builder
  DEPENDS ks-builder ${KS_MINGW_DEPS}/.built
  COMMENT "Packing ks-builder-windows.zip"
  VERBATIM)
add_custom_target(ks-builder-windows-zip ALL DEPENDS ${zip_file})
