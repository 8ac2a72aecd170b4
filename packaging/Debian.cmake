# The Debian package, built by CPack from the install step (scripts/package).
# Installing with DESTDIR under the /usr prefix puts the sample settings in
# /etc, where the package wants them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME olvek)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "OLVEK developers <olvek@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "gateway between a radio and the Vyra voice conference network")
set(CPACK_PACKAGE_DESCRIPTION "OLVEK connects a radio's receiver and transmitter to a room of a Vyra
server. It runs in a window or headless as a system service with a watchdog.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser makes the service's user in postinst.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/conffiles
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
  ${CMAKE_CURRENT_LIST_DIR}/debian/prerm
  ${CMAKE_CURRENT_LIST_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
