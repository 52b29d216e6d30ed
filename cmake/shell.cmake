# The desktop application: GTK 3 window with a WebKitGTK web view over the embedded page.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

# The page build (ui/dist, made by `npm run build` in ui/, which scripts/build.sh runs first)
# becomes the embedded asset table. The step runs on every build and rewrites its outputs only
# when the page changed; a missing ui/dist stops the build with a message.
set(KORVANE_PAGE_DIR ${CMAKE_SOURCE_DIR}/ui/dist CACHE PATH "The page build to embed")
set(KORVANE_GENERATED ${CMAKE_BINARY_DIR}/generated)
file(MAKE_DIRECTORY ${KORVANE_GENERATED})
add_executable(embed_assets tools/embed_assets.cpp)
target_link_libraries(embed_assets PRIVATE korvane_asset_pack)
add_custom_target(korvane_page_assets
  COMMAND embed_assets ${KORVANE_PAGE_DIR} ${KORVANE_GENERATED}/page_assets.bin
          ${KORVANE_GENERATED}/embedded_assets.cpp
  BYPRODUCTS ${KORVANE_GENERATED}/page_assets.bin ${KORVANE_GENERATED}/embedded_assets.cpp
  COMMENT "Embedding the page build ${KORVANE_PAGE_DIR}"
  VERBATIM)
set_source_files_properties(${KORVANE_GENERATED}/embedded_assets.cpp PROPERTIES
  GENERATED TRUE OBJECT_DEPENDS ${KORVANE_GENERATED}/page_assets.bin)
add_library(korvane_embedded_assets STATIC ${KORVANE_GENERATED}/embedded_assets.cpp)
target_link_libraries(korvane_embedded_assets PUBLIC korvane_shell_core)
add_dependencies(korvane_embedded_assets korvane_page_assets)

file(GLOB KORVANE_SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/shell/gtk/*.cpp)
add_library(korvane_shell STATIC ${KORVANE_SHELL_SOURCES})
target_link_libraries(korvane_shell PUBLIC korvane_shell_core korvane_embedded_assets PkgConfig::GTK3 PkgConfig::WEBKIT)

# The page's web process extension (src/shell/page_extension), in web-extensions/ beside the
# programs in the build tree; installed below the library folder, which the shell finds from its
# own folder (the installation may be moved as a whole). The web process is never built with sanitizers, and a
# sanitizer's runtime cannot be loaded into it: the extension is built without them.
pkg_check_modules(WEBKIT_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(korvane-page-extension MODULE ${CMAKE_SOURCE_DIR}/src/shell/page_extension/page_extension.cpp)
target_include_directories(korvane-page-extension PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(korvane-page-extension PRIVATE PkgConfig::WEBKIT_EXTENSION)
get_target_property(KORVANE_EXTENSION_OPTIONS korvane-page-extension COMPILE_OPTIONS)
list(FILTER KORVANE_EXTENSION_OPTIONS EXCLUDE REGEX "sanitize")
set_target_properties(korvane-page-extension PROPERTIES
  PREFIX "" COMPILE_OPTIONS "${KORVANE_EXTENSION_OPTIONS}" LINK_OPTIONS ""
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/web-extensions)

include(GNUInstallDirs)
set(KORVANE_EXTENSION_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/korvane/web-extensions)
file(RELATIVE_PATH KORVANE_EXTENSION_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
  ${CMAKE_INSTALL_PREFIX}/${KORVANE_EXTENSION_INSTALL_DIR})
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/shell/gtk/bulk_reply.cpp PROPERTIES
  COMPILE_DEFINITIONS KORVANE_INSTALLED_EXTENSIONS="${KORVANE_EXTENSION_FROM_BIN}")

add_executable(korvane ${CMAKE_SOURCE_DIR}/src/main.cpp)
target_link_libraries(korvane PRIVATE korvane_shell)
set_target_properties(korvane PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(korvane korvane-page-extension)
install(TARGETS korvane korvane-invoke RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS korvane-page-extension LIBRARY DESTINATION ${KORVANE_EXTENSION_INSTALL_DIR})

# The real shell driven from inside, for the smoke test and the benchmarks (tests/smoke/).
add_executable(korvane-probe ${CMAKE_SOURCE_DIR}/tests/smoke/korvane_probe.cpp)
target_link_libraries(korvane-probe PRIVATE korvane_shell)
set_target_properties(korvane-probe PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(korvane-probe korvane-page-extension)
