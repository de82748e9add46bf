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

// Byte by byte as put(uint8_t) would do it, but the bytes that stay on the cursor's row are
// copied at once (the current LBA is written once per block).
void Screen::put(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t room = static_cast<std::size_t>(kScreenColumns - column_);  // before the wrap
        const std::size_t run = bytes.size() < room ? bytes.size() : room;
        std::memcpy(&cells_[index(column_, row_)], bytes.data(), run);
        column_ += static_cast<int>(run);
        version_ += run;
        bytes.remove_prefix(run);
        if (bytes.empty()) return;
        put(static_cast<uint8_t>(bytes.front()));  // the last column: the cursor wraps
        bytes.remove_prefix(1);
    }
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
