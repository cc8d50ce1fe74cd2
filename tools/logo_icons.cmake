# The application icons, hicolor/SIZExSIZE/vostrakane.png in the freedesktop sizes: a
# square of the logo picture around the warship's bow and the sunset (columns 120..255,
# rows 52..187, below the title word), resampled by make_icons.
set(VOSTRAKANE_ICON_SIZES 16 22 24 32 48 64 128 256)
set(VOSTRAKANE_ICON_SIZES ${VOSTRAKANE_ICON_SIZES} PARENT_SCOPE)
set(VOSTRAKANE_ICON_DIR ${CMAKE_BINARY_DIR}/icons)
set(VOSTRAKANE_ICON_DIR ${VOSTRAKANE_ICON_DIR} PARENT_SCOPE)

add_executable(make_icons make_icons.cpp)
target_link_libraries(make_icons PRIVATE GIF::GIF PNG::PNG)
set(icon_files)
foreach(size ${VOSTRAKANE_ICON_SIZES})
  list(APPEND icon_files ${VOSTRAKANE_ICON_DIR}/${size}x${size}/vostrakane.png)
endforeach()
# The window's own icon is the 64x64 one, compiled into the window host.
set(VOSTRAKANE_WINDOW_ICON_SOURCE ${CMAKE_BINARY_DIR}/generated/window_icon.cpp)
set(VOSTRAKANE_WINDOW_ICON_SOURCE ${VOSTRAKANE_WINDOW_ICON_SOURCE} PARENT_SCOPE)
add_custom_command(
  OUTPUT ${icon_files} ${VOSTRAKANE_WINDOW_ICON_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND make_icons ${VOSTRAKANE_GAME_DIR}/logo4.gif ${VOSTRAKANE_ICON_DIR} 120 52 136 ${VOSTRAKANE_ICON_SIZES}
          --source ${VOSTRAKANE_WINDOW_ICON_SOURCE} 64
  DEPENDS make_icons ${VOSTRAKANE_GAME_DIR}/logo4.gif
  COMMENT "Application icons from the logo")
add_custom_target(vk_icons ALL DEPENDS ${icon_files} ${VOSTRAKANE_WINDOW_ICON_SOURCE})
