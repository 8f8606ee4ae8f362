// Writing PAM pictures: header and raw rows of maxval 255.
#include "convert/netpbm_writer.h"

// Emits a PAM as a text header followed by raw rows; one header call must precede the rows, and no
// state here checks their number or length.
const char* pam_tuple_type(NetpbmTuple tuple) {
    switch (tuple) {
        case NetpbmTuple::grey:
            return "GRAYSCALE";
        case NetpbmTuple::grey_alpha:
            return "GRAYSCALE_ALPHA";
        case NetpbmTuple::rgb:
            return "RGB";
        case NetpbmTuple::rgb_alpha:
            return "RGB_ALPHA";
    }
    return "RGB";
}

int pam_write_header(FILE* out, uint32_t width, uint32_t height, NetpbmTuple tuple) {
    // The tuple's enum value doubles as DEPTH, so rgb_alpha writes DEPTH 4 beside RGB_ALPHA.
    const int n = std::fprintf(out, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH %u\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", width,
                               height, unsigned(tuple), pam_tuple_type(tuple));
    return n < 0 ? -1 : 0;
}

int pam_write_row(FILE* out, const uint8_t* samples, size_t count) {
    if (count == 0) return 0;   // an empty row's buffer may be null
    // With one-byte items fwrite returns bytes accepted, so a partial row counts as failure.
    return std::fwrite(samples, 1, count, out) == count ? 0 : -1;
}
