# A few icons of the outlined and filled styles, beside the round set, for the
# pages that draw those styles (the analytics hub's cards). They are laid out as
# icons/outlined/<name>.svg and icons/filled/<name>.svg, so icons::icon reads them
# as "outlined/<name>" and "filled/<name>".
set(_icon_styles
  "outlined|insights"
  "outlined|receipt_long"
  "outlined|groups"
  "outlined|route"
  "outlined|local_offer"
  "outlined|sell"
  "outlined|summarize"
  "outlined|inventory_2"
  "outlined|move_to_inbox"
  "outlined|local_shipping"
  "outlined|receipt"
  "filled|straighten"
  "filled|swap_vert")

foreach(_entry IN LISTS _icon_styles)
  string(REPLACE "|" ";" _pair "${_entry}")
  list(GET _pair 0 _style)
  list(GET _pair 1 _name)
  set(_from ${KORVANE_NODE_MODULES}/@material-design-icons/svg/${_style}/${_name}.svg)
  set(_to ${KORVANE_ASSETS_DIR}/icons/${_style}/${_name}.svg)
  add_custom_command(
    OUTPUT ${_to}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KORVANE_ASSETS_DIR}/icons/${_style}
    COMMAND ${CMAKE_COMMAND} -E copy ${_from} ${_to}
    DEPENDS ${_from} ${KORVANE_ASSETS_DIR}/icons/.stamp
    COMMENT "Laying out the ${_style} icon ${_name}")
  list(APPEND KORVANE_ASSET_OUTPUTS ${_to})
endforeach()
