# cmake -DTARVO=<program> -DTEMPLATE=<metainfo.xml.in> -DMETAINFO=<out> -DVERSION_FILE=<out> -P
#
# The release entry and the package take the version the built program
# reports, the date it was built, so neither can disagree with it.
execute_process(COMMAND "${TARVO}" --version
                OUTPUT_VARIABLE version RESULT_VARIABLE status
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0 OR NOT version MATCHES "^([0-9][0-9][0-9][0-9])\\.([0-9][0-9])\\.([0-9][0-9])$")
  message(FATAL_ERROR "${TARVO} --version gave \"${version}\" (status ${status})")
endif()
set(TARVO_VERSION "${version}")
set(TARVO_RELEASE_DATE "${CMAKE_MATCH_1}-${CMAKE_MATCH_2}-${CMAKE_MATCH_3}")
configure_file("${TEMPLATE}" "${METAINFO}" @ONLY)
# Rewritten only when it changes, so nothing that reads it rebuilds for nothing.
file(CONFIGURE OUTPUT "${VERSION_FILE}" CONTENT "${version}\n" @ONLY)
