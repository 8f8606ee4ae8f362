// Opening a picture file that is read more than once.
#include "convert/picture_file.h"

// Checks the name before opening it and the open stream again afterwards, then installs the
// caller's buffer size while nothing has been read yet, as setvbuf requires.
PictureFailure open_picture_file(const std::string& name, PictureFile& picture, size_t buffer_size) {
    picture.file.close();
    picture.buffer.clear();
    if (stat(name.c_str(), &picture.status) != 0 || !S_ISREG(picture.status.st_mode))
        return PictureFailure::cannot_open;
    picture.file.f = std::fopen(name.c_str(), "rb");
    if (!picture.file) return PictureFailure::cannot_open;
    // The name may lead elsewhere by now; this status belongs to the opened file itself.
    if (fstat(fileno(picture.file.get()), &picture.status) != 0 || !S_ISREG(picture.status.st_mode))
        return PictureFailure::cannot_open;
    if (buffer_size > 0) {
        picture.buffer.resize(buffer_size);
        std::setvbuf(picture.file.get(), picture.buffer.data(), _IOFBF, picture.buffer.size());
    }
    return PictureFailure::ok;
}
