# Warnings and definitions shared by every target of the project's own code.
add_library(pelicarta_options INTERFACE)
target_compile_options(pelicarta_options INTERFACE -Wall -Wextra -Werror)
target_compile_definitions(pelicarta_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS)
target_include_directories(pelicarta_options INTERFACE ${PROJECT_SOURCE_DIR})

if(PELICARTA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# pelicarta_area(<name> <sources...> [LINKS <libs...>]) declares one static library of the logic.
function(pelicarta_area name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_link_libraries(${name} PUBLIC pelicarta_options ${ARG_LINKS})
endfunction()

# libFuzzer build (clang only): every library is instrumented for coverage and
# the sanitizers; tests/fuzz links its targets with the fuzzer's own main.
option(PELICARTA_FUZZ "Build the libFuzzer targets of tests/fuzz (needs clang)" OFF)
if(PELICARTA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PELICARTA_FUZZ needs clang (CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
