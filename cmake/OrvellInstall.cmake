# Install and packaging: bin/orvell, QUENTA as lib/libquenta.so with its
# soname links and its header, and the manual page orvell(1).
# `cmake --install BUILD --prefix PREFIX` installs them; `cpack -G DEB` in
# the build directory makes a Debian package of the same files.

# The installed binary finds QUENTA relative to itself: in ../lib, or beside
# it (a copied binary with libquenta.so.1 next to it). The binary in the
# build tree finds it in the build tree, and beside itself as well.
set_target_properties(orvell PROPERTIES
  INSTALL_RPATH "$ORIGIN/../lib;$ORIGIN"
  BUILD_RPATH "$ORIGIN")

# The manual page carries the project's version.
set(ORVELL_MANUAL ${PROJECT_BINARY_DIR}/man/orvell.1)
configure_file(${PROJECT_SOURCE_DIR}/man/orvell.1 ${ORVELL_MANUAL} @ONLY)

install(TARGETS orvell RUNTIME DESTINATION bin)
install(TARGETS quenta LIBRARY DESTINATION lib)   # libquenta.so.1.0 and its two links
install(FILES ${PROJECT_SOURCE_DIR}/library/quenta.h DESTINATION include)
install(FILES ${ORVELL_MANUAL} DESTINATION share/man/man1)

set(CPACK_PACKAGE_NAME orvell)
set(CPACK_PACKAGE_VENDOR "ORVELL")
set(CPACK_PACKAGE_CONTACT "ORVELL developers <orvell@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CP/M 2.2 machine for the terminal, with command processor and debugger")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the binaries need, as dpkg-shlibdeps finds them (libc,
# libstdc++, libgcc); QUENTA is in the package itself.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
