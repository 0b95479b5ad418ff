# The chevron that ends every closed drop-down, drawn by the style sheet from a
# file (the sheet cannot tint an icon): the round set's expand_more, filled in
# the muted text colour (ZV::muted, 0xFF45464D), and at 38 % of it for a
# disabled drop-down. They are laid out as icons/zv/chevron_down.svg and
# icons/zv/chevron_down_disabled.svg.
set(_chevron_from ${KORVANE_NODE_MODULES}/@material-design-icons/svg/round/expand_more.svg)
set(_chevron_dir ${KORVANE_ASSETS_DIR}/icons/zv)
set(_chevron_script ${CMAKE_BINARY_DIR}/chevron_assets.cmake)
file(WRITE ${_chevron_script} [=[
file(READ ${FROM} _svg)
foreach(_variant IN ITEMS "chevron_down|fill=\"#45464D\"" "chevron_down_disabled|fill=\"#45464D\" fill-opacity=\"0.38\"")
  string(REPLACE "|" ";" _variant "${_variant}")
  list(GET _variant 0 _name)
  list(GET _variant 1 _paint)
  string(REPLACE "<path " "<path ${_paint} " _tinted "${_svg}")
  file(WRITE ${TO}/${_name}.svg "${_tinted}")
endforeach()
]=])
set(_chevron_outputs ${_chevron_dir}/chevron_down.svg ${_chevron_dir}/chevron_down_disabled.svg)
add_custom_command(
  OUTPUT ${_chevron_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_chevron_dir}
  COMMAND ${CMAKE_COMMAND} -DFROM=${_chevron_from} -DTO=${_chevron_dir} -P ${_chevron_script}
  DEPENDS ${_chevron_from} ${KORVANE_ASSETS_DIR}/icons/.stamp ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Drawing the drop-down's chevron")
list(APPEND KORVANE_ASSET_OUTPUTS ${_chevron_outputs})
