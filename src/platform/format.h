// The little printf the program's formats need: "%lu" (unsigned 32-bit), "%u" (unsigned
// 16-bit) and "%s", none of them padded, and "%%". Arguments are typed, so a 32-bit value is
// never read as a 64-bit one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace platform {

struct FormatArg {
    enum class Kind : uint8_t { Number, Text } kind;
    uint32_t number = 0;
    const char* text = nullptr;

    template <typename T, std::enable_if_t<std::is_integral_v<T>, int> = 0>
    FormatArg(T value) : kind(Kind::Number), number(static_cast<uint32_t>(value)) {}
    FormatArg(const char* value) : kind(Kind::Text), text(value) {}
};

// Formats into `out` (at most `capacity` bytes, no terminating zero) and returns the length.
std::size_t format_text(char* out, std::size_t capacity, const char* format, const FormatArg* args,
                        std::size_t arg_count);

// Decimal digits of an unsigned 32-bit value; returns the count written (at most 10).
std::size_t format_decimal(char* out, uint32_t value);

}  // namespace platform
