# The application's identity as config/app_config.h states it, read for the
# build so that the configuration stays its one source: KS_PRODUCT_NAME,
# KS_VERSION_TEXT (the project's version, which the HTTP client sends in its
# User-Agent), KS_AUTHORS, KS_DESCRIPTION and KS_PACKAGE_NAME. Included before
# project(), which takes the version.
set(KS_APP_CONFIG_HEADER ${CMAKE_CURRENT_LIST_DIR}/../config/app_config.h)
file(STRINGS ${KS_APP_CONFIG_HEADER} config_lines ENCODING UTF-8
  REGEX "^inline constexpr std::string_view k(ProductName|Version|Authors|Description|PackageName) = ")
foreach(line IN LISTS config_lines)
  string(REGEX MATCH "k([A-Za-z]+) = \"([^\"]*)\"" _ "${line}")
  set(config_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()
if(NOT config_Version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "config/app_config.h states no version as MAJOR.MINOR.PATCH: '${config_Version}'")
endif()
set(KS_PRODUCT_NAME ${config_ProductName})
set(KS_VERSION_TEXT ${config_Version})
set(KS_AUTHORS ${config_Authors})
set(KS_DESCRIPTION ${config_Description})
set(KS_PACKAGE_NAME ${config_PackageName})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${KS_APP_CONFIG_HEADER})
