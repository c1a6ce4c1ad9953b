# Install rules and the Debian package.
#
#   cmake --install build [--prefix DIR]   puts bin/blurbit and
#                                          share/man/man1/blurbit.1.gz in place
#   cd build && cpack -G DEB               makes blurbit_<version>-1_<arch>.deb,
#                                          which adds /usr/share/doc/blurbit
#
# The Debian package is made only for Unix hosts; a Windows build installs
# the program alone.
#
# The manual page is compressed in the build tree (gzip -9n, so the same page
# gives the same bytes) and installed compressed, as Debian and man-db expect.
include(GNUInstallDirs)

install(TARGETS blurbit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(NOT WIN32)
  find_program(BLURBIT_GZIP gzip REQUIRED)
  set(BLURBIT_MAN_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../doc/blurbit.1)
  set(BLURBIT_MAN_PAGE ${CMAKE_BINARY_DIR}/man/blurbit.1.gz)
  add_custom_command(
    OUTPUT ${BLURBIT_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${BLURBIT_GZIP} -9n -c ${BLURBIT_MAN_SOURCE} > ${BLURBIT_MAN_PAGE}
    DEPENDS ${BLURBIT_MAN_SOURCE}
    COMMENT "Compressing the manual page")
  add_custom_target(blurbit_man_page ALL DEPENDS ${BLURBIT_MAN_PAGE})
  install(FILES ${BLURBIT_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGE_NAME blurbit)
  set(CPACK_PACKAGE_VENDOR "BLURBIT developers")
  set(CPACK_PACKAGE_CONTACT "BLURBIT developers <blurbit@example.invalid>")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "turn Maximus FILES.BBS lists into 4DOS DESCRIPT.ION files")
  # Line breaks as they should stand in the package's description; an empty
  # line starts a new paragraph.
  string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "BLURBIT reads the FILES.BBS file lists of a Maximus BBS and writes, in\n"
    "each file area, a DESCRIPT.ION description file in the format that 4DOS,\n"
    "its successors and many file managers read. Each DESCRIPT.ION is then\n"
    "hidden, or deleted when no listed file was found. It works on the current\n"
    "directory, or on every file area that a Maximus 2.0x AREA.DAT defines.\n"
    "\n"
    "On Linux it sees the files as MS-DOS would: drive letters from the Wine\n"
    "prefix, names matched regardless of case, the hidden attribute as the\n"
    "user.DOSATTRIB extended attribute that Wine and Samba read, and CR LF\n"
    "text.")
  set(CPACK_STRIP_FILES ON)

  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "BLURBIT developers <blurbit@example.invalid>")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # The libc6 dependency, from what the binary links; and libarchive13,
  # which it loads at its first archive (src/platform/archive_calls-posix.cc)
  # and dpkg-shlibdeps therefore can't see.  3.4.0 brought the RAR 5 reader.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libarchive13 (>= 3.4.0)")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # What Debian wants of every package in /usr/share/doc/blurbit: the
  # copyright and a changelog.  They go into the package alone, not into a
  # plain `cmake --install`.
  string(TIMESTAMP BLURBIT_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  set(BLURBIT_DEBIAN_DOC ${CMAKE_BINARY_DIR}/debian-doc)
  file(WRITE ${BLURBIT_DEBIAN_DOC}/changelog.Debian
    "blurbit (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium\n\n"
    "  * Package built with CPack.\n\n"
    " -- BLURBIT developers <blurbit@example.invalid>  ${BLURBIT_PACKAGE_DATE}\n")
  execute_process(
    COMMAND ${BLURBIT_GZIP} -9n -c ${BLURBIT_DEBIAN_DOC}/changelog.Debian
    OUTPUT_FILE ${BLURBIT_DEBIAN_DOC}/changelog.Debian.gz
    COMMAND_ERROR_IS_FATAL ANY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../doc/copyright
                 ${BLURBIT_DEBIAN_DOC}/copyright COPYONLY)
  # Run by CPack as it stages the package; file(INSTALL) adds DESTDIR.
  # CPack runs it with the CMAKE_INSTALL_PREFIX of the build (/usr/local by
  # default), not the package's own /usr, and Debian wants the documents in
  # /usr/share/doc whatever the build's prefix: so the path is written out.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  file(WRITE ${CMAKE_BINARY_DIR}/debian-doc.cmake
    "file(INSTALL ${BLURBIT_DEBIAN_DOC}/copyright ${BLURBIT_DEBIAN_DOC}/changelog.Debian.gz\n"
    "  DESTINATION /usr/share/doc/${CPACK_PACKAGE_NAME})\n")
  set(CPACK_INSTALL_SCRIPTS ${CMAKE_BINARY_DIR}/debian-doc.cmake)
  include(CPack)
endif()
