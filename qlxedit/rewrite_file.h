// Writing an edited image file anew: header and ID, colour map and image
// data, developer blocks, scan-line table, postage stamp, colour correction
// table, extension area and footer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lib/image_file.h"
#include "qlxedit/edit_options.h"
#include "qlxedit/edit_texts.h"

// Byte ranges (colour map, image data, developer blocks, stamps) are copied
// by copy_bytes: long ones file to file by the kernel, short ones (and
// whatever the kernel refuses) through one COPY_CHUNK buffer, so memory
// stays small and flat.

// The failure, if any (the output is then incomplete; the caller deletes
// it); a library status that explains it has been printed.  The edited record's trailer offsets are set to their values
// in the new file; a created stamp stays owned by the edited record.
EditFailure rewrite_file(FILE* in, FILE* out, const ImageFileInfo& input, ImageFileInfo& edited, bool input_is_format_2,
                         uint32_t input_size, const EditOptions& options);
