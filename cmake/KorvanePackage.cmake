# Package modules: shared modules that a designer host loads with the
# package loader (platform/designtime/PackageLoader.h).
#
#   korvane_add_package(<target> OUTPUT_NAME <name> DECLARATION <file.package>
#                       SCRIPT <file.rc> EXPORTS <file.map> SOURCES <src>...
#                       [RC_INCLUDES <dir>...] [RC_DEFINES <name>...]
#                       [RC_DEPENDS <file>...])
#
# Builds <name>.so from the sources and the module start-up unit (SysInit).
# tools/packinfo writes the package information, options and description
# from the declaration into <target>.res/, where the script finds them;
# tools/rc turns the script into the module's resource image (also written
# as <target>.res/Resources.res, property RESOURCE_IMAGE) and string table.
#
# The module does not link the class library: a host that loads packages
# provides it (korvane_add_package_host), as the packages the declaration
# requires. Only the version script's names are exported; the module binds
# its own symbols to itself.
# The resources alone: <dir>/Resources.cpp (the module's source) and
# <dir>/Resources.res (the image), from the declaration and the script.
function(korvane_add_package_resources dir)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT_NAME;DECLARATION;SCRIPT"
                        "RC_INCLUDES;RC_DEFINES;RC_DEPENDS")
  foreach(file DECLARATION SCRIPT)
    cmake_path(ABSOLUTE_PATH ARG_${file} BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  endforeach()
  set(bins ${dir}/PACKAGEINFO.bin ${dir}/PACKAGEOPTIONS.bin ${dir}/DESCRIPTION.bin)
  add_custom_command(
    OUTPUT ${bins}
    COMMAND packinfo ${ARG_DECLARATION} ${dir}
    DEPENDS packinfo ${ARG_DECLARATION}
    COMMENT "Writing the package information of ${ARG_OUTPUT_NAME}"
    VERBATIM)
  set(rcflags -I ${dir})
  foreach(include IN LISTS ARG_RC_INCLUDES)
    list(APPEND rcflags -I ${include})
  endforeach()
  foreach(define IN LISTS ARG_RC_DEFINES)
    list(APPEND rcflags -D ${define})
  endforeach()
  add_custom_command(
    OUTPUT ${dir}/Resources.cpp ${dir}/Resources.res
    COMMAND rc --module ${rcflags} ${ARG_SCRIPT} ${dir}/Resources.cpp
    COMMAND rc --image ${rcflags} ${ARG_SCRIPT} ${dir}/Resources.res
    DEPENDS rc ${ARG_SCRIPT} ${bins} ${ARG_RC_DEPENDS}
    COMMENT "Compiling the resources of ${ARG_OUTPUT_NAME}"
    VERBATIM)
endfunction()

function(korvane_add_package target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT_NAME;DECLARATION;SCRIPT;EXPORTS"
                        "SOURCES;RC_INCLUDES;RC_DEFINES;RC_DEPENDS")
  foreach(required OUTPUT_NAME DECLARATION SCRIPT EXPORTS SOURCES)
    if(NOT ARG_${required})
      message(FATAL_ERROR "korvane_add_package(${target}): no ${required} given")
    endif()
  endforeach()
  cmake_path(ABSOLUTE_PATH ARG_EXPORTS BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.res)
  korvane_add_package_resources(
    ${dir} OUTPUT_NAME ${ARG_OUTPUT_NAME} DECLARATION ${ARG_DECLARATION} SCRIPT ${ARG_SCRIPT}
    RC_INCLUDES ${ARG_RC_INCLUDES} RC_DEFINES ${ARG_RC_DEFINES} RC_DEPENDS ${ARG_RC_DEPENDS})
  add_library(${target} MODULE ${ARG_SOURCES} ${dir}/Resources.cpp
                               ${CMAKE_SOURCE_DIR}/platform/posix/SysInit.cpp)
  set_target_properties(
    ${target}
    PROPERTIES PREFIX ""
               OUTPUT_NAME ${ARG_OUTPUT_NAME}
               VISIBILITY_INLINES_HIDDEN ON
               RESOURCE_IMAGE ${dir}/Resources.res
               LINK_DEPENDS ${ARG_EXPORTS})
  # The class library's headers and what they need, without its code.
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:korvane_platform,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:korvane_platform,INTERFACE_COMPILE_DEFINITIONS>)
  target_link_libraries(${target} PRIVATE fmt::fmt)
  target_link_options(${target} PRIVATE -Wl,--version-script=${ARG_EXPORTS} -Wl,-Bsymbolic)
endfunction()

# A program that loads packages: it carries the whole class library and
# exports its symbols, which the modules' undefined references bind to.
function(korvane_add_package_host target)
  set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  foreach(lib IN LISTS KORVANE_PLATFORM_LIBRARIES)
    set_target_properties(${target} PROPERTIES LINK_LIBRARY_OVERRIDE_${lib} WHOLE_ARCHIVE)
  endforeach()
endfunction()
