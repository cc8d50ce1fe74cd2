# The screenshots of the AppStream metadata: the game as a player sees it in the window
# (4:3, 1280x960, sharp), made by the headless runner from screenshots.vks, whose snaps
# bear the names below. Each becomes screenshots/NAME.png in the build folder, installed
# under share/vostrakane/screenshots/ and named in the metadata at the address where the
# project publishes it, the same file name under VOSTRAKANE_SCREENSHOT_URL.
#
# Not part of vk_game_data: the runner itself is built after the game's data.

# One entry a screenshot, NAME|CAPTION, the first the default one.
set(VOSTRAKANE_SCREENSHOTS
    "title|The title screen with its main menu"
    "placing|A player hides the fleet on the lower grid"
    "firing|A firing turn: misses in white on the target grid, hits in red on the player's own fleet")
set(VOSTRAKANE_SCREENSHOT_DIR ${CMAKE_BINARY_DIR}/screenshots)
set(VOSTRAKANE_SCREENSHOT_DIR ${VOSTRAKANE_SCREENSHOT_DIR} PARENT_SCOPE)
string(REPLACE "https://github.com/" "https://raw.githubusercontent.com/" screenshot_repository "${VOSTRAKANE_HOMEPAGE}")
set(VOSTRAKANE_SCREENSHOT_URL "${screenshot_repository}/main/screenshots" CACHE STRING
    "Where the project publishes the screenshots the metadata names")

set(screenshot_files)
set(screenshot_copies)
set(xml "  <screenshots>\n")
set(kind " type=\"default\"")
foreach(entry ${VOSTRAKANE_SCREENSHOTS})
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 name)
  list(GET parts 1 caption)
  list(APPEND screenshot_files ${VOSTRAKANE_SCREENSHOT_DIR}/${name}.png)
  list(APPEND screenshot_copies COMMAND ${CMAKE_COMMAND} -E copy ${VOSTRAKANE_SCREENSHOT_DIR}/run/${name}-seen.png
       ${VOSTRAKANE_SCREENSHOT_DIR}/${name}.png)
  string(APPEND xml "    <screenshot${kind}>\n"
                    "      <caption>${caption}</caption>\n"
                    "      <image type=\"source\" width=\"1280\" height=\"960\">${VOSTRAKANE_SCREENSHOT_URL}/${name}.png</image>\n"
                    "    </screenshot>\n")
  set(kind "")
endforeach()
string(APPEND xml "  </screenshots>")
set(VOSTRAKANE_SCREENSHOT_FILES ${screenshot_files} PARENT_SCOPE)
set(VOSTRAKANE_SCREENSHOTS_XML "${xml}" PARENT_SCOPE)

add_custom_command(
  OUTPUT ${screenshot_files}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VOSTRAKANE_SCREENSHOT_DIR}/run
  COMMAND vostrakane-headless --data ${VOSTRAKANE_GAME_DIR} --script ${CMAKE_CURRENT_SOURCE_DIR}/screenshots.vks
          --out ${VOSTRAKANE_SCREENSHOT_DIR}/run --seen
  ${screenshot_copies}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${VOSTRAKANE_SCREENSHOT_DIR}/run
  # The pictures are the program's (in the runner) drawn with the stencil fonts.
  DEPENDS vostrakane-headless vk_game_data ${CMAKE_CURRENT_SOURCE_DIR}/screenshots.vks
          ${VOSTRAKANE_GAME_DIR}/stencil.qbf ${VOSTRAKANE_GAME_DIR}/stencil2.qbf
  COMMENT "Screenshots of the game by the headless runner")
add_custom_target(vk_screenshots ALL DEPENDS ${screenshot_files})
