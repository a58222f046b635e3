# The Debian package of everything `cmake --install` puts (cpack -G DEB in the
# build tree): the programs, the extraction library, the demo survey, the
# desktop files. Its dependencies are found by dpkg-shlibdeps.
include_guard(GLOBAL)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veskavue)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VESKAVUE developers")
set(CPACK_PACKAGE_CONTACT "${VESKAVUE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer of Digitized Sky Survey images and FITS files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "VESKAVUE cuts fields out of sky survey plates by position and size and shows
them as grey pictures, with the sky position under the mouse by the linear
WCS or the DSS plate polynomial. It opens FITS images, saves pictures as BMP
or PNG and files as 8-bit FITS files, draws finder charts and talks to
planetarium programs. veskavue-cli runs the same routines from scripts.

A small synthetic demo survey is included.")
# The extraction library lives in a folder of its own (lib/veskavue, found by
# the programs' RUNPATH): the ldconfig calls that CPack adds to the maintainer
# scripts for any library below /usr/lib are harmless and unneeded there.
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
if(VESKAVUE_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VESKAVUE_HOMEPAGE}")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# The demo survey's plates are tile-compressed already: gzip is quick and
# loses little against xz.
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
include(CPack)
