#include "platform/format.h"

namespace platform {

std::size_t format_decimal(char* out, uint32_t value) {
    char reversed[10];
    std::size_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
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
        char digits[10];
        std::size_t n = format_decimal(digits, value);
        for (std::size_t i = 0; i < n; ++i) put(digits[i]);
    }
    void put_text(const char* text) {
        for (; text && *text; ++text) put(*text);
    }
    std::size_t length() const { return length_; }

private:
    char* out_;
    std::size_t capacity_;
    std::size_t length_ = 0;
};

}  // namespace

std::size_t format_text(char* out, std::size_t capacity, const char* format, const FormatArg* args,
                        std::size_t arg_count) {
    Output o(out, capacity);
    std::size_t next = 0;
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
            if (const FormatArg* a = take()) o.put_number(a->kind == FormatArg::Kind::Number ? (a->number & 0xFFFF) : 0);
            ++p;
        } else if (p[1] == 's') {
            if (const FormatArg* a = take()) o.put_text(a->kind == FormatArg::Kind::Text ? a->text : "");
            ++p;
        } else {
            o.put('%');
        }
    }
    return o.length();
}

}  // namespace platform
