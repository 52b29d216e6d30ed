# The desktop application: GTK 3 window with a WebKitGTK web view over the embedded page.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
file(GLOB_RECURSE KORVANE_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/*.cpp)
add_executable(korvane ${CMAKE_SOURCE_DIR}/src/main.cpp ${KORVANE_SHELL_SOURCES})
target_link_libraries(korvane PRIVATE korvane_core PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::BROTLI)
set_target_properties(korvane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
