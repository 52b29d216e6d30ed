// The paths of a drop: the file: URIs of a "text/uri-list" (RFC 2483: one URI a line, lines that
// begin with "#" are comments), each turned into its local path; other URIs are left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::shell {

std::vector<std::string> paths_from_uri_list(std::string_view uri_list);

}  // namespace korvane::shell
