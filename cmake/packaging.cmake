# Packages: `cpack -G DEB` in a Linux build folder gives tricrux_<version>_<arch>.deb;
# `cpack -G ZIP` in a Windows build folder gives tricrux-<version>-win64.zip.
set(CPACK_PACKAGE_NAME tricrux)
set(CPACK_PACKAGE_VENDOR "The Tricrux authors")
set(CPACK_PACKAGE_CONTACT "The Tricrux authors <tricrux@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "exact cut lines of two LDraw models, as an LDraw file of edge lines")
set(CPACK_PACKAGE_DESCRIPTION
    "Tricrux tests every triangle of one LDraw model against every triangle of\n\
another and writes the segments where they meet as edge lines, joined where\n\
they continue one another. Load the result beside the two models in any LDraw\n\
viewer or editor. The arithmetic is plain IEEE double precision in a fixed\n\
order, so every result is the same to the last bit on every machine.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/gzip_manpages.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(NOT WIN32)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in"
                 "${PROJECT_BINARY_DIR}/debian/changelog" @ONLY)
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/copyright"
                "${PROJECT_BINARY_DIR}/debian/changelog"
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "tricrux-${PROJECT_VERSION}-win64")
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${PROJECT_SOURCE_DIR}/LICENSE" DESTINATION .)
  # The manual pages as plain text, for a machine without man.
  find_program(TRICRUX_GROFF groff)
  if(TRICRUX_GROFF)
    foreach(page tricrux tricrux-flatten)
      add_custom_command(
        OUTPUT ${PROJECT_BINARY_DIR}/${page}.txt
        COMMAND ${TRICRUX_GROFF} -man -Tutf8 -P-cbou ${PROJECT_BINARY_DIR}/${page}.1
                > ${PROJECT_BINARY_DIR}/${page}.txt
        DEPENDS ${PROJECT_BINARY_DIR}/${page}.1 VERBATIM)
      list(APPEND manual_texts ${PROJECT_BINARY_DIR}/${page}.txt)
    endforeach()
    add_custom_target(manual_text ALL DEPENDS ${manual_texts})
    install(FILES ${manual_texts} DESTINATION .)
  else()
    message(STATUS "groff not found: the Windows archive has no manual pages")
  endif()
endif()

include(CPack)
