// Feeds the key decoder what no keyboard sends: arbitrary characters, broken and overlong
// escape sequences, ncurses key codes mixed in, and quiet moments anywhere. Whatever arrives,
// the queue stays within its capacity, a quiet moment leaves no sequence pending, and every
// key taken is one the queue reported.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/key_decoder.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void drain_some(platform::KeyDecoder& keys, std::size_t how_many) {
    while (how_many-- > 0 && !keys.empty()) {
        std::size_t before = keys.size();
        uint16_t front = keys.front();
        check(keys.take() == front);
        check(keys.size() == before - 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // The whole input once as raw terminal bytes (UTF-8 decoding included).
    std::vector<uint16_t> burst = platform::decode_key_bytes(
        std::string_view(reinterpret_cast<const char*>(data), size));
    check(burst.size() <= size + 1);

    // Then as a stream of events: a tag byte chooses a character, a curses key, a quiet
    // moment or taking keys out.
    platform::KeyDecoder keys;
    for (std::size_t i = 0; i < size; ++i) {
        uint8_t tag = data[i];
        uint8_t arg = i + 1 < size ? data[i + 1] : 0;
        switch (tag >> 6) {
            case 0: keys.feed_char(static_cast<char32_t>(tag & 0x3F) + (arg & 1 ? 0x40 : 0)); break;
            case 1: keys.feed_char(static_cast<char32_t>(arg) | static_cast<char32_t>(tag & 0x3F) << 8); ++i; break;
            case 2: keys.feed_curses_key(0400 + (arg | (tag & 1) << 8)); ++i; break;
            default:
                if (tag & 1) {
                    keys.flush();
                    check(!keys.sequence_pending());
                } else {
                    drain_some(keys, arg & 7);
                    ++i;
                }
        }
        check(keys.size() <= platform::KeyDecoder::kCapacity);
        check(keys.empty() == (keys.size() == 0));
    }
    keys.flush();
    check(!keys.sequence_pending());
    drain_some(keys, platform::KeyDecoder::kCapacity + 1);
    check(keys.empty());
    return 0;
}
