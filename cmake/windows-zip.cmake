# ks-builder-windows.zip, made by the distribution build (preset
# windows-release: build/windows-release/ks-builder-windows.zip): what a
# Windows user unpacks and starts, ks-builder.exe with its symbols stripped
# and Microsoft's WebView2Loader.dll beside it, as the SDK ships it. Nothing
# else: the WebView2 runtime comes with Windows or from Microsoft.
set(zip_folder ${CMAKE_BINARY_DIR}/ks-builder-windows)
set(zip_file ${CMAKE_BINARY_DIR}/ks-builder-windows.zip)
add_custom_command(OUTPUT ${zip_file}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${zip_folder} ${zip_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${zip_folder}
  COMMAND ${CMAKE_STRIP} --strip-all -o ${zip_folder}/ks-builder.exe $<TARGET_FILE:ks-builder>
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:ks-builder>/WebView2Loader.dll ${zip_folder}/
  COMMAND ${CMAKE_COMMAND} -E chdir ${zip_folder}
    ${CMAKE_COMMAND} -E tar cf ${zip_file} --format=zip ks-builder.exe WebView2Loader.dll
  DEPENDS ks-builder
  COMMENT "Packing ks-builder-windows.zip"
  VERBATIM)
add_custom_target(ks-builder-windows-zip ALL DEPENDS ${zip_file})
