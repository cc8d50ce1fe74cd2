# The logo picture "logo4.gif": drawn by make_logo and encoded with giflib as GIF87a.
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_library(GIF_LIBRARY gif REQUIRED)

add_executable(make_logo make_logo.cpp)
target_include_directories(make_logo PRIVATE ${GIF_INCLUDE_DIR})
target_link_libraries(make_logo PRIVATE ${GIF_LIBRARY} Freetype::Freetype)
set(LOGO_FONT /usr/share/fonts/opentype/allerta/allerta_stencil.otf)
add_custom_command(
  OUTPUT ${VOSTRAKANE_GAME_DIR}/logo4.gif
  COMMAND make_logo ${VOSTRAKANE_GAME_DIR}/logo4.gif ${LOGO_FONT}
  DEPENDS make_logo ${LOGO_FONT}
  COMMENT "Logo picture")
add_custom_target(vk_logo DEPENDS ${VOSTRAKANE_GAME_DIR}/logo4.gif)
add_dependencies(vk_game_data vk_logo)
