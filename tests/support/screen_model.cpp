#include "tests/support/screen_model.h"

#include <algorithm>

namespace orvell::test {

ScreenModel::ScreenModel(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(size_t(rows), std::string(size_t(columns), ' ')), bottom_(rows - 1) {}

void ScreenModel::Resize(int rows, int columns) {
    cells_.resize(size_t(rows), std::string(size_t(columns), ' '));
    for (std::string& line : cells_) line.resize(size_t(columns), ' ');
    rows_ = rows;
    columns_ = columns;
    top_ = 0;
    bottom_ = rows - 1;
    row_ = std::min(row_, rows - 1);
    column_ = std::min(column_, columns - 1);
    wrapPending_ = false;
}

std::string ScreenModel::Row(int r) const {
    std::string s = cells_.at(size_t(r));
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

void ScreenModel::ScrollUp(int top, int bottom) {
    cells_.erase(cells_.begin() + top);
    cells_.insert(cells_.begin() + bottom, std::string(size_t(columns_), ' '));
}

void ScreenModel::ScrollDown(int top, int bottom) {
    cells_.erase(cells_.begin() + bottom);
    cells_.insert(cells_.begin() + top, std::string(size_t(columns_), ' '));
}

void ScreenModel::LineFeed() {
    wrapPending_ = false;
    if (row_ == bottom_)
        ScrollUp(top_, bottom_);
    else if (row_ < rows_ - 1)
        ++row_;   // below the region at the last row: no scroll, no move
}

void ScreenModel::ReverseLineFeed() {
    wrapPending_ = false;
    if (row_ == top_)
        ScrollDown(top_, bottom_);
    else if (row_ > 0)
        --row_;
}

void ScreenModel::Print(char c) {
    if (wrapPending_) {
        column_ = 0;
        LineFeed();
    }
    std::string& line = cells_[size_t(row_)];
    if (insert_) {
        line.insert(size_t(column_), 1, c);
        line.resize(size_t(columns_));
    } else {
        line[size_t(column_)] = c;
    }
    if (column_ == columns_ - 1)
        wrapPending_ = true;
    else
        ++column_;
}

std::vector<int> ScreenModel::Numbers(const std::string& parameters) const {
    std::vector<int> n;
    int value = -1;
    for (char c : parameters) {
        if (c >= '0' && c <= '9') {
            value = (value < 0 ? 0 : value * 10) + (c - '0');
        } else if (c == ';') {
            n.push_back(value);
            value = -1;
        }
    }
    n.push_back(value);
    return n;
}

void ScreenModel::Sequence(char final, const std::string& parameters) {
    const bool priv = !parameters.empty() && parameters[0] == '?';
    const std::vector<int> n = Numbers(priv ? parameters.substr(1) : parameters);
    auto arg = [&](size_t i, int fallback) { return i < n.size() && n[i] >= 0 ? n[i] : fallback; };
    const int count = std::max(1, arg(0, 1));
    wrapPending_ = false;
    std::string blank(size_t(columns_), ' ');
    switch (final) {
    case 'H':
    case 'f':
        row_ = std::clamp(arg(0, 1), 1, rows_) - 1;
        column_ = std::clamp(arg(1, 1), 1, columns_) - 1;
        break;
    case 'A': row_ = std::max(row_ < top_ ? 0 : top_, row_ - count); break;
    case 'B': row_ = std::min(row_ > bottom_ ? rows_ - 1 : bottom_, row_ + count); break;
    case 'C': column_ = std::min(columns_ - 1, column_ + count); break;
    case 'D': column_ = std::max(0, column_ - count); break;
    case 'J': {
        const int mode = arg(0, 0);
        std::string& line = cells_[size_t(row_)];
        if (mode == 0) {
            line.replace(size_t(column_), std::string::npos, size_t(columns_ - column_), ' ');
            for (int r = row_ + 1; r < rows_; ++r) cells_[size_t(r)] = blank;
        } else if (mode == 1) {
            line.replace(0, size_t(column_ + 1), size_t(column_ + 1), ' ');
            for (int r = 0; r < row_; ++r) cells_[size_t(r)] = blank;
        } else {
            for (std::string& l : cells_) l = blank;
        }
        break;
    }
    case 'K': {
        const int mode = arg(0, 0);
        std::string& line = cells_[size_t(row_)];
        if (mode == 0) line.replace(size_t(column_), std::string::npos, size_t(columns_ - column_), ' ');
        if (mode == 1) line.replace(0, size_t(column_ + 1), size_t(column_ + 1), ' ');
        if (mode == 2) line = blank;
        break;
    }
    case 'L':
        if (row_ >= top_ && row_ <= bottom_)
            for (int i = 0; i < count; ++i) ScrollDown(row_, bottom_);
        break;
    case 'M':
        if (row_ >= top_ && row_ <= bottom_)
            for (int i = 0; i < count; ++i) ScrollUp(row_, bottom_);
        break;
    case 'P': {
        std::string& line = cells_[size_t(row_)];
        line.erase(size_t(column_), size_t(std::min(count, columns_ - column_)));
        line.resize(size_t(columns_), ' ');
        break;
    }
    case 'r': {
        const int top = arg(0, 1), bottom = std::min(arg(1, rows_), rows_);
        if (top < bottom) {
            top_ = top - 1;
            bottom_ = bottom - 1;
            row_ = column_ = 0;
        }
        break;
    }
    case 'm':
        for (size_t i = 0; i < n.size(); ++i) {
            const int a = n[i] < 0 ? 0 : n[i];
            if (a == 0) attributes_ = 0;
            else if (a >= 1 && a <= 9) attributes_ |= 1 << a;
            else if (a == 22) attributes_ &= ~((1 << 1) | (1 << 2));
            else if (a >= 23 && a <= 29) attributes_ &= ~(1 << (a - 20));
        }
        break;
    case 'h':
    case 'l': {
        const bool on = final == 'h';
        if (priv && arg(0, 0) == 25) cursorVisible_ = on;
        if (!priv && arg(0, 0) == 4) insert_ = on;
        break;
    }
    default: break;
    }
}

void ScreenModel::Feed(const std::string& bytes) {
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        switch (state_) {
        case State::Text:
            if (b == 0x1B) {
                state_ = State::Escape;
            } else if (b == '\r') {
                column_ = 0;
                wrapPending_ = false;
            } else if (b == '\n') {
                LineFeed();
            } else if (b == '\b') {
                if (column_ > 0) --column_;
                wrapPending_ = false;
            } else if (b >= 0x20 && b != 0x7F && (b < 0x80 || b >= 0xC0)) {
                Print(c);   // a UTF-8 character takes one cell
            }
            break;
        case State::Escape:
            state_ = State::Text;
            if (b == '[') {
                state_ = State::Csi;
                parameters_.clear();
            } else if (b == '7') {
                savedRow_ = row_;
                savedColumn_ = column_;
                savedAttributes_ = attributes_;
            } else if (b == '8') {
                row_ = savedRow_;
                column_ = savedColumn_;
                attributes_ = savedAttributes_;
                wrapPending_ = false;
            } else if (b == 'M') {
                ReverseLineFeed();
            }
            break;
        case State::Csi:
            if (b >= 0x40 && b <= 0x7E) {
                state_ = State::Text;
                Sequence(c, parameters_);
            } else {
                parameters_ += c;
            }
            break;
        }
    }
}

}  // namespace orvell::test
