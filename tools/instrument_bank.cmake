# The instrument bank "sndlab\vstrkane.snd": made by make_instrument_bank from the
# committed patch table data/instruments.txt.
add_executable(make_instrument_bank make_instrument_bank.cpp)
add_custom_command(
  OUTPUT ${VOSTRAKANE_GAME_DIR}/sndlab/vstrkane.snd
  COMMAND make_instrument_bank ${PROJECT_SOURCE_DIR}/data/instruments.txt ${VOSTRAKANE_GAME_DIR}/sndlab/vstrkane.snd
  DEPENDS make_instrument_bank ${PROJECT_SOURCE_DIR}/data/instruments.txt
  COMMENT "Instrument bank")
add_custom_target(vk_instrument_bank DEPENDS ${VOSTRAKANE_GAME_DIR}/sndlab/vstrkane.snd)
add_dependencies(vk_game_data vk_instrument_bank)
