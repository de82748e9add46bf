// The 80 x 25 text screen as the PC keeps it: one code page 866 byte a cell and a cursor.
// Positions are (column, row) counted from 1.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

class Screen {
public:
    Screen() { clear(); }

    // Blanks every cell and puts the cursor at (1,1).
    void clear();
    // Moves the cursor; a position outside the screen leaves it where it was.
    void move_cursor(int column, int row);
    // Stores one byte at the cursor and advances it; past column 80 the cursor goes to column 1
    // of the next row, and past row 25 the screen scrolls up one row as the console does.
    void put(uint8_t byte);
    void put(std::string_view bytes);
    // Cursor to column 1 of the next row.
    void new_line();

    uint8_t cell(int column, int row) const { return cells_[index(column, row)]; }
    int cursor_column() const { return column_; }
    int cursor_row() const { return row_; }
    // Counts every change, so a front-end can tell whether it has drawn the latest state.
    uint64_t version() const { return version_; }

    // One row as its code page 866 bytes, or as UTF-8 text.
    std::string row_bytes(int row) const;
    std::string row_text(int row) const;
    // `length` cells from (column, row) on, as UTF-8 text.
    std::string text_at(int column, int row, int length) const;

private:
    static int index(int column, int row) { return (row - 1) * kScreenColumns + (column - 1); }
    void scroll_up();

    std::array<uint8_t, kScreenColumns * kScreenRows> cells_{};
    int column_ = 1;
    int row_ = 1;
    uint64_t version_ = 0;
};

}  // namespace platform
