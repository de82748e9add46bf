#include "platform/key_decoder.h"

#include <string_view>

#include "platform/cp866.h"

namespace platform {

namespace {

constexpr char32_t kEscape = 0x1B;

// The keys of one keyboard row in scan-code order, unshifted or shifted, US or Russian layout.
struct KeyRow {
    uint8_t first_scan_code;
    std::u32string_view keys;
};

constexpr KeyRow kKeyRows[] = {
    {0x02, U"1234567890-="}, {0x02, U"!@#$%^&*()_+"},
    {0x10, U"qwertyuiop[]"}, {0x10, U"QWERTYUIOP{}"},
    {0x1E, U"asdfghjkl;'`"}, {0x1E, U"ASDFGHJKL:\"~"},
    {0x2B, U"\\zxcvbnm,./"}, {0x2B, U"|ZXCVBNM<>?"},
    {0x10, U"йцукенгшщзхъ"}, {0x10, U"ЙЦУКЕНГШЩЗХЪ"},
    {0x1E, U"фывапролджэё"}, {0x1E, U"ФЫВАПРОЛДЖЭЁ"},
    {0x2C, U"ячсмитьбю"},    {0x2C, U"ЯЧСМИТЬБЮ"},
    {0x39, U" "},
};

// The scan code of the key that types `ch`, or 0 when no key of the two layouts does.
uint8_t scan_code_for(char32_t ch) {
    for (const KeyRow& row : kKeyRows) {
        std::size_t at = row.keys.find(ch);
        if (at != std::u32string_view::npos) return static_cast<uint8_t>(row.first_scan_code + at);
    }
    return 0;
}

uint16_t code(uint8_t scan, uint8_t character) { return static_cast<uint16_t>(scan << 8 | character); }

// Control characters as Ctrl with a key gives them on a PC.
uint16_t control_code(char32_t ch) {
    switch (ch) {
        case 0x00: return 0x0300;  // Ctrl-2 (Ctrl-@, Ctrl-Space)
        case 0x08: return bios_key::Backspace;
        case 0x09: return bios_key::Tab;
        case 0x0A:
        case 0x0D: return bios_key::Enter;
        case 0x1B: return bios_key::Esc;
        case 0x1C: return 0x2B1C;  // Ctrl-Backslash
        case 0x1D: return 0x1B1D;  // Ctrl-]
        case 0x1E: return 0x071E;  // Ctrl-6
        case 0x1F: return 0x0C1F;  // Ctrl-Minus
        default: return code(scan_code_for(U'a' + ch - 1), static_cast<uint8_t>(ch));
    }
}

// Alt with a letter or digit gives the key's scan code and no character.
std::optional<uint16_t> alt_code(char32_t ch) {
    if (ch >= U'1' && ch <= U'9') return static_cast<uint16_t>((0x78 + (ch - U'1')) << 8);
    if (ch == U'0') return 0x8100;
    bool latin_letter = (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z');
    if (latin_letter) return static_cast<uint16_t>(scan_code_for(ch) << 8);
    return std::nullopt;
}

// Keys of the vt220 editing block and the function keys: ESC [ n ~.
std::optional<uint16_t> tilde_key(int n) {
    switch (n) {
        case 1:
        case 7: return bios_key::Home;
        case 2: return bios_key::Insert;
        case 3: return bios_key::Delete;
        case 4:
        case 8: return bios_key::End;
        case 5: return bios_key::PageUp;
        case 6: return bios_key::PageDown;
        case 11: case 12: case 13: case 14: case 15: return bios_key::function(n - 10);
        case 17: case 18: case 19: case 20: case 21: return bios_key::function(n - 11);
        case 23: case 24: return bios_key::function(n - 12);
        default: return std::nullopt;
    }
}

// Final characters shared by ESC [ and ESC O: cursor keys, Home/End, keypad centre, F1-F4.
std::optional<uint16_t> cursor_key(char32_t final_char) {
    switch (final_char) {
        case U'A': return bios_key::Up;
        case U'B': return bios_key::Down;
        case U'C': return bios_key::Right;
        case U'D': return bios_key::Left;
        case U'H': return bios_key::Home;
        case U'F': return bios_key::End;
        case U'E': return bios_key::KeypadCentre;
        case U'P': case U'Q': case U'R': case U'S': return bios_key::function(1 + (final_char - U'P'));
        default: return std::nullopt;
    }
}

// The numeric keypad in application mode: ESC O p .. ESC O y are 0-9, and its operators.
std::optional<uint16_t> keypad_key(char32_t final_char) {
    constexpr uint8_t digit_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (final_char >= U'p' && final_char <= U'y') {
        int digit = static_cast<int>(final_char - U'p');
        return code(digit_scan[digit], static_cast<uint8_t>('0' + digit));
    }
    switch (final_char) {
        case U'M': return bios_key::Enter;
        case U'j': return code(0x37, '*');
        case U'k': return code(0x4E, '+');
        case U'l': return code(0x33, ',');
        case U'm': return code(0x4A, '-');
        case U'n': return code(0x53, '.');
        case U'o': return code(0x35, '/');
        case U'X': return code(0x0D, '=');
        default: return std::nullopt;
    }
}

bool is_parameter(char32_t ch) { return ch >= 0x20 && ch <= 0x3F; }
bool is_final(char32_t ch) { return ch >= 0x40 && ch <= 0x7E; }

}  // namespace

std::optional<uint16_t> bios_code_for_char(char32_t ch) {
    if (ch < 0x20 || ch == 0x7F) return ch == 0x7F ? bios_key::Backspace : control_code(ch);
    std::optional<uint8_t> byte = cp866::from_unicode(ch);
    if (!byte || *byte == 0) return std::nullopt;
    return code(scan_code_for(ch), *byte);
}

std::optional<uint16_t> bios_code_for_curses_key(int key) {
    using namespace curses_key;
    if (key > F0 && key <= F0 + 12) return bios_key::function(key - F0);
    if (key > F0 + 12 && key <= F0 + 22) return static_cast<uint16_t>((0x54 + key - F0 - 13) << 8);  // Shift-F1..F10
    switch (key) {
        case Up: return bios_key::Up;
        case Down: return bios_key::Down;
        case Left: return bios_key::Left;
        case Right: return bios_key::Right;
        case Home: case KeypadA1: case Find: return bios_key::Home;
        case End: case KeypadC1: case Select: return bios_key::End;
        case PreviousPage: case KeypadA3: return bios_key::PageUp;
        case NextPage: case KeypadC3: return bios_key::PageDown;
        case KeypadB2: return bios_key::KeypadCentre;
        case Insert: return bios_key::Insert;
        case Delete: return bios_key::Delete;
        case Backspace: return bios_key::Backspace;
        case Enter: return bios_key::Enter;
        case BackTab: return bios_key::ShiftTab;
        default: return std::nullopt;
    }
}

void KeyDecoder::feed_char(char32_t ch) {
    switch (state_) {
        case State::Ground: ground(ch); break;
        case State::Escape: after_escape(ch); break;
        case State::Csi: in_csi(ch); break;
        case State::CsiSkip: in_csi_skip(ch); break;
        case State::CsiBracket: in_csi_bracket(ch); break;
        case State::Ss3: in_ss3(ch); break;
    }
}

void KeyDecoder::feed_curses_key(int key) {
    flush();
    push(bios_code_for_curses_key(key));
}

void KeyDecoder::flush() {
    if (state_ == State::Escape) push(bios_key::Esc);
    state_ = State::Ground;
}

uint16_t KeyDecoder::take() {
    uint16_t key = queue_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return key;
}

void KeyDecoder::push(uint16_t key) {
    if (count_ == kCapacity) return;
    queue_[(head_ + count_) % kCapacity] = key;
    ++count_;
}

void KeyDecoder::ground(char32_t ch) {
    if (ch == kEscape) {
        state_ = State::Escape;
        return;
    }
    push(bios_code_for_char(ch));
}

void KeyDecoder::after_escape(char32_t ch) {
    param_length_ = 0;
    if (ch == U'[') {
        state_ = State::Csi;
    } else if (ch == U'O') {
        state_ = State::Ss3;
    } else if (ch == kEscape) {
        push(bios_key::Esc);  // the first one was a key of its own; the second may start a sequence
    } else if (std::optional<uint16_t> alt = alt_code(ch)) {
        push(*alt);
        state_ = State::Ground;
    } else {
        push(bios_key::Esc);
        state_ = State::Ground;
        ground(ch);
    }
}

void KeyDecoder::in_csi(char32_t ch) {
    if (param_length_ == 0 && ch == U'[') {
        state_ = State::CsiBracket;
    } else if (ch == U'$' && param_length_ > 0) {
        finish_csi(ch);  // rxvt ends shifted editing keys with '$'
    } else if (is_parameter(ch)) {
        if (param_length_ == kMaxParams) {
            state_ = State::CsiSkip;
            return;
        }
        params_[param_length_++] = static_cast<char>(ch);
    } else if (is_final(ch)) {
        finish_csi(ch);
    } else {
        state_ = State::Ground;  // a broken sequence: drop it, the character counts on its own
        ground(ch);
    }
}

void KeyDecoder::in_csi_skip(char32_t ch) {
    if (is_parameter(ch)) return;
    state_ = State::Ground;
    if (!is_final(ch)) ground(ch);
}

void KeyDecoder::in_csi_bracket(char32_t ch) {
    state_ = State::Ground;
    if (ch >= U'A' && ch <= U'E') {
        push(bios_key::function(1 + static_cast<int>(ch - U'A')));  // Linux console F1-F5
    } else if (!is_parameter(ch) && !is_final(ch)) {
        ground(ch);
    }
}

void KeyDecoder::in_ss3(char32_t ch) {
    if (is_parameter(ch)) {
        if (++param_length_ > kMaxParams) state_ = State::CsiSkip;  // modifiers: ignored
        return;
    }
    state_ = State::Ground;
    if (!is_final(ch)) {
        ground(ch);
        return;
    }
    if (ch >= U'a' && ch <= U'd') ch -= 0x20;  // rxvt Ctrl-arrows
    if (std::optional<uint16_t> key = cursor_key(ch))
        push(*key);
    else
        push(keypad_key(ch));
}

void KeyDecoder::finish_csi(char32_t final_char) {
    state_ = State::Ground;
    std::string_view params(params_.data(), param_length_);
    if (!params.empty() && (params[0] == '<' || params[0] == '=' || params[0] == '>' || params[0] == '?'))
        return;  // private reports (mouse, device attributes), never a key
    // Sixteen digits would overflow an int; no key has a number beyond 999, so the count
    // stops there and the sequence names no key.
    int first = 0;
    for (std::size_t i = 0; i < params.size() && params[i] >= '0' && params[i] <= '9'; ++i)
        if (first < 1000) first = first * 10 + (params[i] - '0');
    if (final_char == U'~' || final_char == U'$' || final_char == U'^' || final_char == U'@') {
        push(tilde_key(first));
        return;
    }
    if (final_char == U'Z') {
        push(bios_key::ShiftTab);
        return;
    }
    if (final_char >= U'a' && final_char <= U'd') final_char -= 0x20;  // rxvt shifted arrows
    if (final_char == U'G') final_char = U'E';                         // Linux console keypad 5
    push(cursor_key(final_char));
}

std::vector<uint16_t> decode_key_bytes(std::string_view bytes) {
    KeyDecoder decoder;
    std::vector<uint16_t> keys;
    auto drain = [&] {
        while (!decoder.empty()) keys.push_back(decoder.take());
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        // A malformed sequence is dropped; decoding goes on at the byte that broke it.
        if (std::optional<char32_t> ch = cp866::decode_utf8(bytes, i)) {
            decoder.feed_char(*ch);
            drain();
        }
    }
    decoder.flush();
    drain();
    return keys;
}

}  // namespace platform
