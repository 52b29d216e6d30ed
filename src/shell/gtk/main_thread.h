// Hands work to the GTK main thread, the only thread that may touch GTK and WebKit. Called on the
// main thread itself (inside the event loop), the work runs at once; from any other thread it is
// queued in order behind what was posted before.
#pragma once

#include <functional>

namespace korvane::shell {

void post_to_main(std::function<void()> work);

}  // namespace korvane::shell
