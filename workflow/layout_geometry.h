#pragma once

// Where the window's controls go, from the client size and the DPI. Every length is given in pixels at
// 96 DPI and scaled on its own before lengths are added, so that rounding matches at every DPI.

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// length * dpi / 96, rounded to the nearest integer with halves away from zero.
int scaleForDpi(int length, int dpi);

// Lengths at 96 DPI.
namespace LayoutMetrics {
inline constexpr int margin = 14;
inline constexpr int headerHeight = 52;
inline constexpr int statusHeight = 40;
inline constexpr int tabGap = 1;
inline constexpr int languageComboWidth = 90;
inline constexpr int languageComboHeight = 120;
inline constexpr int languageLabelWidth = 70;
inline constexpr int languageRowHeight = 24;
inline constexpr int languageGap = 6;
inline constexpr int pageInsetSide = 18;
inline constexpr int pageInsetTop = 16;
inline constexpr int pageInsetBottom = 14;
inline constexpr int rowHeight = 32;
inline constexpr int rowGap = 11;
inline constexpr int labelWidth = 172;
inline constexpr int labelGap = 12;
inline constexpr int prefixWidth = 272;
inline constexpr int prefixGap = 6;
inline constexpr int minimumEditWidth = 120;
inline constexpr int choiceHeight = 200;
inline constexpr int buttonWidth = 168;
inline constexpr int buttonHeight = 42;
inline constexpr int minimumWindowWidth = 920;
inline constexpr int minimumWindowHeight = 640;
inline constexpr int statusBandGap = 4; // status band above the status line
inline constexpr int dividerGap = 6;    // divider above the status band
} // namespace LayoutMetrics

// The controls shared by all pages.
struct FixedLayout {
    Rect header;
    Rect languageCombo;
    Rect languageLabel;
    Rect statusLine;
    Rect tabs;
};
FixedLayout layoutFixedControls(const Rect& client, int dpi);

// The page area inside the tab control's display rectangle.
Rect pageArea(const Rect& tabDisplay, int dpi);

// One field row: the label, the prefix (prefixed text fields only) and the edit or drop-down.
enum class FieldRowKind { Text, PrefixedText, Choice };
struct FieldRowLayout {
    Rect label;
    Rect prefix;
    Rect input;
};
FieldRowLayout layoutFieldRow(const Rect& area, int top, FieldRowKind kind, int dpi);
// The top of the row after a row at the given top.
int nextRowTop(int top, int dpi);

// The self-test button at the bottom left of the page area, the write button at the bottom right.
struct PageButtonLayout {
    Rect selfTest;
    Rect write;
};
PageButtonLayout layoutPageButtons(const Rect& area, int dpi);

// The smallest size the window may be dragged to, frame included.
Size minimumTrackSize(int dpi);

// Painted decoration: the 1-pixel divider above the status band, and the band itself.
Rect dividerRect(const Rect& client, int dpi);
Rect statusBandRect(const Rect& client, int dpi);
