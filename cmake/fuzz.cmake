# libFuzzer targets: tests/fuzz/NAME_fuzz.cpp, each optionally with tests/fuzz/NAME_seeds.cpp, a
# program that writes seed inputs (made by the fixture writers) into the folder it is given. The
# targets may build their inputs with the fixture writers too.
file(GLOB KORVANE_FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
foreach(src ${KORVANE_FUZZ_SOURCES})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE korvane_fixtures)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  string(REGEX REPLACE "_fuzz$" "" base ${name})
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/fuzz/${base}_seeds.cpp)
    add_executable(${base}_seeds ${CMAKE_SOURCE_DIR}/tests/fuzz/${base}_seeds.cpp)
    target_link_libraries(${base}_seeds PRIVATE korvane_fixtures)
    set_target_properties(${base}_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endif()
endforeach()
