# Installing Korvane: the programs, the package module, the libraries and
# public headers with a CMake package (Korvane::runtime) and a pkg-config
# file, the example, the manual pages, bash completion, and the Debian
# packages made from all of it by CPack.
#
# Two components: Runtime (the korvane package: programs, package module,
# example, manual, completion, documents) and Development (korvane-dev:
# headers, static libraries, CMake package, pkg-config file).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KORVANE_INSTALL_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}/korvane")
set(KORVANE_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Korvane")
set(KORVANE_INSTALL_DOCDIR "${CMAKE_INSTALL_DATAROOTDIR}/doc/korvane")
# The example holds a database the installed korvane opens, so it is data,
# not documentation (which minimal systems may leave out).
set(KORVANE_INSTALL_EXAMPLEDIR "${CMAKE_INSTALL_DATADIR}/korvane/examples")

# --- Programs and the package module -----------------------------------------

foreach(program korvane korvane-designer)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  endif()
endforeach()
# The package loader's probe, run by the hosts and by no person.
if(TARGET ${KORVANE_PROBE_NAME})
  install(TARGETS ${KORVANE_PROBE_NAME} RUNTIME DESTINATION ${KORVANE_PROBE_INSTALL_DIR}
          COMPONENT Runtime)
endif()
# The package module is loaded by the host, never linked: it goes to the
# package folder the host searches (host/BuildInfo.h).
if(TARGET korvane_package)
  install(TARGETS korvane_package LIBRARY DESTINATION ${KORVANE_PACKAGEDIR}
          COMPONENT Runtime NAMELINK_SKIP)
endif()

# --- Libraries for programs that use the component ----------------------------

# The string table registers itself from a static initializer that nothing
# refers to. Installed as a static library, it is linked whole into every
# program that links Korvane::runtime, so the opener's messages ("Can't open
# Table - ...") are there.
add_library(korvane_strings_archive STATIC $<TARGET_OBJECTS:korvane_strings>)
set_target_properties(korvane_strings_archive PROPERTIES OUTPUT_NAME korvane_strings
                                                         EXPORT_NAME strings LINKER_LANGUAGE CXX)
target_link_libraries(korvane_strings_archive INTERFACE korvane_core)
target_link_libraries(
  korvane_runtime
  INTERFACE "$<INSTALL_INTERFACE:$<LINK_LIBRARY:WHOLE_ARCHIVE,Korvane::strings>>")
# The class library's layers as Korvane::core, Korvane::data, ... and all of
# them as Korvane::platform.
foreach(lib IN LISTS KORVANE_PLATFORM_LIBRARIES)
  string(REGEX REPLACE "^korvane_" "" name ${lib})
  set_target_properties(${lib} PROPERTIES EXPORT_NAME ${name})
endforeach()
set_target_properties(korvane_platform PROPERTIES EXPORT_NAME platform)
target_compile_features(korvane_core INTERFACE cxx_std_20)  # the headers need it
set_target_properties(korvane_runtime PROPERTIES EXPORT_NAME runtime)

install(
  TARGETS korvane_platform ${KORVANE_PLATFORM_LIBRARIES} korvane_runtime korvane_strings_archive
  EXPORT KorvaneTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  INCLUDES DESTINATION ${KORVANE_INSTALL_INCLUDEDIR})
install(EXPORT KorvaneTargets NAMESPACE Korvane:: DESTINATION ${KORVANE_INSTALL_CMAKEDIR}
        COMPONENT Development)

# The libraries' own dependencies, found again by KorvaneConfig.cmake and
# named in korvane.pc. Each imported target the class library links must be
# known here; an unknown one is reported so that it gets added.
set(KORVANE_KNOWN_DEPENDENCIES fmt::fmt PkgConfig::SQLITE3 PkgConfig::INIH PkgConfig::LIBPQ)
set(KORVANE_PC_REQUIRES "fmt")
set(KORVANE_CONFIG_DEPENDENCIES "find_dependency(fmt)\n")
set(KORVANE_PLATFORM_DEPS)
foreach(lib ${KORVANE_PLATFORM_LIBRARIES} korvane_runtime)
  get_target_property(deps ${lib} INTERFACE_LINK_LIBRARIES)
  list(APPEND KORVANE_PLATFORM_DEPS ${deps})
  foreach(dep IN LISTS deps)
    # Plain Namespace::target names only: CMake adds markers of its own.
    if(dep MATCHES "^[A-Za-z0-9_.+-]+::[A-Za-z0-9_.+-]+$" AND NOT dep IN_LIST
                                                               KORVANE_KNOWN_DEPENDENCIES)
      message(WARNING "${lib} links ${dep}, which cmake/KorvaneInstall.cmake does not know: "
                      "programs built against the installed libraries will miss it")
    endif()
  endforeach()
endforeach()
foreach(pair "SQLITE3;sqlite3" "INIH;inih" "LIBPQ;libpq")
  list(GET pair 0 prefix)
  list(GET pair 1 module)
  if("PkgConfig::${prefix}" IN_LIST KORVANE_PLATFORM_DEPS
     OR "$<LINK_ONLY:PkgConfig::${prefix}>" IN_LIST KORVANE_PLATFORM_DEPS)
    string(APPEND KORVANE_PC_REQUIRES " ${module}")
    string(APPEND KORVANE_CONFIG_DEPENDENCIES
           "if(NOT TARGET PkgConfig::${prefix})\n"
           "  pkg_check_modules(${prefix} REQUIRED QUIET IMPORTED_TARGET ${module})\n"
           "endif()\n")
  endif()
endforeach()

configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/KorvaneConfig.cmake.in
  ${CMAKE_BINARY_DIR}/cmake/KorvaneConfig.cmake INSTALL_DESTINATION ${KORVANE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/cmake/KorvaneConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/cmake/KorvaneConfig.cmake
              ${CMAKE_BINARY_DIR}/cmake/KorvaneConfigVersion.cmake
        DESTINATION ${KORVANE_INSTALL_CMAKEDIR} COMPONENT Development)

# korvane.pc finds its prefix from its own place, so a moved tree still works.
set(KORVANE_PC_DIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
file(RELATIVE_PATH KORVANE_PC_TO_PREFIX "/prefix/${KORVANE_PC_DIR}" "/prefix")
string(REGEX REPLACE "/$" "" KORVANE_PC_TO_PREFIX "${KORVANE_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/korvane.pc.in ${CMAKE_BINARY_DIR}/cmake/korvane.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/cmake/korvane.pc DESTINATION ${KORVANE_PC_DIR}
        COMPONENT Development)

# Public headers, under include/korvane/ in their folders so that their
# "platform/X.h" includes resolve there. Globbed at configure time so every
# unit's header is installed; *Detail.h headers and the engines' folders
# (platform/data/sqlite/, platform/qt/) are private to the libraries.
file(GLOB KORVANE_PUBLIC_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
     ${CMAKE_SOURCE_DIR}/platform/*/*.h ${CMAKE_SOURCE_DIR}/runtime/*.h)
list(FILTER KORVANE_PUBLIC_HEADERS EXCLUDE REGEX "^platform/(qt|win32|posix)/")
list(FILTER KORVANE_PUBLIC_HEADERS EXCLUDE REGEX "Detail\\.h$")
foreach(header IN LISTS KORVANE_PUBLIC_HEADERS)
  get_filename_component(folder ${header} DIRECTORY)
  install(FILES ${CMAKE_SOURCE_DIR}/${header} DESTINATION ${KORVANE_INSTALL_INCLUDEDIR}/${folder}
          COMPONENT Development)
endforeach()

# --- The example ---------------------------------------------------------------

# Its databases are built from examples/NAME.sql into data/NAME.sqlite, as
# scripts/setup.sh does in the source tree, so the installed example opens.
file(GLOB KORVANE_EXAMPLE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.dfm
     ${CMAKE_SOURCE_DIR}/examples/*.ini ${CMAKE_SOURCE_DIR}/examples/*.sql
     ${CMAKE_SOURCE_DIR}/examples/*.pgsql
     ${CMAKE_SOURCE_DIR}/examples/*.cpp ${CMAKE_SOURCE_DIR}/examples/README.md)
install(FILES ${KORVANE_EXAMPLE_FILES} DESTINATION ${KORVANE_INSTALL_EXAMPLEDIR}
        COMPONENT Runtime)
find_program(KORVANE_SQLITE3_PROGRAM sqlite3)
file(GLOB KORVANE_EXAMPLE_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*.sql)
if(KORVANE_SQLITE3_PROGRAM)
  set(databases)
  foreach(script IN LISTS KORVANE_EXAMPLE_SCRIPTS)
    get_filename_component(name ${script} NAME_WE)
    set(database ${CMAKE_BINARY_DIR}/examples/data/${name}.sqlite)
    # Built beside the target and renamed, so a failed script leaves nothing.
    add_custom_command(
      OUTPUT ${database}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/examples/data
      COMMAND ${CMAKE_COMMAND} -E rm -f ${database}.part
      COMMAND ${KORVANE_SQLITE3_PROGRAM} -bail ${database}.part ".read '${script}'"
      COMMAND ${CMAKE_COMMAND} -E rename ${database}.part ${database}
      DEPENDS ${script}
      COMMENT "Building the example database ${name}.sqlite")
    list(APPEND databases ${database})
  endforeach()
  add_custom_target(korvane_example_databases ALL DEPENDS ${databases})
  install(FILES ${databases} DESTINATION ${KORVANE_INSTALL_EXAMPLEDIR}/data COMPONENT Runtime)
elseif(KORVANE_EXAMPLE_SCRIPTS)
  message(WARNING "sqlite3 not found: the installed example comes without its database")
endif()

# --- Manual, completion, documents --------------------------------------------

# The pages carry the version; everything else in them is written by hand.
set(KORVANE_MAN_PAGES korvane.1 korvane-aliases.5)
if(TARGET korvane-designer)
  list(APPEND KORVANE_MAN_PAGES korvane-designer.1)
endif()
foreach(page IN LISTS KORVANE_MAN_PAGES)
  configure_file(${CMAKE_SOURCE_DIR}/docs/man/${page}.in ${CMAKE_BINARY_DIR}/docs/man/${page} @ONLY)
  string(REGEX REPLACE ".*\\." "man" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/docs/man/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/${section}
          COMPONENT Runtime)
endforeach()
install(FILES ${CMAKE_SOURCE_DIR}/dist/bash-completion/korvane
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT Runtime)
if(TARGET korvane-designer)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/bash-completion/korvane-designer
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT Runtime)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE
              ${CMAKE_SOURCE_DIR}/docs/databases.md DESTINATION ${KORVANE_INSTALL_DOCDIR}
        COMPONENT Runtime)

# --- Debian packages (cpack -G DEB, see scripts/package.sh) --------------------

set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "The Korvane developers")
set(CPACK_PACKAGE_CONTACT "The Korvane developers <korvane@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
# The programs are shipped without their debugging information; the static
# libraries keep their symbols (only programs and shared modules are stripped).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "korvane-${PROJECT_VERSION}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Runtime Development)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME korvane)
string(
  CONCAT CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "Opens a form's data sets in order, from form files or code\n"
    "The korvane command loads form files, opens the data sets their openers\n"
    "list on the embedded SQLite engine, checks and converts form files; the\n"
    "korvane-designer window designs them with the package's editors. With\n"
    "an example to open and the manual pages.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME korvane-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libfmt-dev, libsqlite3-dev, libinih-dev, libpq-dev, pkg-config")
string(
  CONCAT CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "Headers and libraries of the Korvane opener component\n"
    "The class library and the opener as static libraries with their headers,\n"
    "a CMake package (find_package(Korvane), Korvane::runtime) and korvane.pc.")
include(CPack)

if(KORVANE_TESTS AND TARGET korvane)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/install ${CMAKE_BINARY_DIR}/tests/install)
endif()
