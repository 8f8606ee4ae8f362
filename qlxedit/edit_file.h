// One file of the editor's loop: found, read, paused, edited, rewritten and
// put in place of the file it was read from.
#pragma once

#include <string>

#include "apps/in_place_frame.h"
#include "qlxedit/edit_options.h"

// failed also when a table or stamp that could not be read was left out of
// the rewritten file.

FileOutcome edit_one_file(const std::string& typed, const EditOptions& options);
