/*
 * Checks the turning of terminal input into 16-bit BIOS key codes by three routes. Whole byte
 * strings go through decode_key_bytes, curses key numbers through bios_code_for_curses_key, and
 * single characters or curses keys into a KeyDecoder that queues codes until take() removes them.
 * The decoder tests depend on call order, since an Esc stays undecided until something after it
 * settles what it was. The last test feeds random bytes from a fixed seed.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/key_decoder.h"

namespace {

using platform::decode_key_bytes;
using platform::KeyDecoder;
namespace bk = platform::bios_key;
namespace ck = platform::curses_key;

// One row of the table: a burst of input and the exact codes it must give, in order. The high byte
// of a code is the key's scan code and the low byte its character, so 0x1E61 is scan code 0x1E
// with 'a' (0x61).
struct SequenceCase {
    const char* terminal;
    std::string bytes;
    std::vector<uint16_t> keys;
};

TEST(KeyDecoder, EscapeSequencesOfCommonTerminals) {
    // Some literals are split, as in "\x1b" "1", because a hex escape takes in every hex digit
    // after it and would swallow the 1. Rows with an empty key list demand that the input is
    // consumed without giving a key. In the malformed UTF-8 row the stray 0xC3 is lost but the
    // 0x28 after it still counts as '(', giving 0x0A28.
    const SequenceCase cases[] = {
        {"xterm normal cursor keys", "\x1b[A\x1b[B\x1b[C\x1b[D", {bk::Up, bk::Down, bk::Right, bk::Left}},
        {"xterm application cursor keys", "\x1bOA\x1bOB\x1bOC\x1bOD", {bk::Up, bk::Down, bk::Right, bk::Left}},
        {"xterm modified arrows", "\x1b[1;5A\x1b[1;2D", {bk::Up, bk::Left}},
        {"old xterm modified arrows", "\x1bO5B", {bk::Down}},
        {"rxvt shifted and ctrl arrows", "\x1b[a\x1b[d\x1bOb\x1bOc", {bk::Up, bk::Left, bk::Down, bk::Right}},
        {"keypad Enter in application mode", "\x1bOM", {bk::Enter}},
        {"Enter as CR and as LF", "\r\n", {bk::Enter, bk::Enter}},
        {"vt220 editing block", "\x1b[1~\x1b[2~\x1b[3~\x1b[4~\x1b[5~\x1b[6~",
         {bk::Home, bk::Insert, bk::Delete, bk::End, bk::PageUp, bk::PageDown}},
        {"rxvt Home/End and shifted keys", "\x1b[7~\x1b[8~\x1b[5$\x1b[6^", {bk::Home, bk::End, bk::PageUp, bk::PageDown}},
        {"xterm Home/End", "\x1b[H\x1b[F\x1bOH\x1bOF", {bk::Home, bk::End, bk::Home, bk::End}},
        {"xterm F1-F4 and F5, F10, F12", "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~",
         {0x3B00, 0x3E00, 0x3F00, 0x4400, 0x8600}},
        {"linux console F1, F5 and keypad 5", "\x1b[[A\x1b[[E\x1b[G", {0x3B00, 0x3F00, bk::KeypadCentre}},
        {"keypad digits in application mode", "\x1bOx\x1bOp\x1bOk", {0x4838, 0x5230, 0x4E2B}},
        {"shift-tab", "\x1b[Z", {bk::ShiftTab}},
        {"letters, digits, space", "aZ1 ", {0x1E61, 0x2C5A, 0x0231, 0x3920}},
        {"Cyrillic letters as cp866 with the Russian layout's keys", "фЯ", {0x1EE4, 0x2C9F}},
        {"backspace as DEL and BS, tab", "\x7f\x08\t", {bk::Backspace, bk::Backspace, bk::Tab}},
        {"Ctrl-A and Ctrl-Z", "\x01\x1a", {0x1E01, 0x2C1A}},
        {"Alt-x and Alt-1", "\x1bx\x1b" "1", {0x2D00, 0x7800}},
        {"a lone Esc at the end of a burst", "\x1b", {bk::Esc}},
        {"two Esc presses", "\x1b\x1b", {bk::Esc, bk::Esc}},
        {"Esc then a sequence", "\x1b\x1b[A", {bk::Esc, bk::Up}},
        {"Esc before Enter", "\x1b\r", {bk::Esc, bk::Enter}},
        {"bracketed paste markers are not keys", "\x1b[200~a\x1b[201~", {0x1E61}},
        {"mouse and device reports are not keys", "\x1b[<0;3;4M\x1b[?1;2c", {}},
        {"unknown final ignored", "\x1b[5z\x1b[99~", {}},
        {"sequence broken by a control character", "\x1b[1\r", {bk::Enter}},
        {"sequence broken by a new sequence", "\x1b[1\x1b[B", {bk::Down}},
        {"unfinished sequence at the end is dropped", "\x1b[1;", {}},
        {"overlong parameters skipped up to the final", "\x1b[11111111111111111111111111111A" "b", {0x3062}},
        {"character without a cp866 byte is dropped", "\xe2\x82\xac" "a", {0x1E61}},
        {"malformed UTF-8 is dropped", "\xc3\x28\xff\x80" "a", {0x0A28, 0x1E61}},
    };
    for (const SequenceCase& c : cases)
        EXPECT_EQ(decode_key_bytes(c.bytes), c.keys) << c.terminal;
}

TEST(KeyDecoder, CursesKeysOfBothArrowBlocksAndTheKeypad) {
    // Several curses keys share one BIOS code: Home, KeypadA1 and Find all give Home. Function
    // keys do not form one run, so the jumps are covered: F0 + 10 gives 0x4400, F0 + 11 gives
    // 0x8500 and F0 + 13 gives 0x5400.
    const std::pair<int, uint16_t> cases[] = {
        {ck::Up, bk::Up},           {ck::Down, bk::Down},         {ck::Left, bk::Left},
        {ck::Right, bk::Right},     {ck::Enter, bk::Enter},       {ck::Home, bk::Home},
        {ck::KeypadA1, bk::Home},   {ck::Find, bk::Home},         {ck::End, bk::End},
        {ck::KeypadC1, bk::End},    {ck::Select, bk::End},        {ck::PreviousPage, bk::PageUp},
        {ck::KeypadA3, bk::PageUp}, {ck::NextPage, bk::PageDown}, {ck::KeypadC3, bk::PageDown},
        {ck::KeypadB2, bk::KeypadCentre}, {ck::Insert, bk::Insert}, {ck::Delete, bk::Delete},
        {ck::Backspace, bk::Backspace},   {ck::BackTab, bk::ShiftTab},
        {ck::F0 + 1, 0x3B00},       {ck::F0 + 10, 0x4400},        {ck::F0 + 11, 0x8500},
        {ck::F0 + 12, 0x8600},      {ck::F0 + 13, 0x5400},
    };
    for (auto [curses, bios] : cases) {
        // Stops the test here if there is no value, as the next line dereferences the optional.
        ASSERT_TRUE(platform::bios_code_for_curses_key(curses).has_value()) << curses;
        EXPECT_EQ(*platform::bios_code_for_curses_key(curses), bios) << curses;
    }
    // The leading 0 makes these octal: 0631 is 409 and 0632 is 410.
    EXPECT_FALSE(platform::bios_code_for_curses_key(0631).has_value());  // mouse
    EXPECT_FALSE(platform::bios_code_for_curses_key(0632).has_value());  // resize
}

TEST(KeyDecoder, EscWaitsForTheQuietMomentThenArrives) {
    KeyDecoder decoder;
    decoder.feed_char(0x1B);
    // Esc may be a key press or the start of a sequence, so nothing is queued yet.
    EXPECT_TRUE(decoder.empty());
    EXPECT_TRUE(decoder.sequence_pending());
    // Declares that no more bytes are coming, which settles the pending Esc as a key.
    decoder.flush();
    ASSERT_EQ(decoder.size(), 1u);
    EXPECT_EQ(decoder.take(), bk::Esc);
    EXPECT_FALSE(decoder.sequence_pending());
}

TEST(KeyDecoder, CursesKeyAfterAPendingEscKeepsTheOrder) {
    KeyDecoder decoder;
    decoder.feed_char(0x1B);
    // No flush() is needed: a curses key cannot continue an escape sequence, so the waiting Esc is
    // queued ahead of it.
    decoder.feed_curses_key(ck::Up);
    decoder.feed_char(U'я');
    ASSERT_EQ(decoder.size(), 3u);
    EXPECT_EQ(decoder.take(), bk::Esc);
    EXPECT_EQ(decoder.take(), bk::Up);
    // Scan code 0x2C, the same as for 'Z', with the cp866 byte 0xEF for 'я'.
    EXPECT_EQ(decoder.take(), 0x2CEF);
}

TEST(KeyDecoder, FullBufferDropsNewKeysAndKeepsOldOnes) {
    KeyDecoder decoder;
    // Only the first key is 'q', so the take() below shows whether the oldest key survived the
    // five surplus ones.
    for (std::size_t i = 0; i < KeyDecoder::kCapacity + 5; ++i) decoder.feed_char(i == 0 ? U'q' : U'w');
    EXPECT_EQ(decoder.size(), KeyDecoder::kCapacity);
    EXPECT_EQ(decoder.take(), 0x1071);
    // The take() above freed one slot, so this key must be accepted and come out last.
    decoder.feed_char(U'e');
    uint16_t last = 0;
    while (!decoder.empty()) last = decoder.take();
    EXPECT_EQ(last, 0x1265);
}

// Random bytes never crash the decoder and never give a key code of 0, and the decoder is
// back on its feet afterwards.
TEST(KeyDecoder, RandomBytesGiveSaneKeysAndResynchronise) {
    std::mt19937 random(866);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 24, '\0');
        // At least a quarter of the bytes are Esc, so that many rounds reach the sequence
        // handling.
        for (char& b : bytes) b = static_cast<char>(random() % 4 == 0 ? 0x1B : random() & 0xFF);
        for (uint16_t key : decode_key_bytes(bytes)) ASSERT_NE(key, 0) << "round " << round;
        // Whatever the random bytes left open, such as "\x1b[1;", must not swallow the Up that
        // follows. Earlier keys may precede it, so only the last one is compared.
        std::vector<uint16_t> after = decode_key_bytes(bytes + "\x18\x1b[A");
        // back() on an empty vector is undefined, so this check must come first.
        ASSERT_FALSE(after.empty());
        ASSERT_EQ(after.back(), bk::Up) << "round " << round;
    }
}

}  // namespace
