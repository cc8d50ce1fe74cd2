# The six songs "sndlab\*.mid": made by make_song (with libsmf) from the committed scores
# in data/songs. The score language is read by vk_score, which the tools' tests use too.
pkg_check_modules(SMF REQUIRED IMPORTED_TARGET smf)
add_library(vk_score STATIC score.cpp)
target_include_directories(vk_score PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
add_executable(make_song make_song.cpp)
target_link_libraries(make_song PRIVATE vk_score PkgConfig::SMF)
set(VOSTRAKANE_SONGS passport rock2 shuffle canyon hero win)
set(song_outputs)
foreach(song ${VOSTRAKANE_SONGS})
  set(score ${PROJECT_SOURCE_DIR}/data/songs/${song}.score)
  set(midi ${VOSTRAKANE_GAME_DIR}/sndlab/${song}.mid)
  add_custom_command(
    OUTPUT ${midi}
    COMMAND make_song ${score} ${midi}
    DEPENDS make_song ${score}
    COMMENT "Song ${song}.mid")
  list(APPEND song_outputs ${midi})
endforeach()
add_custom_target(vk_songs DEPENDS ${song_outputs})
add_dependencies(vk_game_data vk_songs)
