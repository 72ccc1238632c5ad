# Run by cpack once it has made the Debian package (CPACK_POST_BUILD_SCRIPTS). A program linked
# statically carries the C library and the GCC runtime libraries (libstdc++, libgcc) in it, so
# its package must name the source packages they came from, with their versions, in a
# Built-Using field; cpack has no such field. The package is unpacked, given the field and
# packed again with dpkg-deb. CPACK_JX_CXX_COMPILER is the compiler that linked the program;
# the libraries it links statically are looked up in the package database.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${tree}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Built-Using: dpkg-deb cannot unpack ${deb}")
  endif()
  execute_process(COMMAND readelf --dynamic "${tree}/usr/bin/jxlist"
                  OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed ERROR_QUIET)
  if(failed OR dynamic MATCHES "NEEDED")
    # Linked dynamically: the libraries stay in their own packages (dpkg-shlibdeps).
    file(REMOVE_RECURSE "${tree}")
    continue()
  endif()

  set(sources)
  foreach(library libc.a libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND "${CPACK_JX_CXX_COMPILER}" -print-file-name=${library}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "Built-Using: the compiler names no ${library}")
    endif()
    file(REAL_PATH "${path}" path)
    execute_process(COMMAND dpkg-query --search "${path}" OUTPUT_VARIABLE owner
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(failed)
      message(FATAL_ERROR "Built-Using: no installed package holds ${path}")
    endif()
    string(REGEX REPLACE "[:,].*" "" package "${owner}")
    execute_process(COMMAND dpkg-query --show "--showformat=\${source:Package} (= \${source:Version})"
                            "${package}"
                    OUTPUT_VARIABLE source RESULT_VARIABLE failed ERROR_QUIET)
    if(failed OR source STREQUAL "")
      message(FATAL_ERROR "Built-Using: no source version of ${package}")
    endif()
    list(APPEND sources "${source}")
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(SORT sources)
  list(JOIN sources ", " built_using)

  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "(^|\n)Built-Using: [^\n]*" "" control "${control}")
  string(STRIP "${control}" control)
  file(WRITE "${tree}/DEBIAN/control" "${control}\nBuilt-Using: ${built_using}\n")
  execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${deb}"
                  OUTPUT_QUIET RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "Built-Using: dpkg-deb cannot pack ${deb} again")
  endif()
  file(REMOVE_RECURSE "${tree}")
  message(STATUS "Built-Using: ${built_using}")
endforeach()
