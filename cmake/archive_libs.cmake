# blurbit_archive_libs: libarchive and what it needs, for the hosts that
# read archives.
#
# On Linux, Debian's libarchive-dev (the package then depends on
# libarchive13, which the program loads when it reads its first archive).  For Windows, libarchive, liblzma and libbz2 built once
# from Debian's source packages into this build tree by
# tools/windows-archive-libs.sh, and linked statically with Debian's
# MinGW zlib, so that blurbit.exe needs no DLL of ours.
add_library(blurbit_archive_libs INTERFACE)
if(WIN32)
  set(BLURBIT_ARCHIVE_LIBS_DIR ${CMAKE_BINARY_DIR}/archive-libs CACHE PATH
      "Where the Windows build's archive libraries are built")
  if(NOT EXISTS ${BLURBIT_ARCHIVE_LIBS_DIR}/prefix/done)
    message(STATUS "Building libarchive, liblzma and libbz2 for Windows in ${BLURBIT_ARCHIVE_LIBS_DIR}")
    execute_process(
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/../tools/windows-archive-libs.sh
              ${BLURBIT_ARCHIVE_LIBS_DIR}
      RESULT_VARIABLE _archive_libs_result)
    if(NOT _archive_libs_result EQUAL 0)
      message(FATAL_ERROR "tools/windows-archive-libs.sh failed")
    endif()
  endif()
  set(_prefix ${BLURBIT_ARCHIVE_LIBS_DIR}/prefix)
  target_include_directories(blurbit_archive_libs INTERFACE ${_prefix}/include)
  target_compile_definitions(blurbit_archive_libs INTERFACE LIBARCHIVE_STATIC LZMA_API_STATIC)
  target_link_libraries(blurbit_archive_libs INTERFACE
    ${_prefix}/lib/libarchive.a ${_prefix}/lib/liblzma.a ${_prefix}/lib/libbz2.a
    ${CMAKE_FIND_ROOT_PATH}/lib/libz.a bcrypt)
else()
  # Only the headers at build time: the program loads libarchive.so.13 at
  # its first archive, so that a run that reads none starts without the
  # dozen libraries it brings.  The Debian package names it
  # (cmake/install.cmake), since dpkg-shlibdeps can't see it.
  find_package(LibArchive REQUIRED)
  target_include_directories(blurbit_archive_libs INTERFACE ${LibArchive_INCLUDE_DIRS})
endif()
