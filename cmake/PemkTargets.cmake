# pemk_library(NAME DIR DEPS...)
# Builds every .cpp of DIR (recursively) into the static library pemk_NAME.
# Folders that hold no source yet get an interface target, so later folders can
# link to them already. pemk_all collects every library for programs and tests.
add_library(pemk_all INTERFACE)

function(pemk_library name dir)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.h ${CMAKE_SOURCE_DIR}/${dir}/*.qrc)
  list(FILTER srcs INCLUDE REGEX "\\.(cpp|qrc)$")
  if(srcs)
    add_library(pemk_${name} STATIC ${srcs})
    target_include_directories(pemk_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(pemk_${name} PUBLIC ${ARGN})
  else()
    add_library(pemk_${name} INTERFACE)
    target_include_directories(pemk_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(pemk_${name} INTERFACE ${ARGN})
  endif()
  target_link_libraries(pemk_all INTERFACE pemk_${name})
endfunction()

# pemk_test_folder(NAME DIR DEPS...)
# One GoogleTest program per tests/ folder, built from all its .cpp files. The folders of the
# source and build trees reach the tests through tests/support (a generated file), never through
# the compile line: the compiler cache then serves a checkout in any folder.
function(pemk_test_folder name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${ARGN} pemk_testsupport GTest::gtest GTest::gmock)
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PEMK_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}"
               TIMEOUT 600)
endfunction()
