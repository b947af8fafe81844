# `make package` (cpack -G DEB in the build folder): a .deb of what
# `cmake --install` puts under /usr.
set(CPACK_GENERATOR DEB)
# cpack installs what is built and builds nothing: a package is made after
# `make build`, and a test making one beside the others waits for no build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_PACKAGE_NAME tarvo)
set(CPACK_PACKAGE_VENDOR "The Tarvo developers")
set(CPACK_PACKAGE_CONTACT "The Tarvo developers <maintainers@tarvo.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small, fast IRC client for desktops and touch handhelds")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarvo talks to several IRC networks at once over plain TCP or TLS, shows each conversation in its own window and switches between them with a bar of buttons whose colours show where something new arrived.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/tarvo/tarvo)
# The libraries the program links come from dpkg-shlibdeps (Qt 6, OpenSSL,
# LZ4); Qt's platform plugins are loaded, not linked, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_TARVO_VERSION_FILE ${CMAKE_BINARY_DIR}/tarvo-version.txt)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/PackageVersion.cmake)
include(CPack)
