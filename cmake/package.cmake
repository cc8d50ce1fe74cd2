# The Debian package: `cpack -G DEB` in the build folder makes
# vostrakane_VERSION_ARCH.deb, which installs under /usr. Its dependencies are worked out
# by dpkg-shlibdeps from the libraries the executable links, plus the General MIDI
# soundfont the MIDI synthesizer plays with.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vostrakane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vostrakane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player hot-seat naval grid game")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Two players share one screen, one keyboard and one mouse. Each in turn hides\n"
  "a fleet of five ships in a 10 by 10 grid; then they take turns firing at the\n"
  "other's hidden grid until one fleet is sunk.\n"
  "\n"
  "The game keeps the look and sound of a DOS-class PC: EGA and VGA pictures,\n"
  "stencil lettering, digitized or FM sound effects and MIDI music.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VOSTRAKANE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS timgm6mb-soundfont)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
