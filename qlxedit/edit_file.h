// One file of the editor's loop: found, read, paused, edited, rewritten and
// put in place of the file it was read from.
#pragma once

#include <string>

#include "qlxedit/edit_options.h"

enum class FileOutcome { rewritten, rewritten_after_error, skipped, fatal, interrupted };

FileOutcome edit_one_file(const std::string& typed, const EditOptions& options);
