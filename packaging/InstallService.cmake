# Runs at install time (see CMakeLists.txt), with CMAKE_INSTALL_PREFIX as
# given then; file(INSTALL) honours DESTDIR itself.
file(READ ${olvek_source}/olvek.service unit_text)
string(REPLACE "/usr/bin/" "${CMAKE_INSTALL_PREFIX}/${olvek_bindir}/" unit_text "${unit_text}")
file(WRITE ${olvek_staging}/olvek.service "${unit_text}")
file(INSTALL ${olvek_staging}/olvek.service DESTINATION ${CMAKE_INSTALL_PREFIX}/${olvek_unit_dir})

