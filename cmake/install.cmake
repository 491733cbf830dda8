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
file(GLOB PRAM_MAN_INPUTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/examples/sum.*)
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
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
# The maintainer field: -DCPACK_PACKAGE_CONTACT="Name <address>" names a real one.
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "pram maintainers <pram@localhost>")
endif()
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
