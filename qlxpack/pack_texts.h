// qlxpack's fixed texts: banner, usage and the file loop's messages.
#pragma once

#include "apps/in_place.h"

inline constexpr InPlaceTexts PACK_TEXTS = {
    "Processing QLX File: %s\n",
    "%s is not a regular file.\n",
    "Unable to read image file %s: %s\n",
};

void print_pack_banner();
void print_pack_usage();
