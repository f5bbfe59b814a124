// The held 24x80 screen and the reset at a program's end.
#include "console/screen_hold.h"

#include "host/ascii.h"

namespace orvell {

namespace {

constexpr int HeldRows = ScreenTranslator::Rows;
constexpr int HeldColumns = ScreenTranslator::Columns;
constexpr uint8_t ClearScreenAdm3a = 0x1A;
constexpr uint8_t HomeAdm3a = 0x1E;

}  // namespace

bool ScreenHold::Holds() const {
    return type_ == ScreenType::Adm3a || type_ == ScreenType::Vt52 || type_ == ScreenType::Vt100;
}

void ScreenHold::Start(ScreenType type) {
    *this = ScreenHold{};
    type_ = type;
}

bool ScreenHold::Note(const uint8_t* data, size_t length) {
    // Once an ESC was seen and the screen taken (or not to be held), the
    // bytes can tell nothing more.
    if (wroteEscape_ && (taken_ || !Holds())) return taken_ && fitDue_;
    bool screenCode = false;
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = data[i];
        if (b == Esc) {
            wroteEscape_ = true;
            screenCode = true;
            break;
        }
        if (type_ == ScreenType::Adm3a && (b == ClearScreenAdm3a || b == HomeAdm3a)) screenCode = true;
    }
    if (!Holds()) return false;
    if (!taken_ && screenCode) {
        taken_ = true;
        fitDue_ = true;
    }
    return fitDue_;
}

std::string ScreenHold::Fit(std::optional<WindowSize> window) {
    fitDue_ = false;
    const bool fits = window && window->rows >= HeldRows && window->columns >= HeldColumns;
    if (fits) {
        held_ = true;
        return HoldRegionText;
    }
    if (held_) {
        held_ = false;
        return ReleaseRegionText;
    }
    return {};
}

void ScreenHold::Refit() {
    if (taken_) fitDue_ = true;
}

std::string ScreenHold::Pause() {
    if (!Owed()) return {};
    // The reset takes the region away; a held screen gets it again.
    wroteEscape_ = false;
    held_ = false;
    Refit();
    return DisplayResetText;
}

std::string ScreenHold::End() {
    const bool owed = Owed();
    Start(type_);
    return owed ? DisplayResetText : std::string();
}

}  // namespace orvell
