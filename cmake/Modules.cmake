# tessera_module(NAME SOURCES ... [DEPS ...])
#   One static library per source folder, named tessera_<NAME>. Includes are
#   written from src/ ("log/Logger.h"). DEPS names the libraries of the
#   folders it uses, all below it in the layer order.
function(tessera_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tessera_${name} STATIC ${M_SOURCES})
  target_include_directories(tessera_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tessera_${name} PUBLIC ${M_DEPS})
endfunction()

# tessera_test(NAME [PLATFORM] SOURCES ... [DEPS ...] [PROPERTIES ...])
#   One GoogleTest program per test folder, registered with CTest. A
#   PLATFORM program tests the stand-ins: it links tessera_platform and its
#   test support only, never the system's folders.
function(tessera_test name)
  cmake_parse_arguments(T "PLATFORM" "" "SOURCES;DEPS;PROPERTIES" ${ARGN})
  add_executable(test_${name} ${T_SOURCES})
  target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(T_PLATFORM)
    set(support tessera_platform_testsupport)
  else()
    set(support tessera_testsupport)
  endif()
  target_link_libraries(test_${name} PRIVATE ${support} ${T_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Tests find the built programs and libraries (the task-switch library,
  # the tools) and the source tree's examples through these.
  target_compile_definitions(test_${name} PRIVATE
    TESSERA_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TESSERA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(T_PROPERTIES)
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${T_PROPERTIES})
  else()
    gtest_discover_tests(test_${name} DISCOVERY_MODE PRE_TEST)
  endif()
endfunction()
