// A small model of an xterm-like terminal for the end-to-end tests: it
// takes what orvell writes and keeps the character cells, the cursor, the
// scroll region and the modes a program can switch on, so that a test can
// look at the screen as a person would. It knows the controls and ANSI
// sequences orvell and the test programs use; others are ignored.
#pragma once

#include <string>
#include <vector>

namespace orvell::test {

class ScreenModel {
public:
    ScreenModel(int rows, int columns);

    void Feed(const std::string& bytes);
    // As a terminal does: the cells stay from the top left, the scroll
    // region becomes the whole window, the cursor stays inside it.
    void Resize(int rows, int columns);

    // Row r (0-based) with its trailing blanks taken off.
    std::string Row(int r) const;
    int Rows() const { return rows_; }
    int CursorRow() const { return row_; }
    int CursorColumn() const { return column_; }

    // The modes a program can leave behind.
    bool AttributesOff() const { return attributes_ == 0; }
    bool InsertMode() const { return insert_; }
    bool CursorVisible() const { return cursorVisible_; }
    // The scroll region is the whole window.
    bool WholeWindowScrolls() const { return top_ == 0 && bottom_ == rows_ - 1; }
    int RegionTop() const { return top_; }
    int RegionBottom() const { return bottom_; }

private:
    void Print(char c);
    void LineFeed();
    void ReverseLineFeed();
    void Sequence(char final, const std::string& parameters);
    void ScrollUp(int top, int bottom);
    void ScrollDown(int top, int bottom);
    std::vector<int> Numbers(const std::string& parameters) const;

    int rows_, columns_;
    std::vector<std::string> cells_;
    int row_ = 0, column_ = 0;
    bool wrapPending_ = false;
    int top_ = 0, bottom_ = 0;
    int attributes_ = 0;   // a bit per SGR attribute that is on
    bool insert_ = false;
    bool cursorVisible_ = true;
    int savedRow_ = 0, savedColumn_ = 0, savedAttributes_ = 0;

    enum class State { Text, Escape, Csi } state_ = State::Text;
    std::string parameters_;
};

}  // namespace orvell::test
