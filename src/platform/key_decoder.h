// Turns what a terminal sends into the 16-bit key codes a PC keyboard gives (scan code << 8 |
// character). Pure: it knows the numeric key codes ncurses reports but does not include
// ncurses, so it can be tested and fuzzed on its own.
//
// Input comes in two forms, in the order the terminal sent it:
//  - special keys that ncurses already recognised (KEY_UP, KEY_ENTER, ...), and
//  - characters, including the bytes of escape sequences that ncurses did not recognise
//    (ESC [ A, ESC O M, ESC [ 1 ~ ...), which the decoder parses itself.
// A lone ESC stays pending until more input shows what it starts, or flush() says the input
// went quiet, when it becomes the Esc key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// The ncurses key codes the decoder understands; the terminal front-end checks at compile
// time that they equal ncurses' own KEY_* values.
namespace curses_key {
inline constexpr int Down = 0402;
inline constexpr int Up = 0403;
inline constexpr int Left = 0404;
inline constexpr int Right = 0405;
inline constexpr int Home = 0406;
inline constexpr int Backspace = 0407;
inline constexpr int F0 = 0410;  // F(n) is F0 + n
inline constexpr int Delete = 0512;
inline constexpr int Insert = 0513;
inline constexpr int NextPage = 0522;
inline constexpr int PreviousPage = 0523;
inline constexpr int Enter = 0527;
inline constexpr int KeypadA1 = 0534;  // keypad upper left (7, Home)
inline constexpr int KeypadA3 = 0535;  // keypad upper right (9, PgUp)
inline constexpr int KeypadB2 = 0536;  // keypad centre (5)
inline constexpr int KeypadC1 = 0537;  // keypad lower left (1, End)
inline constexpr int KeypadC3 = 0540;  // keypad lower right (3, PgDn)
inline constexpr int BackTab = 0541;
inline constexpr int End = 0550;
inline constexpr int Find = 0552;    // vt220 "Find", where ESC [ 1 ~ (Home) lands
inline constexpr int Select = 0601;  // vt220 "Select", where ESC [ 4 ~ (End) lands
}  // namespace curses_key

// PC key codes of the keys that have no character.
namespace bios_key {
inline constexpr uint16_t Esc = 0x011B;
inline constexpr uint16_t Enter = 0x1C0D;
inline constexpr uint16_t Backspace = 0x0E08;
inline constexpr uint16_t Tab = 0x0F09;
inline constexpr uint16_t ShiftTab = 0x0F00;
inline constexpr uint16_t Up = 0x4800;
inline constexpr uint16_t Down = 0x5000;
inline constexpr uint16_t Left = 0x4B00;
inline constexpr uint16_t Right = 0x4D00;
inline constexpr uint16_t Home = 0x4700;
inline constexpr uint16_t End = 0x4F00;
inline constexpr uint16_t PageUp = 0x4900;
inline constexpr uint16_t PageDown = 0x5100;
inline constexpr uint16_t Insert = 0x5200;
inline constexpr uint16_t Delete = 0x5300;
inline constexpr uint16_t KeypadCentre = 0x4C00;
// F1..F10 are 0x3B00..0x4400, F11 and F12 0x8500 and 0x8600.
constexpr uint16_t function(int n) {
    return static_cast<uint16_t>(n <= 10 ? (0x3A + n) << 8 : (0x85 + n - 11) << 8);
}
}  // namespace bios_key

// The code a PC keyboard gives for a typed character (Unicode): the key's scan code with the
// character's code page 866 byte. Latin and Cyrillic letters get the scan code of their key
// (US and Russian layouts), control characters that of Ctrl with their letter. nullopt for a
// character without a code page 866 byte.
std::optional<uint16_t> bios_code_for_char(char32_t ch);

// The code for a special key that ncurses reported; nullopt for keys without a PC equivalent.
std::optional<uint16_t> bios_code_for_curses_key(int key);

class KeyDecoder {
public:
    // The PC keyboard buffer holds 15 keys; a few more do no harm. Keys beyond this are
    // dropped, as the PC drops keys typed into a full buffer.
    static constexpr std::size_t kCapacity = 32;

    // One character of terminal input (an ASCII byte of an escape sequence, or a typed
    // character already decoded from the locale's encoding).
    void feed_char(char32_t ch);
    // A special key ncurses recognised. Input pending before it is resolved first.
    void feed_curses_key(int key);
    // No more input is waiting: a pending lone ESC becomes Esc, an unfinished sequence is
    // dropped.
    void flush();

    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    // Whether a started escape sequence waits for more input.
    bool sequence_pending() const { return state_ != State::Ground; }
    // The oldest decoded key; empty() must be false.
    uint16_t front() const { return queue_[head_]; }
    uint16_t take();

private:
    enum class State { Ground, Escape, Csi, CsiSkip, CsiBracket, Ss3 };
    static constexpr std::size_t kMaxParams = 16;

    void push(uint16_t code);
    void push(std::optional<uint16_t> code) {
        if (code) push(*code);
    }
    void ground(char32_t ch);
    void after_escape(char32_t ch);
    void in_csi(char32_t ch);
    void in_csi_skip(char32_t ch);
    void in_csi_bracket(char32_t ch);
    void in_ss3(char32_t ch);
    void finish_csi(char32_t final_char);

    State state_ = State::Ground;
    std::array<char, kMaxParams> params_{};
    std::size_t param_length_ = 0;

    std::array<uint16_t, kCapacity> queue_{};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

// Decodes a burst of raw terminal bytes (UTF-8 for characters beyond ASCII; malformed bytes
// are dropped) followed by a quiet moment: what a terminal sends when keys are pressed.
std::vector<uint16_t> decode_key_bytes(std::string_view bytes);

}  // namespace platform
