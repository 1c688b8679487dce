# Files built into the program as C++ arrays, so it reads nothing beside itself at run time.
# A CMakeLists.txt calls quorvex_embed_files() to run its script at build time; the script
# (cmake -P) includes this file too and writes the source with embed_file_array() and
# write_generated_source().

# At build time, runs SCRIPT to write OUTPUT whenever one of DEPENDS (or the script, or this
# file) changes; DEFINES are the script's -D settings.
function(quorvex_embed_files)
  cmake_parse_arguments(PARSE_ARGV 0 embed "" "OUTPUT;SCRIPT;COMMENT" "DEFINES;DEPENDS")
  set(defines "")
  foreach(define IN LISTS embed_DEFINES)
    list(APPEND defines "-D${define}")
  endforeach()
  add_custom_command(
    OUTPUT ${embed_OUTPUT}
    COMMAND ${CMAKE_COMMAND} ${defines} -DOUTPUT=${embed_OUTPUT} -P ${embed_SCRIPT}
    DEPENDS ${embed_DEPENDS} ${embed_SCRIPT} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "${embed_COMMENT}"
    VERBATIM)
endfunction()

# Sets OUT to `const char NAME[] = {...};` holding SOURCE's bytes, 24 a line. A missing SOURCE
# stops the build: "WHAT SOURCE is missing; REMEDY."
function(embed_file_array out name source what remedy)
  if(NOT EXISTS "${source}")
    message(FATAL_ERROR "${what} ${source} is missing; ${remedy}.")
  endif()
  file(READ "${source}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('[^']*',){24})" "\\1\n" bytes "${bytes}")
  set(${out} "const char ${name}[] = {\n${bytes}};\n" PARENT_SCOPE)
endfunction()

# Writes content to OUTPUT unless it holds that already: rewriting an unchanged file would
# rebuild the library for nothing.
function(write_generated_source output content)
  if(EXISTS "${output}")
    file(READ "${output}" old)
    if(old STREQUAL content)
      return()
    endif()
  endif()
  file(WRITE "${output}" "${content}")
endfunction()
