# The two stencil font files "stencil.qbf" and "stencil2.qbf", rendered from the Allerta
# Stencil typeface by make_stencil_font. The solid Allerta face of the same package shows
# the tool where the stencil cuts lie.
#
# The first font (titles, menus, banners): two bands (32 pixels) a column, its ink in rows
# 0..28 so that it fits the 30-pixel menu lines, about 18 pixels a character on the
# banners, and a blank wide enough to hold one ">" of the menu cursor.
# The second font (credit lines, "EXIT"): one band (16 pixels) a column, the capitals in
# rows 3..12 so that "EXIT", drawn 2 pixels above its box, lies inside it.
set(STENCIL_TYPEFACE /usr/share/fonts/opentype/allerta/allerta_stencil.otf)
set(STENCIL_SOLID_TYPEFACE /usr/share/fonts/opentype/allerta/allerta_medium.otf)

add_executable(make_stencil_font make_stencil_font.cpp)
target_link_libraries(make_stencil_font PRIVATE Freetype::Freetype)

add_custom_command(
  OUTPUT ${VOSTRAKANE_GAME_DIR}/stencil.qbf
  COMMAND make_stencil_font ${STENCIL_TYPEFACE} ${VOSTRAKANE_GAME_DIR}/stencil.qbf
          --solid ${STENCIL_SOLID_TYPEFACE}
          --bands 2 --size 27 --baseline 22 --widen 125 --space 21 --gap 4 --cut 2
  DEPENDS make_stencil_font ${STENCIL_TYPEFACE} ${STENCIL_SOLID_TYPEFACE}
  COMMENT "Stencil font stencil.qbf")
add_custom_command(
  OUTPUT ${VOSTRAKANE_GAME_DIR}/stencil2.qbf
  COMMAND make_stencil_font ${STENCIL_TYPEFACE} ${VOSTRAKANE_GAME_DIR}/stencil2.qbf
          --solid ${STENCIL_SOLID_TYPEFACE}
          --bands 1 --size 13 --baseline 13 --widen 115 --space 8 --gap 2 --threshold 100
  DEPENDS make_stencil_font ${STENCIL_TYPEFACE} ${STENCIL_SOLID_TYPEFACE}
  COMMENT "Stencil font stencil2.qbf")
add_custom_target(vk_stencil_fonts DEPENDS ${VOSTRAKANE_GAME_DIR}/stencil.qbf ${VOSTRAKANE_GAME_DIR}/stencil2.qbf)
add_dependencies(vk_game_data vk_stencil_fonts)
