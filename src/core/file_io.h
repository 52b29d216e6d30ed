// The file reads under their former header name, for the window probe that includes it; the
// file modules are core/memory_budget, core/file_read and core/file_save.
#pragma once

#include "core/file_read.h"
