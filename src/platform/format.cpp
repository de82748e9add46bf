/*
 * Formats text for a small set of conversions, %lu, %u, %s and %%, into a buffer of fixed size.
 * format_text walks the format string and sends everything through Output, which cuts the result
 * at the capacity. Numbers go through format_decimal, which works out the length first and then
 * fills the digits from the right. No terminating zero is written; callers use the returned
 * length.
 */
#include "platform/format.h"

#include <array>
#include <bit>
#include <cstring>

namespace platform {

namespace {

// The two digits of every value below 100: "00", "01", ... "99".
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

constexpr uint32_t kPowersOfTen[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// The number of decimal digits: estimated from the bit length (1233 / 4096 is just below
// log10 2), then corrected by one comparison. 0 has one digit, like 1.
std::size_t decimal_length(uint32_t value) {
    const uint32_t nonzero = value | 1;
    const int bits = 32 - std::countl_zero(nonzero);
    // 999 and 1000 both have 10 bits and give the estimate 3; the comparison with 1000 then leaves
    // 3 digits for the first and makes 4 for the second. At 32 bits the estimate is 9, the last
    // index of the table.
    const std::size_t estimate = static_cast<std::size_t>(bits * 1233) >> 12;
    return estimate + (nonzero >= kPowersOfTen[estimate] ? 1 : 0);
}

}  // namespace

// Two digits at a time from the right: the current LBA is formatted once per block.
std::size_t format_decimal(char* out, uint32_t value) {
    const std::size_t n = decimal_length(value);
    char* p = out + n;
    // 12345 writes 45, then 23, and leaves 1 for the single-digit branch below.
    while (value >= 100) {
        const uint32_t pair = value % 100;
        value /= 100;
        p -= 2;
        std::memcpy(p, &kDigitPairs[2 * pair], 2);
    }
    if (value >= 10) {
        std::memcpy(p - 2, &kDigitPairs[2 * value], 2);
    } else {
        p[-1] = static_cast<char>('0' + value);
    }
    return n;
}

namespace {

class Output {
public:
    Output(char* out, std::size_t capacity) : out_(out), capacity_(capacity) {}
    void put(char ch) {
        if (length_ < capacity_) out_[length_++] = ch;
    }
    void put_number(uint32_t value) {
        // Writing in place needs room for the longest number; nearer the end the digits go through
        // put(), which drops those that do not fit.
        if (capacity_ - length_ >= kMaxDigits) {
            length_ += format_decimal(out_ + length_, value);
            return;
        }
        char digits[kMaxDigits];
        std::size_t n = format_decimal(digits, value);
        for (std::size_t i = 0; i < n; ++i) put(digits[i]);
    }
    void put_text(const char* text) {
        for (; text && *text; ++text) put(*text);
    }
    std::size_t length() const { return length_; }

private:
    static constexpr std::size_t kMaxDigits = 10;

    char* out_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

}  // namespace

std::size_t format_text(char* out, std::size_t capacity, const char* format, const FormatArg* args,
                        std::size_t arg_count) {
    Output o(out, capacity);
    std::size_t next = 0;
    // Once the arguments run out, a conversion prints nothing.
    auto take = [&]() -> const FormatArg* { return next < arg_count ? &args[next++] : nullptr; };
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            o.put(*p);
            continue;
        }
        if (p[1] == '%') {
            o.put('%');
            ++p;
        } else if (p[1] == 'l' && p[2] == 'u') {
            if (const FormatArg* a = take()) o.put_number(a->kind == FormatArg::Kind::Number ? a->number : 0);
            p += 2;
        } else if (p[1] == 'u') {
            // %u takes a 16-bit value, so 65537 prints as 1.
            if (const FormatArg* a = take()) o.put_number(a->kind == FormatArg::Kind::Number ? (a->number & 0xFFFF) : 0);
            ++p;
        } else if (p[1] == 's') {
            if (const FormatArg* a = take()) o.put_text(a->kind == FormatArg::Kind::Text ? a->text : "");
            ++p;
        } else {
            // An unknown conversion takes no argument: the percent sign is printed here and the
            // characters after it follow as plain text.
            o.put('%');
        }
    }
    return o.length();
}

}  // namespace platform
