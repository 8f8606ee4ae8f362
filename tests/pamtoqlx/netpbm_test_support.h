// Helpers of the netpbm programs' tests: pictures decoded by PIL (and PAM
// through netpbm's pamtopng first), and the test's own reading of the QLX
// files pamtoqlx writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/peers.h"
#include "tests/support/qlx_fixture.h"
#include "tests/support/run_program.h"

namespace netpbmtest {

using fixture::Bytes;

struct Decoded {
    std::string mode;   // PIL's: L, RGB, RGBA, 1...
    uint32_t width = 0, height = 0;
    Bytes pixels;   // PIL's tobytes(), rows top first
};

inline std::string sh_quote(const std::string& s) { return "'" + s + "'"; }

// The picture PIL decodes from path (mode "1" as L, 16-bit grey reduced by
// PIL's own rule is avoided by the callers); empty mode when PIL fails.
inline Decoded pil_decode(const std::string& path, const char* convert_to = nullptr) {
    const std::string script =
        "import sys\n"
        "from PIL import Image\n"
        "im = Image.open(sys.argv[1])\n"
        "if len(sys.argv) > 2: im = im.convert(sys.argv[2])\n"
        "elif im.mode == '1': im = im.convert('L')\n"
        "sys.stdout.write('%s %d %d\\n' % (im.mode, im.size[0], im.size[1]))\n"
        "sys.stdout.write(im.tobytes().hex())\n";
    const std::string script_path = path + ".decode.py";
    testrun::write_file(script_path, Bytes(script.begin(), script.end()));
    int status = -1;
    const std::string out =
        peers::shell(sh_quote(peers::python_with_pil()) + " " + sh_quote(script_path) + " " + sh_quote(path) +
                         (convert_to ? std::string(" ") + convert_to : "") + " 2>/dev/null",
                     &status);
    std::remove(script_path.c_str());
    Decoded d;
    const size_t nl = out.find('\n');
    if (status != 0 || nl == std::string::npos) return d;
    char mode[16] = {};
    unsigned w = 0, h = 0;
    if (std::sscanf(out.substr(0, nl).c_str(), "%15s %u %u", mode, &w, &h) != 3) return d;
    d.mode = mode;
    d.width = w;
    d.height = h;
    for (size_t i = nl + 1; i + 1 < out.size(); i += 2)
        d.pixels.push_back(uint8_t(std::stoi(out.substr(i, 2), nullptr, 16)));
    return d;
}

// A PAM as netpbm's pamtopng turns it into PNG, decoded by PIL.
inline Decoded pam_decode(const std::string& pam_path) {
    const std::string png = pam_path + ".png";
    int status = -1;
    peers::shell("pamtopng " + sh_quote(pam_path) + " > " + sh_quote(png) + " 2>/dev/null", &status);
    Decoded d;
    if (status == 0) d = pil_decode(png);
    std::remove(png.c_str());
    return d;
}

// What the test reads from a QLX file: the header fields that matter and
// the pixels top-down, left to right, as grey, R,G,B or R,G,B,A.
struct QlxPicture {
    uint8_t image_type = 0, pixel_depth = 0, descriptor = 0;
    uint32_t width = 0, height = 0;
    bool footer = false;
    uint32_t extension_offset = 0;
    Bytes extension;   // the 495 bytes, when there is an extension area
    Bytes pixels;
};

inline bool read_qlx(const Bytes& file, QlxPicture& p) {
    if (file.size() < 18) return false;
    p.image_type = file[2];
    p.width = fixture::get_u16(file, 12);
    p.height = fixture::get_u16(file, 14);
    p.pixel_depth = file[16];
    p.descriptor = file[17];
    const uint32_t entry = (file[7] + 7u) / 8u;
    const size_t start = 18 + file[0] + size_t(fixture::get_u16(file, 5)) * entry;
    const uint32_t bpp = (p.pixel_depth + 7u) / 8u;
    const size_t count = size_t(p.width) * p.height;
    Bytes stored;
    if (p.image_type >= 9) {
        if (start > file.size()) return false;
        if (!fixture::rle_decode(Bytes(file.begin() + long(start), file.end()), p.width, p.height, bpp, stored))
            return false;
    } else {
        if (start + count * bpp > file.size()) return false;
        stored.assign(file.begin() + long(start), file.begin() + long(start + count * bpp));
    }
    const std::string signature = "KESTRALUME-XFILE.";
    p.footer =
        file.size() >= 26 + start && std::string(file.end() - 18, file.end() - 1) == signature && file.back() == 0;
    if (p.footer) {
        p.extension_offset = fixture::get_u32(file, file.size() - 26);
        if (p.extension_offset != 0 && p.extension_offset + 495 <= file.size())
            p.extension.assign(file.begin() + p.extension_offset, file.begin() + p.extension_offset + 495);
    }
    const bool top = p.descriptor & 0x20, right = p.descriptor & 0x10;
    const uint32_t out_bpp = bpp == 1 ? 1 : bpp;
    p.pixels.assign(count * out_bpp, 0);
    for (uint32_t s = 0; s < p.height; ++s) {
        const uint32_t y = top ? s : p.height - 1 - s;
        for (uint32_t i = 0; i < p.width; ++i) {
            const uint32_t x = right ? p.width - 1 - i : i;
            const uint8_t* px = &stored[(size_t(s) * p.width + i) * bpp];
            uint8_t* out = &p.pixels[(size_t(y) * p.width + x) * out_bpp];
            if (bpp == 1) {
                out[0] = px[0];
            } else if (bpp >= 3) {
                out[0] = px[2];
                out[1] = px[1];
                out[2] = px[0];
                if (bpp == 4) out[3] = px[3];
            } else {
                return false;
            }
        }
    }
    return true;
}

}   // namespace netpbmtest
