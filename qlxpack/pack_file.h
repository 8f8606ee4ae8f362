// One file of qlxpack's loop: opened, converted into its temporary copy and
// put in place of the file it was read from.
#pragma once

#include <string>

#include "apps/in_place_frame.h"
#include "qlxpack/image_conversion.h"

FileOutcome pack_one_file(const std::string& typed, const PackMode& mode);
