/*
 * Converts whole strings between code page 866 and UTF-8, using the glyph table and the
 * single-character decoder of the header.
 */
#include "platform/cp866.h"

namespace cp866 {

void append_utf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

std::string to_utf8(std::string_view bytes) {
    std::string out;
    // The glyph table holds no character above 0xFFFF, so three bytes for each input byte is the
    // upper limit and the string never grows again.
    out.reserve(bytes.size() * 3);
    for (unsigned char b : bytes) append_utf8(out, glyph_table[b]);
    return out;
}

std::optional<std::string> from_utf8(std::string_view utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        auto ch = decode_utf8(utf8, i);
        if (!ch) return std::nullopt;
        // Must come before the lookup: the table maps bytes 0x00-0x1F to glyphs, so from_unicode
        // finds no byte for a line feed and the whole text would be rejected.
        if (*ch < 0x20) { out += static_cast<char>(*ch); continue; }
        auto byte = from_unicode(*ch);
        if (!byte) return std::nullopt;
        out += static_cast<char>(*byte);
    }
    return out;
}

}  // namespace cp866
