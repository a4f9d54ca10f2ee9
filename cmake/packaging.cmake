# Packages: `cpack -G DEB` in a Linux build folder gives tricrux_<version>_<arch>.deb.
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
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  install(FILES "${PROJECT_SOURCE_DIR}/cmake/debian/copyright"
                "${PROJECT_SOURCE_DIR}/cmake/debian/changelog"
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

include(CPack)
