// Where the window's controls go at 96, 120 and 144 DPI. Expected rectangles are written out as the
// numbers a person works out from the 96-DPI lengths, each length scaled and rounded on its own.

#include "workflow/layout_geometry.h"

#include <gtest/gtest.h>

#include <ostream>

// Calls the layout functions with a rectangle and a DPI value and compares the returned edges with
// fixed numbers, so no window has to exist. The rounding that the scaleForDpi cases pin down
// carries through the later tests, where an edge is a sum of lengths that were already rounded.
// The tests share no state and can run in any order; what they have in common is the helper that
// turns position and size into edges. GoogleTest calls the PrintTo overloads when a comparison
// fails, so the message shows edges or width by height.
static void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "(" << rect.left << ", " << rect.top << ") - (" << rect.right << ", " << rect.bottom << ")";
}

static void PrintTo(const Size& size, std::ostream* out) {
    *out << size.width << " x " << size.height;
}

namespace {

// A rectangle from its position and size, the way the layout is described.
Rect at(int x, int y, int width, int height) {
    // Rect holds edges, not a size, so the extent is added to the position: at(284, 243, 272, 32)
    // has its right edge at 556 and its bottom at 275.
    return {x, y, x + width, y + height};
}

// The expected value is length * dpi / 96, rounded: 14 at 120 DPI is 17.5 and so 18.
struct ScaleCase {
    int length;
    int dpi;
    int expected;
};

class ScaleForDpi : public testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleForDpi, RoundsToNearestWithHalvesAwayFromZero) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(scaleForDpi(c.length, c.dpi), c.expected) << c.length << " px at " << c.dpi << " DPI";
}

// The negative halves tell rounding away from zero apart from adding a half and rounding down,
// which would turn -1.5 into -1 instead of -2. The last two cases have a small enough result but a
// product, such as 30000000 * 288 = 8640000000, that does not fit in 32 bits, so the
// multiplication needs a wider type.
INSTANTIATE_TEST_SUITE_P(Lengths, ScaleForDpi,
                         testing::Values(ScaleCase{0, 144, 0}, ScaleCase{1, 96, 1}, ScaleCase{52, 96, 52},
                                         ScaleCase{1, 144, 2},     // 1.5
                                         ScaleCase{1, 120, 1},     // 1.25
                                         ScaleCase{6, 120, 8},     // 7.5
                                         ScaleCase{14, 120, 18},   // 17.5
                                         ScaleCase{90, 120, 113},  // 112.5
                                         ScaleCase{11, 120, 14},   // 13.75
                                         ScaleCase{5, 120, 6},     // 6.25
                                         ScaleCase{11, 144, 17},   // 16.5
                                         ScaleCase{7, 144, 11},    // 10.5
                                         ScaleCase{3, 72, 2},      // 2.25
                                         ScaleCase{1, 48, 1},      // 0.5
                                         ScaleCase{-1, 144, -2},   // -1.5
                                         ScaleCase{-6, 120, -8},   // -7.5
                                         ScaleCase{-5, 120, -6},   // -6.25
                                         ScaleCase{-1, 48, -1},    // -0.5
                                         ScaleCase{-11, 144, -17}, // -16.5
                                         ScaleCase{1000000, 192, 2000000},
                                         ScaleCase{2000000000, 96, 2000000000},
                                         ScaleCase{30000000, 288, 90000000}));

struct FixedCase {
    int width;
    int height;
};

class FixedLayoutAt96Dpi : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedLayoutAt96Dpi, FollowsTheFormulasLiterally) {
    const int w = GetParam().width;
    const int h = GetParam().height;
    // At 96 DPI scaling changes no length, and with the client at the origin w and h are also its
    // right and bottom edges.
    const FixedLayout layout = layoutFixedControls({0, 0, w, h}, 96);

    EXPECT_EQ(layout.header, Rect(0, 0, w, 52));
    // 104 is the right margin 14 plus the width 90. The top centres a 24 px row in the header, (52
    // - 24) / 2 = 14; the combo's own height of 120 plays no part in it.
    EXPECT_EQ(layout.languageCombo, at(w - 104, 14, 90, 120));
    // 180 adds up from the right edge: margin 14, combo 90, gap 6, label 70.
    EXPECT_EQ(layout.languageLabel, at(w - 180, 14, 70, 24));
    EXPECT_EQ(layout.statusLine, at(14, h - 54, w - 28, 40));
    // The top is the header 52 plus a margin of 14. The bottom is h - 69: status line and its
    // margin 54, tab gap 1, another margin 14; 66 + 69 gives the 135.
    EXPECT_EQ(layout.tabs, at(14, 66, w - 28, h - 135));
}

// The 200 x 100 client is too low for the tabs: their height comes out as 100 - 135 = -35, so the
// formulas must not clamp it to zero.
INSTANTIATE_TEST_SUITE_P(ClientSizes, FixedLayoutAt96Dpi,
                         testing::Values(FixedCase{904, 601}, FixedCase{1000, 700}, FixedCase{1583, 962},
                                         FixedCase{200, 100}));

TEST(FixedLayout, ScalesEveryLengthOnItsOwnAt120Dpi) {
    const int w = 1200;
    const int h = 850;
    const FixedLayout layout = layoutFixedControls({0, 0, w, h}, 120);

    // margin 18, header 65, status 50, gap 1, combo 113 x 150, label 88 x 30, language gap 8.
    EXPECT_EQ(layout.header, Rect(0, 0, w, 65));
    EXPECT_EQ(layout.languageCombo, at(w - 131, 17, 113, 150)); // (65 - 30) / 2 = 17.5, remainder dropped
    // 18 + 88 + 113 + 8 = 227, where scaling the 96-DPI sum of 180 would give 225.
    EXPECT_EQ(layout.languageLabel, at(w - 227, 17, 88, 30));
    EXPECT_EQ(layout.statusLine, at(18, h - 68, w - 36, 50));
    // The bottom is 50 + 18 + 1 + 18 = 87 above the client's; the tab gap of 1.25 rounds down to
    // 1.
    EXPECT_EQ(layout.tabs, Rect(18, 83, w - 18, h - 87));
}

TEST(FixedLayout, ScalesEveryLengthOnItsOwnAt144Dpi) {
    const int w = 1500;
    const int h = 990;
    const FixedLayout layout = layoutFixedControls({0, 0, w, h}, 144);

    // margin 21, header 78, status 60, tab gap 2 (1.5 rounds up), combo 135 x 180, label 105 x 36, gap 9.
    EXPECT_EQ(layout.header, Rect(0, 0, w, 78));
    EXPECT_EQ(layout.languageCombo, at(w - 156, 21, 135, 180));
    // 21 + 135 + 9 + 105 = 270. Here the scaled sum, 180 * 1.5, gives the same, so the 120-DPI
    // test is the one that tells the two ways of scaling apart.
    EXPECT_EQ(layout.languageLabel, at(w - 270, 21, 105, 36));
    EXPECT_EQ(layout.statusLine, at(21, h - 81, w - 42, 60));
    EXPECT_EQ(layout.tabs, Rect(21, 99, w - 21, h - 81 - 2 - 21));
}

TEST(FixedLayout, UsesTheClientsRightAndBottomEdges) {
    // A client rectangle that does not start at the origin: widths come from its extent, edges from its
    // sides.
    const FixedLayout layout = layoutFixedControls({10, 0, 1010, 700}, 96);
    // The header stays at 0 and is as wide as the client, 1010 - 10 = 1000, while the status line
    // and tabs start at the client's left edge plus the margin, 10 + 14 = 24.
    EXPECT_EQ(layout.header, Rect(0, 0, 1000, 52));
    EXPECT_EQ(layout.languageCombo.left, 1010 - 104);
    EXPECT_EQ(layout.statusLine, Rect(24, 646, 996, 686));
    EXPECT_EQ(layout.tabs, Rect(24, 66, 996, 631));
}

TEST(PageArea, InsetsTheTabDisplayRectangle) {
    const Rect display{20, 90, 980, 560};
    // The insets at 96 DPI are 18 at both sides, 16 at the top and 14 at the bottom, so swapping
    // top and bottom would show.
    EXPECT_EQ(pageArea(display, 96), Rect(38, 106, 962, 546));
    EXPECT_EQ(pageArea(display, 120), Rect(43, 110, 957, 542)); // 22.5 -> 23, 20, 17.5 -> 18
    EXPECT_EQ(pageArea(display, 144), Rect(47, 114, 953, 539)); // 27, 24, 21
}

TEST(FieldRow, PlacesTextChoiceAndPrefixedRowsAt96Dpi) {
    const Rect area{100, 200, 900, 600};
    // This is where a second row starts if the first one is at the area's top: 200 + 32 + 11.
    const int top = 243;

    const FieldRowLayout text = layoutFieldRow(area, top, FieldRowKind::Text, 96);
    EXPECT_EQ(text.label, at(100, top, 172, 32));
    EXPECT_EQ(text.input, Rect(284, top, 900, top + 32)); // field column 184 px right of the area's edge

    const FieldRowLayout prefixed = layoutFieldRow(area, top, FieldRowKind::PrefixedText, 96);
    EXPECT_EQ(prefixed.label, at(100, top, 172, 32));
    EXPECT_EQ(prefixed.prefix, at(284, top, 272, 32));
    // 462 is label 172, gap 12, prefix 272 and gap 6. The right edge is still the area's, so the
    // prefix takes its room from the edit.
    EXPECT_EQ(prefixed.input, Rect(562, top, 900, top + 32)); // 462 px right of the area's edge

    const FieldRowLayout choice = layoutFieldRow(area, top, FieldRowKind::Choice, 96);
    EXPECT_EQ(choice.label, at(100, top, 172, 32));
    // Only the input gets the height of 200; the label keeps 32. nextRowTop takes no row kind, so
    // the following row would start at 243 + 43 = 286, inside this rectangle.
    EXPECT_EQ(choice.input, Rect(284, top, 900, top + 200));
}

TEST(FieldRow, EditBehindAPrefixKeepsItsMinimumWidthPastTheAreasEdge) {
    // 462 + 120 = 582 would be needed; the area is narrower, so the edit reaches past its right edge.
    const FieldRowLayout narrow = layoutFieldRow({0, 0, 500, 400}, 0, FieldRowKind::PrefixedText, 96);
    EXPECT_EQ(narrow.input, Rect(462, 0, 582, 32));

    // At exactly 582 the area's edge and the minimum width agree; one pixel more, in the next
    // case, and the area's edge decides.
    const FieldRowLayout exact = layoutFieldRow({0, 0, 582, 400}, 0, FieldRowKind::PrefixedText, 96);
    EXPECT_EQ(exact.input, Rect(462, 0, 582, 32));

    const FieldRowLayout wider = layoutFieldRow({0, 0, 583, 400}, 0, FieldRowKind::PrefixedText, 96);
    EXPECT_EQ(wider.input, Rect(462, 0, 583, 32));

    // Even an area too small for the prefix: the edit still gets its minimum.
    const FieldRowLayout tiny = layoutFieldRow({0, 0, 100, 400}, 0, FieldRowKind::PrefixedText, 96);
    EXPECT_EQ(tiny.input.width(), 120);

    // At 144 DPI the minimum is 180 and the edit starts 276 + 9 + 408 = 693 px in.
    const FieldRowLayout scaled = layoutFieldRow({0, 0, 700, 400}, 0, FieldRowKind::PrefixedText, 144);
    // 693 + 180 = 873 lies beyond the area's edge at 700, so the minimum decides here too.
    EXPECT_EQ(scaled.input, Rect(693, 0, 873, 48));
}

TEST(FieldRow, ScalesEachLengthAt120And144Dpi) {
    const Rect area{0, 0, 1000, 600};

    // 120 DPI: row 40, label 215, label gap 15, prefix 340, prefix gap 8, choice 250.
    const FieldRowLayout prefixed120 = layoutFieldRow(area, 10, FieldRowKind::PrefixedText, 120);
    EXPECT_EQ(prefixed120.label, at(0, 10, 215, 40));
    EXPECT_EQ(prefixed120.prefix, at(230, 10, 340, 40));
    // The left edge is 230 + 340 + 8 = 578, with the prefix gap of 7.5 rounded up before it is
    // added.
    EXPECT_EQ(prefixed120.input, Rect(578, 10, 1000, 50));
    EXPECT_EQ(layoutFieldRow(area, 10, FieldRowKind::Choice, 120).input, Rect(230, 10, 1000, 260));

    // 144 DPI: row 48, label 258, label gap 18, prefix 408, prefix gap 9, choice 300.
    const FieldRowLayout prefixed144 = layoutFieldRow(area, 10, FieldRowKind::PrefixedText, 144);
    EXPECT_EQ(prefixed144.label, at(0, 10, 258, 48));
    EXPECT_EQ(prefixed144.prefix, at(276, 10, 408, 48));
    EXPECT_EQ(prefixed144.input, Rect(693, 10, 1000, 58));
    EXPECT_EQ(layoutFieldRow(area, 10, FieldRowKind::Text, 144).input, Rect(276, 10, 1000, 58));
    EXPECT_EQ(layoutFieldRow(area, 10, FieldRowKind::Choice, 144).input, Rect(276, 10, 1000, 310));
}

TEST(FieldRow, RowPitchIsTheSumOfTheScaledHeightAndGap) {
    EXPECT_EQ(nextRowTop(100, 96), 143);  // 32 + 11
    EXPECT_EQ(nextRowTop(100, 120), 154); // 40 + 14 (13.75)
    EXPECT_EQ(nextRowTop(100, 144), 165); // 48 + 17 (16.5)
}

TEST(PageButtons, SitInTheBottomCorners) {
    const Rect area{38, 106, 962, 546};
    const PageButtonLayout at96 = layoutPageButtons(area, 96);
    // The buttons are placed from the area's bottom and outer edges: 546 - 42 = 504 for both tops,
    // and 962 - 168 = 794 for the left edge of the write button.
    EXPECT_EQ(at96.selfTest, at(38, 504, 168, 42));
    EXPECT_EQ(at96.write, at(794, 504, 168, 42));

    // The area is taken as already in device pixels. Only the button size scales, 168 x 42 to 252
    // x 63, so the outer corners stay where they were at 96 DPI.
    const PageButtonLayout at144 = layoutPageButtons(area, 144);
    EXPECT_EQ(at144.selfTest, at(38, 483, 252, 63));
    EXPECT_EQ(at144.write, at(710, 483, 252, 63));
}

TEST(MinimumTrackSize, ScalesWithTheDpi) {
    // Both lengths are multiples of 4, so 120 and 144 DPI give whole numbers and rounding does not
    // come into it.
    EXPECT_EQ(minimumTrackSize(96), Size(920, 640));
    EXPECT_EQ(minimumTrackSize(120), Size(1150, 800));
    EXPECT_EQ(minimumTrackSize(144), Size(1380, 960));
}

TEST(Decoration, DividerIsOnePixelHighAtEveryDpi) {
    const Rect client{0, 0, 1000, 700};
    EXPECT_EQ(dividerRect(client, 96), Rect(14, 640, 986, 641));  // row h - 60
    EXPECT_EQ(dividerRect(client, 120), Rect(18, 624, 982, 625)); // 700 - 8 - 50 - 18
    EXPECT_EQ(dividerRect(client, 144), Rect(21, 610, 979, 611)); // 700 - 9 - 60 - 21
    // 192 DPI doubles lengths, so a scaled thickness would be 2 here.
    EXPECT_EQ(dividerRect(client, 192).height(), 1);
}

TEST(Decoration, StatusBandRunsFromAboveTheStatusLineToTheBottom) {
    const Rect client{0, 0, 1000, 700};
    EXPECT_EQ(statusBandRect(client, 96), Rect(0, 642, 1000, 700));  // from row h - 58
    EXPECT_EQ(statusBandRect(client, 120), Rect(0, 627, 1000, 700)); // 700 - 50 - 18 - 5
    EXPECT_EQ(statusBandRect(client, 144), Rect(0, 613, 1000, 700)); // 700 - 60 - 21 - 6

    // The status line sits inside the band, below the divider.
    const FixedLayout layout = layoutFixedControls(client, 96);
    EXPECT_GT(layout.statusLine.top, statusBandRect(client, 96).top);
    // The bottom edge is exclusive, so equality would mean touching without overlap; here the
    // divider ends at 641 and the band starts at 642.
    EXPECT_LE(dividerRect(client, 96).bottom, statusBandRect(client, 96).top);
}

} // namespace
