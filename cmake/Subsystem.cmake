# nuvro_tests(NAME SOURCES... LIBS ...): one GoogleTest binary per subsystem, registered with CTest.
function(nuvro_tests name)
  if(NOT NUVRO_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_precompile_headers(${name} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

set(NUVRO_INCLUDE_ROOTS ${CMAKE_BINARY_DIR}/include)
# nuvro_subsystem_headers(NAME): the headers of src/NAME, included as "NAME/x.h", are found by
# the library nuvro_NAME and by whatever links it, and by nothing else. Each folder gets an
# include root of its own holding a single link, NAME, to the folder.
function(nuvro_subsystem_headers name)
  set(root ${NUVRO_INCLUDE_ROOTS}/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${name} ${root}/${name} SYMBOLIC)
  target_include_directories(nuvro_${name} PUBLIC ${root})
endfunction()
