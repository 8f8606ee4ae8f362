// Writing an edited image file anew: header and ID, colour map and image
// data, developer blocks, scan-line table, postage stamp, colour correction
// table, extension area and footer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "edit_options.h"
#include "image_file.h"

// Byte ranges (colour map, image data, developer blocks, stamps) move
// through one COPY_CHUNK buffer (copy_bytes), so memory stays small and flat.

// 0 on success, -1 on failure (the output is then incomplete; the caller
// deletes it).  The edited record's trailer offsets are set to their values
// in the new file; a created stamp stays owned by the edited record.
int rewrite_file(FILE* in, FILE* out, const ImageFileInfo& input, ImageFileInfo& edited, bool input_is_format_2,
                 uint32_t input_size, const EditOptions& options);
