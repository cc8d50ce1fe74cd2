# The six digitized effects of sndlab, made by make_effects from data/effects.txt.
add_executable(make_effects make_effects.cpp)
set(EFFECT_FILES menu1.wav menu2.wav hit.wav sink.wav miss.wav error.wav)
list(TRANSFORM EFFECT_FILES PREPEND ${VOSTRAKANE_GAME_DIR}/sndlab/ OUTPUT_VARIABLE EFFECT_OUTPUTS)
add_custom_command(
  OUTPUT ${EFFECT_OUTPUTS}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VOSTRAKANE_GAME_DIR}/sndlab
  COMMAND make_effects ${PROJECT_SOURCE_DIR}/data/effects.txt ${VOSTRAKANE_GAME_DIR}/sndlab
  DEPENDS make_effects ${PROJECT_SOURCE_DIR}/data/effects.txt
  COMMENT "Digitized effects")
add_custom_target(vk_effects DEPENDS ${EFFECT_OUTPUTS})
add_dependencies(vk_game_data vk_effects)
