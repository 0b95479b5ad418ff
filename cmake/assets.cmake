# Assets fetched by scripts/install-deps into node_modules are laid out below the
# build's data/assets folder, next to the app library, under the names the panel
# reads at run time. Nothing fetched is ever committed.
set(KORVANE_DATA_DIR ${CMAKE_BINARY_DIR}/data)
set(KORVANE_ASSETS_DIR ${KORVANE_DATA_DIR}/assets)
set(KORVANE_NODE_MODULES ${CMAKE_SOURCE_DIR}/node_modules)

if(NOT EXISTS ${KORVANE_NODE_MODULES}/@expo-google-fonts/ibm-plex-sans-arabic)
  message(FATAL_ERROR "npm assets are missing: run scripts/install-deps first")
endif()

set(_plex ${KORVANE_NODE_MODULES}/@expo-google-fonts/ibm-plex-sans-arabic)
set(KORVANE_ASSET_OUTPUTS
  ${KORVANE_ASSETS_DIR}/fonts/IBMPlexSansArabic-Regular.ttf
  ${KORVANE_ASSETS_DIR}/fonts/IBMPlexSansArabic-Bold.ttf
  ${KORVANE_ASSETS_DIR}/icons/.stamp)
add_custom_command(
  OUTPUT ${KORVANE_ASSET_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVANE_ASSETS_DIR}/fonts ${KORVANE_ASSETS_DIR}/icons
  COMMAND ${CMAKE_COMMAND} -E copy ${_plex}/400Regular/IBMPlexSansArabic_400Regular.ttf
          ${KORVANE_ASSETS_DIR}/fonts/IBMPlexSansArabic-Regular.ttf
  COMMAND ${CMAKE_COMMAND} -E copy ${_plex}/700Bold/IBMPlexSansArabic_700Bold.ttf
          ${KORVANE_ASSETS_DIR}/fonts/IBMPlexSansArabic-Bold.ttf
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${KORVANE_NODE_MODULES}/@material-design-icons/svg/round
          ${KORVANE_ASSETS_DIR}/icons
  COMMAND ${CMAKE_COMMAND} -E touch ${KORVANE_ASSETS_DIR}/icons/.stamp
  DEPENDS ${CMAKE_SOURCE_DIR}/package-lock.json
  COMMENT "Laying out fonts and icons")

# Further asset groups (the reading page's scripts) add their outputs to this list
# before app/ is configured, in cmake/*.assets.cmake files.
file(GLOB _asset_parts ${CMAKE_SOURCE_DIR}/cmake/*.assets.cmake)
foreach(_part IN LISTS _asset_parts)
  include(${_part})
endforeach()

add_custom_target(korvane_assets ALL DEPENDS ${KORVANE_ASSET_OUTPUTS})
