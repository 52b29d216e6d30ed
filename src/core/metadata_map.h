// Metadata: text keys to text values, iterated and written in ascending order of the keys'
// UTF-8 bytes; inserting a present key replaces its value.
#pragma once

#include <map>
#include <string>

namespace korvane {

using MetadataMap = std::map<std::string, std::string>;

}  // namespace korvane
