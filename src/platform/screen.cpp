#include "platform/screen.h"

#include <cstring>

#include "platform/cp866.h"

namespace platform {

void Screen::clear() {
    cells_.fill(' ');
    column_ = 1;
    row_ = 1;
    ++version_;
}

void Screen::move_cursor(int column, int row) {
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
    column_ = column;
    row_ = row;
    ++version_;
}

void Screen::put(uint8_t byte) {
    cells_[index(column_, row_)] = byte;
    if (++column_ > kScreenColumns) new_line();
    ++version_;
}

void Screen::put(std::string_view bytes) {
    for (char b : bytes) put(static_cast<uint8_t>(b));
}

void Screen::new_line() {
    column_ = 1;
    if (row_ == kScreenRows)
        scroll_up();
    else
        ++row_;
    ++version_;
}

void Screen::scroll_up() {
    std::memmove(cells_.data(), cells_.data() + kScreenColumns, (kScreenRows - 1) * kScreenColumns);
    std::memset(cells_.data() + (kScreenRows - 1) * kScreenColumns, ' ', kScreenColumns);
}

std::string Screen::row_bytes(int row) const {
    return std::string(reinterpret_cast<const char*>(&cells_[index(1, row)]), kScreenColumns);
}

std::string Screen::row_text(int row) const { return cp866::to_utf8(row_bytes(row)); }

std::string Screen::text_at(int column, int row, int length) const {
    return cp866::to_utf8(row_bytes(row).substr(column - 1, length));
}

}  // namespace platform
