/*
 * Computes the rectangles of controls and painted decoration from an enclosing rectangle and the
 * DPI, with no state and no window calls. The header and language row hang from the top, the
 * status line from the bottom, and the tabs fill what is left; field rows stack downwards from a
 * top that `nextRowTop` advances. The client rectangle is expected to start at 0, 0, since its top
 * is not read.
 */
#include "workflow/layout_geometry.h"

#include <algorithm>
#include <cstdint>

int scaleForDpi(int length, int dpi) {
    // The product is taken in 64 bits so that it cannot overflow. Integer division cuts towards
    // zero, so half the divisor is first added in the direction of the sign: 1 at 144 DPI gives
    // (144 + 48) / 96 = 2, and -1 gives -2.
    const std::int64_t product = static_cast<std::int64_t>(length) * dpi;
    const std::int64_t half = 48;
    const std::int64_t rounded = product >= 0 ? (product + half) / 96 : (product - half) / 96;
    return static_cast<int>(rounded);
}

FixedLayout layoutFixedControls(const Rect& client, int dpi) {
    using namespace LayoutMetrics;
    const auto s = [dpi](int length) { return scaleForDpi(length, dpi); };
    const int m = s(margin);
    const int h = s(headerHeight);
    const int statusH = s(statusHeight);
    const int gap = s(tabGap);

    FixedLayout layout;
    layout.header = {0, 0, client.right - client.left, h};

    const int comboWidth = s(languageComboWidth);
    const int languageTop = (h - s(languageRowHeight)) / 2;
    const int comboLeft = client.right - s(margin) - comboWidth;
    // A drop-down's window height includes its open list, hence 120 and not the 24 of the row.
    layout.languageCombo = {comboLeft, languageTop, comboLeft + comboWidth,
                            languageTop + s(languageComboHeight)};

    const int labelLeft = client.right - s(margin) - s(languageLabelWidth) - comboWidth - s(languageGap);
    layout.languageLabel = {labelLeft, languageTop, labelLeft + s(languageLabelWidth),
                            languageTop + s(languageRowHeight)};

    const int statusTop = client.bottom - statusH - m;
    layout.statusLine = {client.left + m, statusTop, client.right - m, statusTop + statusH};

    // In a client of 920 by 640 at 96 DPI the status line spans 586 to 626 and the tabs 66 to 571.
    layout.tabs = {client.left + m, h + m, client.right - m, statusTop - gap - m};
    return layout;
}

Rect pageArea(const Rect& tabDisplay, int dpi) {
    using namespace LayoutMetrics;
    return {tabDisplay.left + scaleForDpi(pageInsetSide, dpi),
            tabDisplay.top + scaleForDpi(pageInsetTop, dpi),
            tabDisplay.right - scaleForDpi(pageInsetSide, dpi),
            tabDisplay.bottom - scaleForDpi(pageInsetBottom, dpi)};
}

FieldRowLayout layoutFieldRow(const Rect& area, int top, FieldRowKind kind, int dpi) {
    using namespace LayoutMetrics;
    const auto s = [dpi](int length) { return scaleForDpi(length, dpi); };
    const int rowH = s(rowHeight);
    const int labelW = s(labelWidth);
    const int fieldX = area.left + s(labelGap) + labelW;

    FieldRowLayout row;
    row.label = {area.left, top, area.left + labelW, top + rowH};
    switch (kind) {
    case FieldRowKind::PrefixedText: {
        row.prefix = {fieldX, top, fieldX + s(prefixWidth), top + rowH};
        const int editX = fieldX + s(prefixGap) + s(prefixWidth);
        // The edit keeps its minimum width even past the area's right edge: at 96 DPI, in an area
        // from 0 to 560, it starts at 462 with 98 pixels left, and ends at 582.
        const int editWidth = std::max(s(minimumEditWidth), area.right - editX);
        row.input = {editX, top, editX + editWidth, top + rowH};
        break;
    }
    case FieldRowKind::Choice:
        row.input = {fieldX, top, area.right, top + s(choiceHeight)};
        break;
    case FieldRowKind::Text:
        row.input = {fieldX, top, area.right, top + rowH};
        break;
    }
    return row;
}

int nextRowTop(int top, int dpi) {
    return top + scaleForDpi(LayoutMetrics::rowHeight, dpi) + scaleForDpi(LayoutMetrics::rowGap, dpi);
}

PageButtonLayout layoutPageButtons(const Rect& area, int dpi) {
    using namespace LayoutMetrics;
    const int width = scaleForDpi(buttonWidth, dpi);
    const int height = scaleForDpi(buttonHeight, dpi);
    const int top = area.bottom - height;
    return {{area.left, top, area.left + width, top + height},
            {area.right - width, top, area.right, top + height}};
}

Size minimumTrackSize(int dpi) {
    return {scaleForDpi(LayoutMetrics::minimumWindowWidth, dpi),
            scaleForDpi(LayoutMetrics::minimumWindowHeight, dpi)};
}

Rect dividerRect(const Rect& client, int dpi) {
    using namespace LayoutMetrics;
    const int m = scaleForDpi(margin, dpi);
    // Rounding each length alone shows here: at 120 DPI this takes off 8 + 50 + 18 = 76 pixels,
    // where their sum of 60 scaled once would give 75.
    const int top = client.bottom - scaleForDpi(dividerGap, dpi) - scaleForDpi(statusHeight, dpi) - m;
    const int left = client.left + m;
    return {left, top, left + (client.right - client.left - 2 * m), top + 1};
}

Rect statusBandRect(const Rect& client, int dpi) {
    using namespace LayoutMetrics;
    // This repeats the sum behind `statusTop` in `layoutFixedControls`, plus the band's gap, so
    // the two must change together. The band runs on to the bottom edge and so also lies behind
    // the margin under the status line.
    const int top = client.bottom - scaleForDpi(statusHeight, dpi) - scaleForDpi(margin, dpi) -
                    scaleForDpi(statusBandGap, dpi);
    return {0, top, client.right, client.bottom};
}
