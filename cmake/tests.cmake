find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB_RECURSE KORVANE_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*_test.cpp)
list(FILTER KORVANE_TEST_SOURCES EXCLUDE REGEX "/tests/(e2e|smoke|fuzz)/")
# Every test with a state home of its own.
add_executable(korvane_tests ${KORVANE_TEST_SOURCES} ${CMAKE_SOURCE_DIR}/tests/private_state_home.cpp)
target_link_libraries(korvane_tests PRIVATE korvane_fixtures korvane_shell_core korvane_asset_pack
  GTest::gtest_main GTest::gmock)
target_compile_definitions(korvane_tests PRIVATE
  KORVANE_INVOKE_PATH="${CMAKE_BINARY_DIR}/korvane-invoke"
  KORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
set_target_properties(korvane_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(korvane_tests korvane-invoke)
gtest_discover_tests(korvane_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# Fixture files on the command line, for the page tests.
add_executable(korvane-fixture ${CMAKE_SOURCE_DIR}/tools/korvane_fixture.cpp)
target_link_libraries(korvane-fixture PRIVATE korvane_fixtures)
set_target_properties(korvane-fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
