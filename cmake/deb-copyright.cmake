# Installed with the Debian package: the machine-readable copyright file. BINARY is the built
# program; COPYRIGHT the project's own copyright file; STATIC the stanzas added when the
# program needs no shared library, for the C library and GCC runtime libraries it then
# carries; STAGED the file in the build tree where they are put together; DOCDIR where it is
# installed below the prefix.
file(READ "${COPYRIGHT}" text)
execute_process(COMMAND readelf --dynamic "${BINARY}" OUTPUT_VARIABLE dynamic
                RESULT_VARIABLE result ERROR_QUIET)
if(result EQUAL 0 AND NOT dynamic MATCHES "NEEDED")
  file(READ "${STATIC}" static)
  string(APPEND text "${static}")
endif()
file(WRITE "${STAGED}" "${text}")
file(INSTALL "${STAGED}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${DOCDIR}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
