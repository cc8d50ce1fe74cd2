# The help text "vostra.hlp": committed as plain text with CR LF line ends, copied into
# the game directory.
add_custom_command(
  OUTPUT ${VOSTRAKANE_GAME_DIR}/vostra.hlp
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/data/vostra.hlp ${VOSTRAKANE_GAME_DIR}/vostra.hlp
  DEPENDS ${PROJECT_SOURCE_DIR}/data/vostra.hlp
  COMMENT "Help text")
add_custom_target(vk_help_file DEPENDS ${VOSTRAKANE_GAME_DIR}/vostra.hlp)
add_dependencies(vk_game_data vk_help_file)
