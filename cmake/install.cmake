# Installing pram as a Unix tool: the programs, their manual pages (made at
# build time by pram-man from the programs' own tables), the examples and
# the documents, and a Debian package of them (cpack -G DEB).
include(GNUInstallDirs)

# pram-man links the tables the programs print, so the pages follow them.
file(GLOB PRAM_MANUAL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/manual/*.cpp)
list(REMOVE_ITEM PRAM_MANUAL_SOURCES ${CMAKE_SOURCE_DIR}/src/manual/manual_main.cpp)
add_library(pramman STATIC ${PRAM_MANUAL_SOURCES})
target_link_libraries(pramman PUBLIC pramlab)
add_executable(pram-man ${CMAKE_SOURCE_DIR}/src/manual/manual_main.cpp)
target_link_libraries(pram-man PRIVATE pramman)

set(PRAM_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(PRAM_MAN_PAGES pram.1 pram-asm.1 pramc.1 pram-lab.1 pram-eje.5 pram-map.5 pram-pal.7)
list(TRANSFORM PRAM_MAN_PAGES PREPEND ${PRAM_MAN_DIR}/ OUTPUT_VARIABLE PRAM_MAN_FILES)
file(GLOB PRAM_MAN_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/examples/sum.*
     ${CMAKE_SOURCE_DIR}/examples/sweep/*.txt)
list(APPEND PRAM_MAN_INPUTS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
add_custom_command(OUTPUT ${PRAM_MAN_FILES}
  COMMAND pram-man ${CMAKE_SOURCE_DIR} ${PRAM_MAN_DIR}
  DEPENDS pram-man ${PRAM_MAN_INPUTS}
  COMMENT "Writing the manual pages")
# Installed compressed, as Debian keeps them (man reads them either way).
find_program(PRAM_GZIP gzip)
if(PRAM_GZIP)
  set(PRAM_MAN_INSTALLED "")
  foreach(page ${PRAM_MAN_FILES})
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${PRAM_GZIP} -9 -n -f -k ${page}
      DEPENDS ${page})
    list(APPEND PRAM_MAN_INSTALLED ${page}.gz)
  endforeach()
else()
  set(PRAM_MAN_INSTALLED ${PRAM_MAN_FILES})
endif()
add_custom_target(man ALL DEPENDS ${PRAM_MAN_INSTALLED})

# Who answers for the package: its Maintainer field, the copyright file's
# contact and the Debian change log's signature. A distributor sets it:
#   -DPRAM_PACKAGE_MAINTAINER="Name <address>"
# (CPACK_PACKAGE_CONTACT, the older way, is still taken when it is set.)
set(PRAM_PACKAGE_MAINTAINER "pram maintainers <pram-devel@lists.example.org>" CACHE STRING
    "The package's maintainer: a name and a mail address")
if(CPACK_PACKAGE_CONTACT)
  set(PRAM_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
endif()
# The copyright file (Debian's machine-readable form): who holds it and
# under which license the package is given; the license's text from a file.
set(PRAM_COPYRIGHT_HOLDER "the pram developers" CACHE STRING "Who holds the copyright of pram")
set(PRAM_LICENSE "all-rights-reserved" CACHE STRING "The license's short name, for the copyright file")
set(PRAM_LICENSE_FILE "" CACHE FILEPATH "A file with the license's text (none: all rights reserved)")
if(PRAM_LICENSE_FILE)
  file(READ "${PRAM_LICENSE_FILE}" PRAM_LICENSE_BODY)
else()
  set(PRAM_LICENSE_BODY "No license has been given for this release: all rights are reserved by the
copyright holders.")
endif()
# The text as the format has it: each line after a blank, an empty line as " .".
string(REGEX REPLACE "\n+$" "" PRAM_LICENSE_BODY "${PRAM_LICENSE_BODY}")
string(REPLACE "\n\n" "\n.\n" PRAM_LICENSE_BODY "${PRAM_LICENSE_BODY}")
string(REPLACE "\n" "\n " PRAM_LICENSE_TEXT " ${PRAM_LICENSE_BODY}")
string(TIMESTAMP PRAM_BUILD_YEAR "%Y" UTC)
file(STRINGS ${CMAKE_SOURCE_DIR}/CHANGELOG.md PRAM_RELEASE_HEADING REGEX "^## ${PROJECT_VERSION} \\([0-9-]+\\)$")
string(REGEX REPLACE ".*\\(([0-9]+)-.*" "\\1" PRAM_RELEASE_YEAR "${PRAM_RELEASE_HEADING}")
if(NOT PRAM_RELEASE_YEAR)
  set(PRAM_RELEASE_YEAR ${PRAM_BUILD_YEAR})
endif()
set(PRAM_COPYRIGHT_YEARS ${PRAM_RELEASE_YEAR})
set(PRAM_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
configure_file(${CMAKE_SOURCE_DIR}/cmake/copyright.in ${PRAM_DOC_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/CHANGELOG.md)
# The change log as Debian packages carry it, compressed as they keep it.
if(PRAM_GZIP)
  set(PRAM_CHANGELOG ${PRAM_DOC_DIR}/changelog.gz)
  set(PRAM_COMPRESS_CHANGELOG COMMAND ${PRAM_GZIP} -9 -n -f ${PRAM_DOC_DIR}/changelog)
else()
  set(PRAM_CHANGELOG ${PRAM_DOC_DIR}/changelog)
  set(PRAM_COMPRESS_CHANGELOG "")
endif()
add_custom_command(OUTPUT ${PRAM_CHANGELOG}
  COMMAND pram-man --changelog ${CMAKE_SOURCE_DIR} ${PRAM_DOC_DIR}/changelog "${PRAM_PACKAGE_MAINTAINER}"
  ${PRAM_COMPRESS_CHANGELOG}
  DEPENDS pram-man ${CMAKE_SOURCE_DIR}/CHANGELOG.md
  COMMENT "Writing the Debian change log"
  VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${PRAM_CHANGELOG})

set(PRAM_PROGRAMS pram pramc)
foreach(program pram-asm pram-lab)
  if(TARGET ${program})
    list(APPEND PRAM_PROGRAMS ${program})
  endif()
endforeach()
install(TARGETS ${PRAM_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(page ${PRAM_MAN_INSTALLED})
  string(REGEX REPLACE ".*\\.([0-9])(\\.gz)?$" "\\1" section ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/pram/examples)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/CHANGELOG.md
              ${CMAKE_SOURCE_DIR}/docs/instructions.md ${CMAKE_SOURCE_DIR}/docs/pal.md
              ${CMAKE_SOURCE_DIR}/docs/source-map.md ${CMAKE_SOURCE_DIR}/docs/code-file.md
              ${PRAM_DOC_DIR}/copyright ${PRAM_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# "Unknow Code." is the simulator's own message, kept byte for byte: lintian
# is told so.
install(FILES ${CMAKE_SOURCE_DIR}/cmake/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME pram)

# The Debian package: everything above under /usr, the run-time libraries
# it needs found by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME pram)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Parallel Random Access Machine simulator, assembler, PAL compiler and lab")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "pram is an interactive console simulator of a PRAM: one control processor and\n"
  "32 elemental processors running one stack-machine program over a shared\n"
  "memory. pram-asm assembles programs, pramc compiles PAL (a small Pascal with a\n"
  "parallel forall), pram-lab runs a program over many inputs, fits its times\n"
  "to growth forms and grades its output. With examples and manual pages.")
set(CPACK_PACKAGE_CONTACT "${PRAM_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

# The test installs into a temporary folder, checks the programs, the
# pages and the package (tests/install/install_test.sh).
if(PRAM_TESTS)
  add_test(NAME install_and_package
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/install_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR}
            ${PROJECT_VERSION})
  set_tests_properties(install_and_package PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
