# Installed with the Debian package: lintian's overrides for the package's deliberate
# choices, each with its reason. BINARY is the built program; OVERRIDES the directory of the
# override texts: "common" always; "static" when the program needs no shared library (a
# plain static link, which has no dynamic section, or a static PIE, whose dynamic section
# only relocates the program itself); STAGED the file in the build tree where the overrides
# are put together.
file(READ "${OVERRIDES}/common" text)
execute_process(COMMAND readelf --dynamic "${BINARY}" OUTPUT_VARIABLE dynamic
                RESULT_VARIABLE result ERROR_QUIET)
if(result EQUAL 0 AND NOT dynamic MATCHES "NEEDED")
  if(dynamic MATCHES "There is no dynamic section")
    message(STATUS "jxlist is linked statically: adding the override that says so")
    file(READ "${OVERRIDES}/static" static)
  else()
    message(STATUS "jxlist is a static PIE: adding the override that says so")
    file(READ "${OVERRIDES}/static-pie" static)
  endif()
  string(APPEND text "${static}")
endif()
file(WRITE "${STAGED}" "${text}")
file(INSTALL "${STAGED}" DESTINATION "${CMAKE_INSTALL_PREFIX}/share/lintian/overrides"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
