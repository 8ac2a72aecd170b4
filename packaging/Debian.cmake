# The Debian package, built by CPack from the install step (scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME olvek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(OLVEK_MAINTAINER "OLVEK maintainers <maintainers@users.noreply.c-seed-bd0b4672.example>"
  CACHE STRING "The package's Maintainer field: whoever builds a package for others puts their own")
set(CPACK_PACKAGE_CONTACT "${OLVEK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gateway between a radio and the Vyra voice conference network")
set(CPACK_PACKAGE_DESCRIPTION "OLVEK connects a radio's receiver and transmitter to a room of a Vyra
server. It runs in a window or headless as a system service with a watchdog.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# adduser makes the service's user in postinst.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
# No conffiles: the settings file is the operator's (see postinst).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
  ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
  ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The changelog's newest entry is the version packed.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^olvek \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/debian/changelog starts with \"${newest}\", not version ${PROJECT_VERSION}")
endif()
include(CPack)
