// The words both reports use for the header's codes and the data's form.
#include "qlxinfo/vocabulary.h"

#include "lib/header.h"

const char* image_type_words(uint8_t t) {
    switch (t) {
        case 0:
            return "no image data";
        case 1:
            return "uncompressed color-mapped";
        case 2:
            return "uncompressed true-color";
        case 3:
            return "uncompressed black-and-white";
        case 9:
            return "run-length color-mapped";
        case 10:
            return "run-length true-color";
        case 11:
            return "run-length black-and-white";
        case 32:
        case 34:
            return "compressed color-mapped (obsolete)";
        case 33:
        case 35:
            return "compressed color-mapped, four-pass (obsolete)";
        default:
            return t >= 128 ? "application-specific" : "unknown";
    }
}

const char* color_map_type_words(uint8_t t) {
    switch (t) {
        case 0:
            return "no color map";
        case 1:
            return "color map present";
        default:
            return "undefined";
    }
}

const char* corner_words(uint8_t descriptor) {
    static const char* const corners[] = {"bottom left", "bottom right", "top left", "top right"};
    return corners[(descriptor >> 4) & 3];
}

const char* interleave_words(uint8_t descriptor) {
    switch (descriptor >> 6) {
        case 0:
            return "none";
        case 1:
            return "two-way (obsolete)";
        case 2:
            return "four-way (obsolete)";
        default:
            return "undefined";
    }
}

const char* alpha_attributes_words(uint8_t a) {
    switch (a) {
        case 0:
            return "no alpha data";
        case 1:
            return "undefined alpha data, can be ignored";
        case 2:
            return "undefined alpha data, to be retained";
        case 3:
            return "useful alpha data";
        case 4:
            return "pre-multiplied alpha data";
        default:
            return "undefined";
    }
}

std::string pixel_layout_words(const ImageHeader& h) {
    const uint8_t base = is_run_length_type(h.image_type) ? uint8_t(h.image_type - 8) : h.image_type;
    switch (bytes_per_pixel(h)) {
        case 0:
            return "no bytes";
        case 1:
            return base == 1 ? "color map index" : base == 3 ? "grey level" : "one byte";
        case 2:
            return "5-5-5 word: blue bits 0-4, green 5-9, red 10-14, attribute bit 15";
        case 3:
            return "blue, green, red";
        case 4:
            return "blue, green, red, attribute";
        default:
            return std::to_string(bytes_per_pixel(h)) + " bytes";
    }
}

const char* data_form_key(DataForm form) {
    switch (form) {
        case DataForm::none:
            return "none";
        case DataForm::raw:
            return "raw";
        case DataForm::run_length:
            return "run_length";
        case DataForm::unknown:
            return "unknown";
    }
    return "unknown";
}
