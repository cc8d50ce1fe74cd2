# The loudness of the game's sound from headless recordings: the vk_mix_measure library
# (for the tool and the mix test) and measure_mix, which scripts/measure_mix.sh runs. A
# developer's tool, built with the tests (its packages are the tests' own).
if(VOSTRAKANE_TESTS)
  pkg_check_modules(EBUR128 REQUIRED IMPORTED_TARGET libebur128)
  pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
  add_library(vk_mix_measure STATIC mix_measure.cpp)
  target_include_directories(vk_mix_measure PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(vk_mix_measure PUBLIC PkgConfig::EBUR128 PkgConfig::SNDFILE)
  add_executable(measure_mix measure_mix.cpp)
  target_link_libraries(measure_mix PRIVATE vk_mix_measure PkgConfig::SMF)
endif()
