# The office backend of the real office suite (office.backend "libreoffice").
#
# TESSERA_LIBREOFFICE: ON builds it and stops with a clear message when the
# suite's SDK is missing; OFF leaves it out; AUTO (the default) builds it
# when the SDK is installed (scripts/setup.sh installs it).
#
# The C++ headers of the suite's interfaces are not installed as such: the
# SDK's cppumaker generates them from the installed type libraries into the
# build folder.
set(TESSERA_LIBREOFFICE AUTO CACHE STRING "Build the office backend of the real office suite (AUTO, ON, OFF)")
set(TESSERA_LIBREOFFICE_HOME /usr/lib/libreoffice CACHE PATH "Where the office suite and its SDK are installed")

function(tessera_find_libreoffice out)
  set(${out} FALSE PARENT_SCOPE)
  if(TESSERA_LIBREOFFICE STREQUAL "OFF" OR TESSERA_FUZZ)
    return()
  endif()
  set(home ${TESSERA_LIBREOFFICE_HOME})
  find_program(LO_CPPUMAKER cppumaker HINTS ${home}/sdk/bin NO_DEFAULT_PATH)
  find_path(LO_INCLUDE sal/config.h HINTS /usr/include/libreoffice ${home}/sdk/include)
  find_file(LO_TYPES types.rdb HINTS ${home}/program NO_DEFAULT_PATH)
  find_file(LO_OFFAPI offapi.rdb HINTS ${home}/program/types NO_DEFAULT_PATH)
  set(missing "")
  foreach(v LO_CPPUMAKER LO_INCLUDE LO_TYPES LO_OFFAPI)
    if(NOT ${v})
      list(APPEND missing ${v})
    endif()
  endforeach()
  foreach(lib uno_cppu uno_cppuhelpergcc3 uno_sal uno_salhelpergcc3)
    find_library(LO_LIB_${lib} ${lib} HINTS ${home}/sdk/lib NO_DEFAULT_PATH)
    if(NOT LO_LIB_${lib})
      list(APPEND missing lib${lib})
    endif()
  endforeach()
  if(missing)
    if(TESSERA_LIBREOFFICE STREQUAL "ON")
      message(FATAL_ERROR "TESSERA_LIBREOFFICE=ON but the office suite's SDK is incomplete (missing: ${missing}); "
                          "install libreoffice-dev, libreoffice-calc, libreoffice-writer and libreoffice-impress "
                          "(scripts/setup.sh does)")
    endif()
    message(STATUS "office backend \"libreoffice\": not built (SDK not found: ${missing})")
    return()
  endif()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# Adds the backend's sources to `target` with the generated headers.
function(tessera_add_libreoffice target)
  set(gen ${CMAKE_CURRENT_BINARY_DIR}/generated/uno)
  set(stamp ${gen}/headers.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${gen}
    COMMAND ${LO_CPPUMAKER} -Gc -O${gen} ${LO_TYPES} ${LO_OFFAPI}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${LO_TYPES} ${LO_OFFAPI}
    COMMENT "Generating the office suite's C++ interface headers")
  add_custom_target(${target}_uno_headers DEPENDS ${stamp})
  target_sources(${target} PRIVATE ${ARGN})
  add_dependencies(${target} ${target}_uno_headers)
  set_source_files_properties(${ARGN} PROPERTIES
    INCLUDE_DIRECTORIES "${gen};${LO_INCLUDE}"
    COMPILE_DEFINITIONS "LINUX;UNX;CPPU_ENV=gcc3"
    COMPILE_OPTIONS "-Wno-unused-parameter;-Wno-deprecated-declarations")
  target_link_libraries(${target} PUBLIC ${LO_LIB_uno_cppuhelpergcc3} ${LO_LIB_uno_cppu} ${LO_LIB_uno_salhelpergcc3}
                        ${LO_LIB_uno_sal})
  # The helper library needs the suite's private libraries of its program folder.
  target_link_options(${target} INTERFACE "LINKER:-rpath-link,${TESSERA_LIBREOFFICE_HOME}/program"
                      "LINKER:-rpath,${TESSERA_LIBREOFFICE_HOME}/program")
endfunction()
