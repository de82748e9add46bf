// Code page 866: the screen's and the log file's character set.
// Every byte 0x00-0xFF has a glyph (0x00-0x1F and 0x7F as the PC draws them), so any byte a
// drive supplies can be shown without reaching the terminal as a control character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp866 {

constexpr std::array<char32_t, 256> make_glyph_table() {
    std::array<char32_t, 256> t{};
    constexpr char32_t low[32] = {
        0x2007, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
        0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
        0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
        0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
    constexpr char32_t box[48] = {
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
        0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
        0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
        0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
        0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580};
    constexpr char32_t top[16] = {
        0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,
        0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0};
    for (int i = 0; i < 32; ++i) t[i] = low[i];
    for (int i = 0x20; i < 0x7F; ++i) t[i] = static_cast<char32_t>(i);
    t[0x7F] = 0x2302;
    for (int i = 0; i < 32; ++i) t[0x80 + i] = 0x0410 + i;  // А-Я
    for (int i = 0; i < 16; ++i) t[0xA0 + i] = 0x0430 + i;  // а-п
    for (int i = 0; i < 48; ++i) t[0xB0 + i] = box[i];
    for (int i = 0; i < 16; ++i) t[0xE0 + i] = 0x0440 + i;  // р-я
    for (int i = 0; i < 16; ++i) t[0xF0 + i] = top[i];
    return t;
}

// The Unicode character drawn for each byte.
inline constexpr std::array<char32_t, 256> glyph_table = make_glyph_table();

constexpr char32_t to_unicode(uint8_t byte) { return glyph_table[byte]; }

// The byte whose glyph is `ch`, if any.
constexpr std::optional<uint8_t> from_unicode(char32_t ch) {
    if (ch >= 0x20 && ch < 0x7F) return static_cast<uint8_t>(ch);
    for (int i = 0; i < 256; ++i)
        if (glyph_table[i] == ch) return static_cast<uint8_t>(i);
    return std::nullopt;
}

// Decodes the UTF-8 character at `i` and moves `i` past it. A malformed sequence gives
// nullopt, with `i` past its lead byte and the continuation bytes before the break, so that the
// byte that broke it is read next.
template <typename Char>
constexpr std::optional<char32_t> decode_utf8(std::basic_string_view<Char> s, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(s[i++]);
    if (lead < 0x80) return lead;
    int extra;
    char32_t ch;
    if ((lead & 0xE0) == 0xC0) { extra = 1; ch = lead & 0x1F; }
    else if ((lead & 0xF0) == 0xE0) { extra = 2; ch = lead & 0x0F; }
    else if ((lead & 0xF8) == 0xF0) { extra = 3; ch = lead & 0x07; }
    else return std::nullopt;
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return std::nullopt;
        ch = (ch << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return ch;
}

// Appends the UTF-8 form of a character.
void append_utf8(std::string& out, char32_t ch);

// The UTF-8 form of a run of code page 866 bytes, one glyph per byte.
std::string to_utf8(std::string_view bytes);

// Decodes UTF-8 text into code page 866 bytes; nullopt when it holds a character without a
// byte, or is not valid UTF-8. Control characters below 0x20 pass through unchanged.
std::optional<std::string> from_utf8(std::string_view utf8);

// A text written in the source as UTF-8 and stored as its code page 866 bytes, converted when
// the program is compiled. `text(u8"Модель: ")` gives the eight bytes 8C AE A4 A5 AB EC 3A 20.
template <std::size_t N>
struct Text {
    char bytes[N]{};
    std::size_t length = 0;
    constexpr const char* c_str() const { return bytes; }
    constexpr std::string_view view() const { return {bytes, length}; }
};

// `Capacity` gives the stored size when several texts of different lengths share one type.
template <std::size_t Capacity = 0, std::size_t N>
consteval Text<(Capacity ? Capacity : N)> text(const char8_t (&utf8)[N]) {
    static_assert(Capacity == 0 || Capacity >= N, "capacity below the text's length");
    Text<(Capacity ? Capacity : N)> out;
    const std::u8string_view source(utf8, N - 1);
    std::size_t i = 0;
    while (i < source.size()) {
        const std::optional<char32_t> ch = decode_utf8(source, i);
        if (!ch) throw "text that is not UTF-8";
        char32_t byte = *ch < 0x20 ? *ch : 0x100;
        if (byte == 0x100) {
            auto found = from_unicode(*ch);
            if (!found) throw "character without a code page 866 byte";
            byte = *found;
        }
        out.bytes[out.length++] = static_cast<char>(byte);
    }
    out.bytes[out.length] = '\0';
    return out;
}

}  // namespace cp866
