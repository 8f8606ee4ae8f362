// The words both reports use for the header's codes and the data's form.
#include "qlxinfo/vocabulary.h"

#include "lib/header.h"

// Maps header codes, an alpha attribute code and the data form to fixed English words, so that
// both reports say the same thing. Each function is a plain lookup that keeps no state and gives
// an answer for codes it has no name for. Most return string literals, which the caller must not
// free; pixel_layout_words returns a std::string because one of its answers contains a computed
// number.
const char* image_type_words(uint8_t t) {
    switch (ImageType(t)) {
        case ImageType::none:
            return "no image data";
        case ImageType::mapped:
            return "uncompressed color-mapped";
        case ImageType::true_color:
            return "uncompressed true-color";
        case ImageType::grey:
            return "uncompressed black-and-white";
        case ImageType::run_length_mapped:
            return "run-length color-mapped";
        case ImageType::run_length_true_color:
            return "run-length true-color";
        case ImageType::run_length_grey:
            return "run-length black-and-white";
        case ImageType::obsolete_compressed:
        case ImageType::obsolete_compressed_2:
            return "compressed color-mapped (obsolete)";
        case ImageType::obsolete_four_pass:
        case ImageType::obsolete_four_pass_2:
            return "compressed color-mapped, four-pass (obsolete)";
        default:
            // Reached only by codes that no case above names, so the application test cannot
            // override a named type.
            return is_application_type(t) ? "application-specific" : "unknown";
    }
}

const char* color_map_type_words(uint8_t t) {
    switch (ColorMapType(t)) {
        case ColorMapType::absent:
            return "no color map";
        case ColorMapType::present:
            return "color map present";
        default:
            return "undefined";
    }
}

// The result of descriptor_corner indexes the table directly, so it must be 0 to 3, and the order
// of the four strings must match its values: 0 gives "bottom left", 3 "top right".
const char* corner_words(uint8_t descriptor) {
    static const char* const corners[] = {"bottom left", "bottom right", "top left", "top right"};
    return corners[descriptor_corner(descriptor)];
}

const char* interleave_words(uint8_t descriptor) {
    // Only the interleave part of the descriptor is examined; its other bits do not affect the
    // words.
    switch (Interleave(descriptor_interleave(descriptor))) {
        case Interleave::none:
            return "none";
        case Interleave::two_way:
            return "two-way (obsolete)";
        case Interleave::four_way:
            return "four-way (obsolete)";
        default:
            return "undefined";
    }
}

const char* alpha_attributes_words(uint8_t a) {
    switch (AlphaAttributes(a)) {
        case AlphaAttributes::none:
            return "no alpha data";
        case AlphaAttributes::undefined_ignored:
            return "undefined alpha data, can be ignored";
        case AlphaAttributes::undefined_retained:
            return "undefined alpha data, to be retained";
        case AlphaAttributes::useful:
            return "useful alpha data";
        case AlphaAttributes::premultiplied:
            return "pre-multiplied alpha data";
        default:
            return "undefined";
    }
}

std::string pixel_layout_words(const ImageHeader& h) {
    // The type tests below use what raw_type_of makes of the image type, not the stored code
    // itself.
    const uint8_t base = raw_type_of(h.image_type);
    switch (bytes_per_pixel(h)) {
        case 0:
            return "no bytes";
        case 1:
            // One byte can be an index or a level, so only here does the image type decide; the
            // colour-mapped test comes first.
            return is_color_mapped_type(base) ? "color map index" : is_grey_type(base) ? "grey level" : "one byte";
        case 2:
            // By this layout the word 0x7C00 has all five red bits set and nothing else.
            return "5-5-5 word: blue bits 0-4, green 5-9, red 10-14, attribute bit 15";
        case 3:
            return "blue, green, red";
        case 4:
            return "blue, green, red, attribute";
        default:
            // Other sizes are reported by number, so 5 gives "5 bytes".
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
    // Serves a value outside the enum. With no default in the switch, compilers can point out an
    // enumerator that lacks a case.
    return "unknown";
}
