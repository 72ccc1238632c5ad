# The Debian package: cpack -G DEB, or scripts/make-deb.sh. Included by CMakeLists.txt.
# The package holds the program and, in place of the plain documents cmake --install puts, what Debian
# wants: the manual page, the README and the changelog compressed with gzip -9n, and the
# machine-readable copyright file. A program linked dynamically gets its dependencies from
# dpkg-shlibdeps; a static one needs none, and names the C library and GCC runtime sources
# it carries in Built-Using (added after cpack by cmake/built-using.cmake) and in its
# copyright file.
find_program(JX_GZIP gzip)
if(JX_GZIP)
  set(JX_DEB_REVISION 1 CACHE STRING "Debian revision of the package")
  set(JX_DEB_MAINTAINER "The JX LIST developers <jxlist@example.org>"
      CACHE STRING "Maintainer field of the package (name <address>)")
  set(JX_DEB_VERSION ${PROJECT_VERSION}-${JX_DEB_REVISION})
  # Honours SOURCE_DATE_EPOCH, so that the same sources give the same package.
  string(TIMESTAMP JX_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(JX_DEB_DIR ${PROJECT_BINARY_DIR}/deb)
  configure_file(docs/debian/changelog.in ${JX_DEB_DIR}/changelog.Debian @ONLY)
  set(JX_DEB_GZIPPED)
  foreach(pair "docs/jxlist.1|jxlist.1.gz" "README.md|README.md.gz"
          "${JX_DEB_DIR}/changelog.Debian|changelog.Debian.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 input)
    list(GET pair 1 output)
    get_filename_component(input "${input}" ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
    add_custom_command(OUTPUT ${JX_DEB_DIR}/${output}
                       COMMAND ${CMAKE_COMMAND} -DIN=${input} -DOUT=${JX_DEB_DIR}/${output}
                               -P ${PROJECT_SOURCE_DIR}/cmake/gzip9n.cmake
                       DEPENDS ${input} ${PROJECT_SOURCE_DIR}/cmake/gzip9n.cmake VERBATIM)
    list(APPEND JX_DEB_GZIPPED ${JX_DEB_DIR}/${output})
  endforeach()
  add_custom_target(jx_deb_files ALL DEPENDS ${JX_DEB_GZIPPED})

  # Only in the package (cmake --install leaves these out).
  install(FILES ${JX_DEB_DIR}/jxlist.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT deb EXCLUDE_FROM_ALL)
  install(FILES ${JX_DEB_DIR}/README.md.gz ${JX_DEB_DIR}/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
  install(CODE "set(BINARY \"$<TARGET_FILE:jxlist>\")
                set(COPYRIGHT \"${PROJECT_SOURCE_DIR}/docs/debian/copyright\")
                set(STATIC \"${PROJECT_SOURCE_DIR}/docs/debian/copyright-static\")
                set(STAGED \"${JX_DEB_DIR}/copyright\")
                set(DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
                include(\"${PROJECT_SOURCE_DIR}/cmake/deb-copyright.cmake\")"
          COMPONENT deb EXCLUDE_FROM_ALL)
  # lintian's overrides for deliberate choices (a static link among them), with reasons.
  install(CODE "set(BINARY \"$<TARGET_FILE:jxlist>\")
                set(OVERRIDES \"${PROJECT_SOURCE_DIR}/docs/debian/lintian-overrides\")
                set(STAGED \"${JX_DEB_DIR}/jxlist\")
                include(\"${PROJECT_SOURCE_DIR}/cmake/lintian-overrides.cmake\")"
          COMPONENT deb EXCLUDE_FROM_ALL)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME jxlist)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_VENDOR "The JX LIST developers")
  set(CPACK_PACKAGE_CONTACT "${JX_DEB_MAINTAINER}")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
      GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL program deb)
  set(CPACK_DEBIAN_PACKAGE_NAME jxlist)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${JX_DEB_REVISION})
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${JX_DEB_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The maintainer scripts: the program is registered in /etc/shells on configure and taken
  # out on removal (add-shell, remove-shell); mode 0755 whatever the checkout gave them.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/docs/debian/postinst
      ${PROJECT_SOURCE_DIR}/docs/debian/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/built-using.cmake)
  set(CPACK_JX_CXX_COMPILER ${CMAKE_CXX_COMPILER})
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "JX LIST keeps a menu of up to twelve programs, each a program name and the
directory it lives in, and starts one when its number is typed; the menu comes
back when the program ends. It draws 80x25 colour text screens in a terminal,
keeps the menu in one small file, JXLIST.CFG, and can serve as a locked login
shell or kiosk menu.")
  include(CPack)
endif()
