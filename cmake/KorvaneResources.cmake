# Form resources built into programs.
#
#   korvane_add_form_resources(<name> FORMS path/fmFoo.dfm ... [ENCODING <code page>])
#
# Checks each form file and converts it to the binary form stream at build
# time (a fault fails the build, naming file:line:column), and makes the
# object library <name> whose sources register each stream as the raw-data
# resource named after the form's root class in capitals, language neutral
# (see platform/core/Resources.h). Link <name> into every program that needs the
# forms directly (target_link_libraries(prog PRIVATE <name>)): linked through
# a static library, the registrations would be dropped by the linker.
# Relative paths are taken from the calling directory. ENCODING names the
# code page of text form files that are not UTF-8.
function(korvane_add_form_resources name)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "ENCODING" "FORMS")
  if(NOT ARG_FORMS)
    message(FATAL_ERROR "korvane_add_form_resources(${name}): no FORMS given")
  endif()
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "korvane_add_form_resources(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  set(options)
  if(ARG_ENCODING)
    set(options --encoding ${ARG_ENCODING})
  endif()
  set(sources)
  foreach(form IN LISTS ARG_FORMS)
    cmake_path(ABSOLUTE_PATH form BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
               OUTPUT_VARIABLE input)
    cmake_path(RELATIVE_PATH input BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE shown)
    string(MAKE_C_IDENTIFIER "${shown}" stem)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}/${stem}.cpp)
    add_custom_command(
      OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/${name}
      COMMAND formres ${options} ${input} ${output}
      DEPENDS formres ${input}
      COMMENT "Embedding the form ${shown}"
      VERBATIM)
    list(APPEND sources ${output})
  endforeach()
  add_library(${name} OBJECT ${sources})
  target_link_libraries(${name} PUBLIC korvane_platform)
endfunction()
