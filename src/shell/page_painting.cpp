/*
 * Looks for a render node among the DRM devices and, where there is none, sets the CPU painting
 * variable and remembers having done so.
 */
#include "shell/page_painting.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace korvane::shell {
namespace {
bool g_chosen_here = false;
}  // namespace

bool has_render_node(const std::string& dri_folder) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(dri_folder, error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

void choose_page_painting(const std::string& dri_folder) {
  // A variable that is already set, even to an empty value, is kept and leaves the flag false.
  g_chosen_here =
      !std::getenv(kCpuPaintingVariable) && !has_render_node(dri_folder) && setenv(kCpuPaintingVariable, "1", 0) == 0;
}

bool page_painting_chosen_here() { return g_chosen_here; }

}  // namespace korvane::shell
