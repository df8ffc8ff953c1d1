// The owner-drawn page button: its colour tables, what DrawItem paints and what it leaves in the device
// context, and the repaints of one hover.

#include "framework/dialog.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"
#include "ui/modern_button.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct ColorCase {
    bool primary;
    UINT state;
    bool hovered;
    ButtonColors expected;
};

// Colours are COLORREF values, 0x00bbggrr: 0x00DA6909 is red 0x09, green 0x69, blue 0xDA, a blue
// and not an orange.
constexpr ButtonColors primaryDisabled{0x00EAC294, 0x00EAC294, 0x00FFFFFF};
constexpr ButtonColors primaryPressed{0x007A3603, 0x007A3603, 0x00FFFFFF};
constexpr ButtonColors primaryHovered{0x00AE5005, 0x00AE5005, 0x00FFFFFF};
constexpr ButtonColors primaryNormal{0x00DA6909, 0x00DA6909, 0x00FFFFFF};
constexpr ButtonColors secondaryDisabled{0x00F6F4F3, 0x00E2DEDA, 0x009F958C};
constexpr ButtonColors secondaryPressed{0x00E3DBD6, 0x00DED7D0, 0x002F2924};
constexpr ButtonColors secondaryHovered{0x00F2EEEA, 0x00DED7D0, 0x002F2924};
constexpr ButtonColors secondaryNormal{0x00FAF8F6, 0x00DED7D0, 0x002F2924};

class ButtonColorTable : public testing::TestWithParam<ColorCase> {};

// The cases fix the precedence: disabled beats pressed, pressed beats hovered, and normal is what
// remains. Disabled, selected and hovered together therefore give the disabled colours. The focus
// flags do not affect colours.
TEST_P(ButtonColorTable, FirstApplyingStateWins) {
    const ColorCase& c = GetParam();
    EXPECT_EQ(buttonColors(c.primary, c.state, c.hovered), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    States, ButtonColorTable,
    testing::Values(ColorCase{true, 0, false, primaryNormal}, ColorCase{true, 0, true, primaryHovered},
                    ColorCase{true, ODS_SELECTED, false, primaryPressed},
                    ColorCase{true, ODS_SELECTED, true, primaryPressed},
                    ColorCase{true, ODS_DISABLED, false, primaryDisabled},
                    ColorCase{true, ODS_DISABLED, true, primaryDisabled},
                    ColorCase{true, ODS_DISABLED | ODS_SELECTED, true, primaryDisabled},
                    ColorCase{true, ODS_FOCUS, false, primaryNormal},
                    ColorCase{true, ODS_FOCUS | ODS_SELECTED, false, primaryPressed},
                    ColorCase{false, 0, false, secondaryNormal}, ColorCase{false, 0, true, secondaryHovered},
                    ColorCase{false, ODS_SELECTED, false, secondaryPressed},
                    ColorCase{false, ODS_SELECTED, true, secondaryPressed},
                    ColorCase{false, ODS_DISABLED, false, secondaryDisabled},
                    ColorCase{false, ODS_DISABLED, true, secondaryDisabled},
                    ColorCase{false, ODS_DISABLED | ODS_SELECTED, true, secondaryDisabled},
                    ColorCase{false, ODS_FOCUS | ODS_NOFOCUSRECT, true, secondaryHovered}));

// Magenta occurs in none of the colour tables, so a pixel that still has it was not painted.
constexpr COLORREF untouched = RGB(255, 0, 255);

// A button in a dialog of its own, and a canvas to draw it on at an offset.
class ModernButtonDrawing : public testing::Test {
protected:
    // The canvas is 320 x 60, which leaves 10 pixels free at the sides and 9 above and below.
    // Painting that assumed an origin of 0,0 or ran over the edge would show up there.
    static constexpr RECT itemRect{10, 9, 310, 51}; // 300 x 42

    void SetUp() override {
        ASSERT_TRUE(host.Create());
        ASSERT_TRUE(button.Create(L"Write", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                  {20, 20, 320, 62}, &host, 2009));
        // CreatePointFont counts in tenths of a point, so these are 12 and 28 points.
        ASSERT_TRUE(captionFont.CreatePointFont(120, L"Segoe UI Semibold"));
        ASSERT_TRUE(largeFont.CreatePointFont(280, L"Segoe UI Semibold"));
        canvas.fill(untouched);
    }

    // Builds the structure an owner-drawn button receives with WM_DRAWITEM and calls DrawItem
    // directly, so that the painting lands on the canvas and the state can be chosen freely.
    void draw(UINT state) {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_BUTTON;
        item.CtlID = 2009;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = state;
        item.hwndItem = button.GetSafeHwnd();
        item.hDC = canvas.dc();
        item.rcItem = itemRect;
        button.DrawItem(item);
    }

    // Whether every pixel of the focus rectangle's top edge, away from the corners, has the colour.
    bool focusEdgeIs(COLORREF color) const {
        // The edge lies at y = 12 and is read from x = 22 to 69. One differing pixel gives false,
        // which suits a dotted focus rectangle, where only some pixels change.
        const int y = itemRect.top + 3;
        for (int x = itemRect.left + 12; x < itemRect.left + 60; ++x) {
            if (canvas.pixel(x, y) != color) {
                return false;
            }
        }
        return true;
    }

    // The host comes before the button so that the button, its child, is destroyed first.
    CDialogEx host{IDD_MAIN};
    CModernButton button;
    CFont captionFont;
    CFont largeFont;
    MemoryCanvas canvas{320, 60};
};

TEST_F(ModernButtonDrawing, PaintsFillFrameAndCaptionInTheStatesColours) {
    const int middle = (itemRect.top + itemRect.bottom) / 2;
    for (const bool primary : {true, false}) {
        for (const UINT state : {0u, static_cast<UINT>(ODS_SELECTED), static_cast<UINT>(ODS_DISABLED)}) {
            for (const bool hovered : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "primary " << primary << " state " << state << " hovered " << hovered);
                button.primary = primary;
                button.hovered = hovered;
                button.font = &captionFont;
                // Without a fresh canvas, pixels left from the previous combination could satisfy
                // the checks.
                canvas.fill(untouched);
                draw(state);

                const ButtonColors colors = buttonColors(primary, state, hovered);
                // Twelve pixels in from either side is past the frame and the rounded corners and
                // still clear of the centred caption.
                EXPECT_EQ(canvas.pixel(itemRect.left + 12, middle), colors.fill);
                EXPECT_EQ(canvas.pixel(itemRect.right - 12, middle), colors.fill);
                EXPECT_EQ(canvas.pixel(itemRect.left, middle), colors.frame);
                // The right edge of a RECT is exclusive: column 309 is the last one painted, and
                // 310 must be untouched.
                EXPECT_EQ(canvas.pixel(itemRect.right - 1, middle), colors.frame);
                EXPECT_EQ(canvas.pixel((itemRect.left + itemRect.right) / 2, itemRect.top), colors.frame);
                // The caption, centred, in the text colour; nothing outside the item rectangle.
                const RECT text = canvas.boundsOf(colors.text);
                // The caption is located by the extent of its colour. An empty extent fails here,
                // so the limits that follow cannot pass on a caption that was never drawn.
                EXPECT_GT(text.right, text.left);
                EXPECT_GE(text.left, itemRect.left + 40);
                EXPECT_LE(text.right, itemRect.right - 40);
                EXPECT_GT(text.top, itemRect.top + 3);
                EXPECT_LT(text.bottom, itemRect.bottom - 3);
                EXPECT_EQ(canvas.pixel(itemRect.left - 1, middle), untouched);
                EXPECT_EQ(canvas.pixel(itemRect.right, middle), untouched);
                EXPECT_EQ(canvas.pixel(itemRect.left, itemRect.top), untouched); // rounded corner
            }
        }
    }
}

TEST_F(ModernButtonDrawing, FocusRectangleOnlyWhenFocusedAndCuesAreShown) {
    button.primary = true;
    const COLORREF fill = buttonColors(true, 0, false).fill;

    // The canvas is not refilled between these draws, since each paints the whole button again.
    // The case that does show the rectangle comes last.
    draw(0);
    EXPECT_TRUE(focusEdgeIs(fill));

    // Windows adds ODS_NOFOCUSRECT while keyboard cues are hidden; the button has the focus but
    // must not show it.
    draw(ODS_FOCUS | ODS_NOFOCUSRECT);
    EXPECT_TRUE(focusEdgeIs(fill));

    draw(ODS_FOCUS);
    EXPECT_FALSE(focusEdgeIs(fill));
    // Drawn 3 pixels inside the item rectangle, not on its edge or in the fill beyond.
    EXPECT_EQ(canvas.pixel(itemRect.left + 20, itemRect.top + 2), fill);
    EXPECT_EQ(canvas.pixel(itemRect.left + 20, itemRect.top + 4), fill);
}

TEST_F(ModernButtonDrawing, LeavesTheDeviceContextsObjectsAsItFoundThem) {
    HDC dc = canvas.dc();
    // An object still selected into a device context cannot be deleted properly, so DrawItem has
    // to put back whatever was selected before. These handles are the reference for that.
    const HGDIOBJ pen = GetCurrentObject(dc, OBJ_PEN);
    const HGDIOBJ brush = GetCurrentObject(dc, OBJ_BRUSH);
    const HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
    // Both ways of choosing the font are covered: selecting the button's own, and leaving the
    // context's in place when there is none.
    for (CFont* caption : {&captionFont, static_cast<CFont*>(nullptr)}) {
        button.font = caption;
        for (const UINT state : {0u, static_cast<UINT>(ODS_FOCUS), static_cast<UINT>(ODS_DISABLED)}) {
            draw(state);
            EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), pen);
            EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), brush);
            EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font);
        }
    }
    EXPECT_EQ(GetObjectType(captionFont.GetSafeHandle()), static_cast<DWORD>(OBJ_FONT)); // never deleted
}

TEST_F(ModernButtonDrawing, DrawsTheCaptionInItsFontOrInTheContextsFont) {
    button.primary = false;
    const COLORREF text = buttonColors(false, 0, false).text;

    button.font = &largeFont;
    draw(0);
    const RECT large = canvas.boundsOf(text);

    // The large caption has to be wiped first, or its pixels would count towards the second
    // measurement.
    canvas.fill(untouched);
    button.font = nullptr;
    // With no font set on the button, the one selected here decides the size of the caption.
    SelectObject(canvas.dc(), GetStockObject(DEFAULT_GUI_FONT));
    draw(0);
    const RECT contextFont = canvas.boundsOf(text);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_FONT), GetStockObject(DEFAULT_GUI_FONT));

    // An empty extent would make the comparisons below meaningless, so both captions must have
    // been found.
    ASSERT_GT(large.bottom, large.top);
    ASSERT_GT(contextFont.bottom, contextFont.top);
    EXPECT_GT(large.bottom - large.top, contextFont.bottom - contextFont.top);
    EXPECT_GT(large.right - large.left, contextFont.right - contextFont.left);
}

// Where the system does not count a process's GDI objects (Wine's GetGuiResources answers 0), its handle
// table shows a leak: freed slots are handed out again first, so the same number of new brushes takes the
// same slots before and after work that releases all it makes, and some other slot after work that does not.
std::set<unsigned> probeHandleSlots() {
    std::vector<HBRUSH> probes;
    for (int index = 0; index < 512; ++index) {
        probes.push_back(CreateSolidBrush(RGB(index % 256, 0, 0)));
    }
    std::set<unsigned> slots;
    for (HBRUSH probe : probes) {
        // Only the low word names the slot. The rest of the handle may differ when a slot is used
        // again, so whole handles could not be compared.
        slots.insert(LOWORD(reinterpret_cast<UINT_PTR>(probe)));
    }
    // Freed in reverse, the slot taken first is released last and so is handed out first again,
    // which leaves the table as it was found.
    for (auto probe = probes.rbegin(); probe != probes.rend(); ++probe) {
        DeleteObject(*probe);
    }
    return slots;
}

TEST_F(ModernButtonDrawing, ManyDrawsLeaveNoGdiObjectBehind) {
    // The differing divisors mix the settings: round 0 is primary, hovered, focused and without a
    // font; round 7 is disabled with the caption font. Round 28 divides by both 4 and 7 and counts
    // as focused, because that is tested first.
    const auto drawMany = [this] {
        for (int round = 0; round < 200; ++round) {
            button.primary = round % 2 == 0;
            button.hovered = round % 3 == 0;
            button.font = round % 5 == 0 ? nullptr : &captionFont;
            draw(round % 4 == 0 ? ODS_FOCUS : (round % 7 == 0 ? ODS_DISABLED : 0));
        }
    };
    draw(ODS_FOCUS); // whatever the system keeps after a first use

    const DWORD counted = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    // Kept in the test report, where a 0 tells that the handle probe was used instead of the
    // count.
    RecordProperty("GdiObjectsCounted", static_cast<int>(counted));
    if (counted != 0) {
        drawMany();
        EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), counted);
        return;
    }

    const std::set<unsigned> before = probeHandleSlots();
    drawMany();
    EXPECT_EQ(probeHandleSlots(), before);

    // The probe does see a single object left behind.
    HBRUSH leftBehind = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_NE(probeHandleSlots(), before);
    DeleteObject(leftBehind);
    EXPECT_EQ(probeHandleSlots(), before);
}

// Counts the paints that reach the button through Windows.
class CountingButton : public CModernButton {
public:
    // Counts and then paints as usual, so the button behaves as it would without the counter.
    void DrawItem(DRAWITEMSTRUCT& item) override {
        ++draws;
        CModernButton::DrawItem(item);
    }
    int draws = 0;
};

TEST(ModernButtonHover, EnteringAndLeavingRepaintsOnceEach) {
    CDialogEx host(IDD_MAIN);
    ASSERT_TRUE(host.Create());
    CountingButton button;
    ASSERT_TRUE(button.Create(L"Self-test page", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, {20, 20, 188, 62},
                              &host, 2008));
    HWND window = button.GetSafeHwnd();
    // Carries out the paints still pending from creation, so that the count can start from zero.
    UpdateWindow(host.GetSafeHwnd());
    UpdateWindow(window);
    button.draws = 0;

    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    // UpdateWindow paints only if some part of the window is marked for repainting, so the count
    // rises exactly when the message before it asked for a repaint.
    UpdateWindow(window);
    EXPECT_TRUE(button.hovered);
    EXPECT_EQ(button.draws, 1);

    // The pointer moves within the button, which is already hovered, so nothing needs painting
    // again.
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(30, 12));
    UpdateWindow(window);
    EXPECT_TRUE(button.hovered);
    EXPECT_EQ(button.draws, 1);

    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    UpdateWindow(window);
    EXPECT_FALSE(button.hovered);
    EXPECT_EQ(button.draws, 2);

    // A second leave finds the button no longer hovered and must not cause another repaint.
    SendMessageW(window, WM_MOUSELEAVE, 0, 0);
    UpdateWindow(window);
    EXPECT_EQ(button.draws, 2);
}

} // namespace
