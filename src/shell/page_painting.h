// How the page's web process paints its layers. Without a GPU render node the machine's GL is a
// software renderer: painting the layers through it (shaders compiled by LLVM, rasterised on its
// threads) costs far more than painting them on the CPU, on the first frames most. There the
// web process is told to paint on the CPU; compositing, WebGL and the look stay as they are.
// An environment that already says how to paint is left as it is.
#pragma once

#include <string>

namespace korvane::shell {

// The environment variable that makes the web process paint its layers on the CPU.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Whether the folder of the machine's DRM devices holds a render node ("renderD…").
bool has_render_node(const std::string& dri_folder);

// Sets kCpuPaintingVariable to "1" where dri_folder has no render node and the variable is not
// set. Call before any thread is started (it changes the environment).
void choose_page_painting(const std::string& dri_folder = "/dev/dri");

// Whether choose_page_painting set the variable: the programs this one starts (a browser for a
// link, say) are given the environment without it, as this program was.
bool page_painting_chosen_here();

}  // namespace korvane::shell
