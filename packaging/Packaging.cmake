# Install rules, the systemd unit with its environment file, and the Debian package (CPack).
# A package is built with CMAKE_INSTALL_PREFIX=/usr (scripts/package), so that the unit names
# /usr/bin/corvane-miner and the environment file lands in /etc/default.
include(GNUInstallDirs)

set(CORVANE_ENVIRONMENT_FILE ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/corvane-miner)
configure_file(${CMAKE_CURRENT_LIST_DIR}/corvane-miner.service.in
               ${PROJECT_BINARY_DIR}/packaging/corvane-miner.service @ONLY)

foreach(program corvane-miner corvane-pow corvane-bench)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/packaging/corvane-miner.service
        DESTINATION ${CMAKE_INSTALL_PREFIX}/lib/systemd/system)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/corvane-miner.default
        DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default RENAME corvane-miner)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane-miner)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Mines Corvane blocks on the CPU for one node, with an optional \
Prometheus metrics endpoint and a hardened systemd service.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "corvane-miner developers <corvane-miner@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# The libraries the binaries link, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The environment file is the user's once installed: an upgrade asks before replacing it.
file(WRITE ${PROJECT_BINARY_DIR}/packaging/conffiles "${CORVANE_ENVIRONMENT_FILE}\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/packaging/conffiles)
include(CPack)
