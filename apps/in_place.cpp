// The in-place file loop: find, open, header and footer, temporary copy, rename.
#include "apps/in_place.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

#include "apps/report.h"
#include "apps/file_names.h"
#include "platform/console.h"
#include "platform/escape.h"
#include "platform/signals.h"

namespace {

// Streams read and written through larger buffers than stdio's default.
constexpr size_t STREAM_BUFFER = 64 * 1024;

}   // namespace

bool open_image_file(ImageFile& file, const std::string& typed, const InPlaceTexts& texts) {
    file.typed = typed;
    file.name = typed;
    if (!resolve_file_name(file.name, &file.status)) {
        std::printf("Unable to open image file %s\n", shown_name(typed).c_str());
        return false;
    }
    std::fflush(stdout);
    console_clear_screen();
    std::printf(texts.heading, shown_name(file.name).c_str());
    if (!file.status.is_regular) {
        std::printf(texts.not_regular, shown_name(file.name).c_str());
        return false;
    }
    // The mode bits decide, so the file is not replaced behind the back of
    // its owner even when the program runs as root.
    struct stat st;
    if (stat(file.name.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) {
        std::printf("%s is read-only.\n", shown_name(file.name).c_str());
        return false;
    }
    file.buffer.assign(STREAM_BUFFER, 0);
    file.in.f = std::fopen(file.name.c_str(), "rb");
    if (!file.in) {
        std::printf(texts.unreadable, shown_name(file.name).c_str(), std::strerror(errno));
        return false;
    }
    std::setvbuf(file.in.get(), file.buffer.data(), _IOFBF, file.buffer.size());
    if (file_state(file.in.get(), file.opened) != 0) {
        std::printf(texts.unreadable, shown_name(file.name).c_str(), std::strerror(errno));
        return false;
    }
    clear_image_file_info(file.info);
    read_image_header(file.in.get(), file.info);
    const Status footer = read_file_footer(file.in.get(), file.status.size, file.info.footer, &file.format_2);
    if (footer != Status::ok) {
        print_status(stdout, footer);
        return false;
    }
    return true;
}

ReplaceResult replace_in_place(ImageFile& file, const std::function<int(FILE* in, FILE* out)>& write) {
    // A symbolic link stays: the file it names is replaced, so the copy is
    // made beside that file, where the rename can reach it.
    std::string target;
    if (follow_links(file.name, target) != 0) {
        std::printf("Unable to create output file.\n");
        return ReplaceResult::not_created;
    }
    const std::string temp_name = temporary_name(target);
    std::vector<char> out_buffer(STREAM_BUFFER);
    int slot = -1;
    int reason = 0;
    FileHolder out;
    {
        const InterruptsHeld held;   // created and registered as one step
        out.f = create_temporary_file(temp_name);
        reason = errno;
        if (out) slot = remove_on_interrupt(temp_name.c_str());
    }
    if (!out) {
        std::printf("Unable to create output file.\n");
        // A temporary file of that name is never overwritten; one left by a
        // killed run would block the file for good without this line.
        if (reason == EEXIST)
            std::printf("%s is left from an interrupted run and may be removed.\n", shown_name(temp_name).c_str());
        return ReplaceResult::not_created;
    }
    std::setvbuf(out.get(), out_buffer.data(), _IOFBF, out_buffer.size());
    if (write(file.in.get(), out.get()) != 0) {
        discard_temporary(out, temp_name);
        forget_on_interrupt(slot);
        return ReplaceResult::not_written;
    }
    file.in.close();
    const int rc = replace_with_temporary(out, temp_name, file.name, &file.opened);
    forget_on_interrupt(slot);
    if (rc == -2) {
        std::printf("%s was changed by another program during the run and is left as it is now.\n",
                    shown_name(file.name).c_str());
        return ReplaceResult::changed;
    }
    return rc == 0 ? ReplaceResult::replaced : ReplaceResult::not_replaced;
}
