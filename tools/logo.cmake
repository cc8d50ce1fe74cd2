# The logo picture "logo4.gif": drawn by make_logo and encoded with giflib as GIF87a.

add_executable(make_logo make_logo.cpp)
target_link_libraries(make_logo PRIVATE GIF::GIF Freetype::Freetype)
set(LOGO_FONT /usr/share/fonts/opentype/allerta/allerta_stencil.otf)
add_custom_command(
  OUTPUT ${VOSTRAKANE_GAME_DIR}/logo4.gif
  COMMAND make_logo ${VOSTRAKANE_GAME_DIR}/logo4.gif ${LOGO_FONT}
  DEPENDS make_logo ${LOGO_FONT}
  COMMENT "Logo picture")
add_custom_target(vk_logo DEPENDS ${VOSTRAKANE_GAME_DIR}/logo4.gif)
add_dependencies(vk_game_data vk_logo)
