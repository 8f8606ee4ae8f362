// The opening of a picture that is read more than once: only a regular file
// can be read again from its start, so anything else is refused unopened.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "apps/stream_buffer.h"
#include "convert/picture_input.h"
#include "platform/files.h"

// An open picture file and what it is.
struct PictureFile {
    std::vector<char> buffer;   // the stream's buffer: declared first, so it outlives the stream
    FileHolder file;
    struct stat status {};   // the open file's status (an output must not name it)
};

// Opens name for reading when it leads to a regular file (a FIFO, a device
// or a folder is not opened at all) and the opened file is still one, with a
// stream buffer of buffer_size bytes (0 keeps the standard buffer).
// cannot_open otherwise.  A file the picture held before is closed first.
PictureFailure open_picture_file(const std::string& name, PictureFile& picture,
                                 size_t buffer_size = STREAM_BUFFER_SIZE);
