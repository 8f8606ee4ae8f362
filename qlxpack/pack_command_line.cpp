// The qlxpack command line and file loop: options, banner, usage text,
// prompt, per-file checks and the in-place replacement of each file.
#include "pack_command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include "console.h"
#include "field_io.h"
#include "files.h"
#include "image_header.h"
#include "trailer.h"

namespace {

// Streams read and written through larger buffers than stdio's default.
constexpr size_t STREAM_BUFFER = 64 * 1024;

// Only the first character is tested, so a lone "-" counts as an option and an empty argument as a
// file name. parse_pack_options and run_qlxpack share this test, which keeps the names counted and
// the names processed the same.
bool is_option(const char* arg) { return arg[0] == '-'; }

}  // namespace

void print_pack_banner() { std::printf("\n"); }

void print_pack_usage() {
    std::printf("Usage: qlxpack [options] [file1] [file2...]\n");
    std::printf("  where options can be:\n");
    std::printf("    -unpack\t\tuncompress image data\n");
    std::printf("    -32to24\t\tconvert 32 bit image to 24 bit image\n");
    std::printf("    -version\t\treport version number\n");
}

// Option words match without regard to case, and repeating one changes nothing.
int parse_pack_options(int argc, const char* const* argv, PackMode& mode) {
    int names = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (!is_option(arg)) {
            ++names;
            continue;
        }
        const char* word = arg + 1;
        if (strcasecmp(word, "unpack") == 0) {
            mode.unpack = true;
        } else if (strcasecmp(word, "32to24") == 0) {
            mode.to_24_bits = true;
        } else if (strcasecmp(word, "version") == 0) {
            print_pack_banner();
            return PACK_END_PROGRAM;
        } else {
            print_pack_usage();
            return PACK_END_PROGRAM;
        }
    }
    return names;
}

int pack_one_file(const std::string& typed_name, const PackMode& mode) {
    std::string name = typed_name;
    FileStatus status;
    if (resolve_file_name(name, &status) == 0) {
        std::printf("Unable to open image file %s\n", name.c_str());
        return -1;
    }
    console_clear_screen();
    std::printf("Processing QLX File: %s\n", name.c_str());

    if (!status.is_regular) {
        std::printf("%s is not a regular file.\n", name.c_str());
        return -1;
    }
    // The stream keeps using this memory until it is closed, so the buffer is declared before the
    // holder: locals are destroyed in reverse order, and the stream goes first.
    std::vector<char> in_buffer(STREAM_BUFFER);
    FileHolder in(std::fopen(name.c_str(), "rb"));
    if (!in) {
        std::printf("Unable to read image file %s: %s\n", name.c_str(), std::strerror(errno));
        return -1;
    }
    // Must come before the first read, as setvbuf is only valid on a stream not yet used.
    std::setvbuf(in.get(), in_buffer.data(), _IOFBF, in_buffer.size());

    auto info = std::make_unique<ImageFileInfo>();
    read_image_header(in.get(), *info);

    const FooterResult footer = read_file_footer(in.get(), status.size, *info);
    if (footer == FooterResult::failure) return -1;
    if (footer == FooterResult::format_2) {
        std::printf("Input file must be original QLX format.\n");
        return -1;
    }

    const std::string temp_name = temporary_name(name);
    std::vector<char> out_buffer(STREAM_BUFFER);
    FileHolder out(create_temporary_file(temp_name));
    if (!out) {
        std::printf("Unable to create output file.\n");
        return -1;
    }
    std::setvbuf(out.get(), out_buffer.data(), _IOFBF, out_buffer.size());

    if (convert_image_data(in.get(), out.get(), info->header, info->image_id, mode) != 0) {
        // A conversion can fail after part of the copy is written, so the partial copy is dropped
        // and the file keeps its old contents.
        discard_temporary(out, temp_name);
        return -1;
    }
    in.close();
    if (replace_with_temporary(out, temp_name, name) != 0) {
        std::printf("Unable to replace %s with its converted copy.\n", name.c_str());
        return -1;
    }
    return 0;
}

int run_qlxpack(int argc, const char* const* argv) {
    PackMode mode;
    if (argc <= 1) {
        print_pack_banner();
        std::printf("Enter name of file to examine: ");
        // The prompt ends without a newline, so it could otherwise sit in stdout's buffer while
        // the program waits for input.
        std::fflush(stdout);
        std::string name;
        console_read_line(name);
        if (name.empty()) return 0;
        // Nothing has set a flag on this path, so a name typed at the prompt is compressed.
        return pack_one_file(name, mode) == 0 ? 0 : 1;
    }
    const int names = parse_pack_options(argc, argv, mode);
    // Options without a name, as in "qlxpack -unpack", end here with status 0 and no prompt.
    if (names == PACK_END_PROGRAM || names == 0) return 0;
    int status = 0;
    // A second pass, once all options are known: for "a -unpack b" the first pass counts 2 names
    // and sets unpack, so both a and b are unpacked.
    for (int i = 1; i < argc; ++i) {
        if (is_option(argv[i])) continue;
        // A failed file makes the exit status 1 but does not stop the files after it.
        if (pack_one_file(argv[i], mode) != 0) status = 1;
    }
    return status;
}
