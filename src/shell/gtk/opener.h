// The opener: hands a URL within the opener's scope (mailto:, tel:, http:, https:) to the
// desktop's default handler for its scheme, never through a shell; file: addresses never go.
#pragma once

#include <functional>
#include <string>

#include "core/result.h"

namespace korvane::shell {

void open_url(const std::string& url, std::function<void(Result<void>)> done);

}  // namespace korvane::shell
