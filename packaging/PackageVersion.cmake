# Read by cpack when it makes the package: the version is the built
# program's, known only once it is built.
file(STRINGS "${CPACK_TARVO_VERSION_FILE}" version LIMIT_COUNT 1)
if(NOT version)
  message(FATAL_ERROR "No version in ${CPACK_TARVO_VERSION_FILE}: build the program first")
endif()
set(CPACK_PACKAGE_VERSION "${version}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${version}")
