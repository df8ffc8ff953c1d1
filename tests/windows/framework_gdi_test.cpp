// The framework's GDI objects own their handles and release them; selections are put back.

#include "framework/device_context.h"
#include "framework/gdi_objects.h"
#include "tests/windows/window_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

namespace {

// A null window gives the device context of the whole screen. It is borrowed, so it goes back
// through ReleaseDC and is not deleted.
int screenPixelsPerInchY() {
    HDC screen = GetDC(nullptr);
    const int pixels = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Reads back what GDI stored for the font. GetObjectW answers the number of bytes it wrote, so the
// check fails for a font without a handle, where it answers 0.
LOGFONTW describe(const CFont& font) {
    LOGFONTW description{};
    EXPECT_EQ(GetObjectW(font.GetSafeHandle(), sizeof(description), &description),
              static_cast<int>(sizeof(description)));
    return description;
}

TEST(PointFont, HeightIsTheNegatedScreenConversionOfTheTenths) {
    const int pixelsPerInch = screenPixelsPerInchY();
    for (const int tenths : {95, 115, 80, 100, 240}) {
        SCOPED_TRACE(tenths);
        CFont font;
        ASSERT_TRUE(font.CreatePointFont(tenths, L"Segoe UI Semibold"));
        const LOGFONTW description = describe(font);
        // At 96 DPI 95 tenths give 96 * 95 / 720 = 12.67, rounded by MulDiv to 13 and stored as
        // -13. The negative sign asks for the height of the characters without internal leading,
        // not for that of the cell.
        EXPECT_EQ(description.lfHeight, -MulDiv(pixelsPerInch, tenths, 720));
        EXPECT_EQ(std::wstring(description.lfFaceName), L"Segoe UI Semibold");
        EXPECT_EQ(description.lfCharSet, DEFAULT_CHARSET);
        // Zero width, weight and escapement leave those choices to the font mapper, so the face
        // name alone decides how heavy the text looks.
        EXPECT_EQ(description.lfWidth, 0);
        EXPECT_EQ(description.lfWeight, 0);
        EXPECT_EQ(description.lfItalic, 0);
        EXPECT_EQ(description.lfEscapement, 0);
    }
}

TEST(PointFont, NinePointFiveAndElevenPointFiveOnThisScreen) {
    // Font heights worked out by hand: 9.5 pt and 11.5 pt at the DPIs the tests run at.
    const struct {
        // The rows check the rounding apart from MulDiv: at 120 DPI 9.5 pt is 15.83 and becomes
        // 16, while 11.5 pt is 19.17 and becomes 19.
        int dpi;
        int normal;
        int heading;
    } heights[] = {{96, -13, -15}, {120, -16, -19}, {144, -19, -23}};
    const int dpi = screenPixelsPerInchY();
    const auto expected = std::find_if(std::begin(heights), std::end(heights),
                                       [dpi](const auto& row) { return row.dpi == dpi; });
    // Has to come before expected is read below: at a DPI without a row it points past the end of
    // the table.
    if (expected == std::end(heights)) {
        GTEST_SKIP() << "no heights written for " << dpi << " DPI";
    }
    CFont normal;
    CFont heading;
    normal.CreatePointFont(95, L"Segoe UI");
    heading.CreatePointFont(115, L"Segoe UI");
    EXPECT_EQ(describe(normal).lfHeight, expected->normal);
    EXPECT_EQ(describe(heading).lfHeight, expected->heading);
}

TEST(Screen, IsAtTheDpiThisProgramRunsAt) {
    const std::optional<int> dpi = dpiOfThisRun();
    // An empty answer means there is no fixed DPI to compare the screen with, so the test is
    // skipped and does not count as passed.
    if (!dpi) {
        GTEST_SKIP() << "this run takes the screen's own DPI";
    }
    EXPECT_EQ(screenPixelsPerInchY(), *dpi);
}

TEST(PointFont, AFaceNameTooLongForTheFontRecordIsCut) {
    const std::wstring longName(60, L'x');
    CFont font;
    ASSERT_TRUE(font.CreatePointFont(95, longName));
    // The record holds LF_FACESIZE = 32 characters with the terminating zero, so 31 of the 60
    // remain. Building the string from the record relies on that zero being there.
    EXPECT_EQ(std::wstring(describe(font).lfFaceName), std::wstring(LF_FACESIZE - 1, L'x'));
}

TEST(GdiObjects, EachTypeDeletesItsHandleWithItself) {
    // Bare handles kept outside the block, so that they can still be asked about when the objects
    // that owned them are gone.
    HGDIOBJ fontHandle = nullptr;
    HGDIOBJ brushHandle = nullptr;
    HGDIOBJ penHandle = nullptr;
    {
        CFont font;
        CBrush brush;
        CPen pen;
        ASSERT_TRUE(font.CreatePointFont(95, L"Segoe UI"));
        ASSERT_TRUE(brush.CreateSolidBrush(RGB(15, 52, 96)));
        ASSERT_TRUE(pen.CreatePen(PS_SOLID, 1, RGB(209, 213, 219)));
        fontHandle = font.GetSafeHandle();
        brushHandle = brush.GetSafeHandle();
        penHandle = pen.GetSafeHandle();
        // Shows that the handles are alive inside the block; without this a 0 after it would not
        // prove a deletion.
        EXPECT_EQ(GetObjectType(fontHandle), static_cast<DWORD>(OBJ_FONT));
        EXPECT_EQ(GetObjectType(brushHandle), static_cast<DWORD>(OBJ_BRUSH));
        EXPECT_EQ(GetObjectType(penHandle), static_cast<DWORD>(OBJ_PEN));

        LOGBRUSH brushDescription{};
        GetObjectW(brushHandle, sizeof(brushDescription), &brushDescription);
        EXPECT_EQ(brushDescription.lbStyle, static_cast<UINT>(BS_SOLID));
        EXPECT_EQ(brushDescription.lbColor, RGB(15, 52, 96));

        LOGPEN penDescription{};
        GetObjectW(penHandle, sizeof(penDescription), &penDescription);
        EXPECT_EQ(penDescription.lopnStyle, static_cast<UINT>(PS_SOLID));
        EXPECT_EQ(penDescription.lopnWidth.x, 1);
        EXPECT_EQ(penDescription.lopnColor, RGB(209, 213, 219));
    }
    // GetObjectType answers 0 for a handle that names no object. Nothing else is created between
    // the end of the block and these checks, so no new object can have taken over a handle.
    EXPECT_EQ(GetObjectType(fontHandle), 0u);
    EXPECT_EQ(GetObjectType(brushHandle), 0u);
    EXPECT_EQ(GetObjectType(penHandle), 0u);
}

TEST(GdiObjects, CreatingAgainReleasesTheFormerHandle) {
    CBrush brush;
    ASSERT_TRUE(brush.CreateSolidBrush(RGB(1, 2, 3)));
    // Only a copy of the value, which does not keep the brush alive; the second creation must
    // delete it, or it would leak.
    HGDIOBJ first = brush.GetSafeHandle();
    ASSERT_TRUE(brush.CreateSolidBrush(RGB(4, 5, 6)));
    EXPECT_EQ(GetObjectType(first), 0u);
    EXPECT_EQ(GetObjectType(brush.GetSafeHandle()), static_cast<DWORD>(OBJ_BRUSH));
}

TEST(GdiObjects, DeleteObjectEmptiesTheOwnerOnce) {
    CPen pen;
    // An owner that holds nothing reports failure, both before its first creation and after its
    // handle was deleted.
    EXPECT_FALSE(pen.DeleteObject());
    ASSERT_TRUE(pen.CreatePen(PS_SOLID, 2, RGB(0, 0, 0)));
    HGDIOBJ handle = pen.GetSafeHandle();
    EXPECT_TRUE(pen.DeleteObject());
    // The owner must forget the handle, or its destructor would delete it a second time.
    EXPECT_EQ(pen.GetSafeHandle(), nullptr);
    EXPECT_EQ(GetObjectType(handle), 0u);
    EXPECT_FALSE(pen.DeleteObject());
}

TEST(ScopedSelection, PutsThePreviousObjectsBackInReverseOrder) {
    MemoryCanvas canvas(8, 8);
    CDC dc(canvas.dc());
    // The objects the context started with, read before any selection, are what it must hold again
    // at the end.
    const HGDIOBJ originalPen = GetCurrentObject(canvas.dc(), OBJ_PEN);
    const HGDIOBJ originalBrush = GetCurrentObject(canvas.dc(), OBJ_BRUSH);

    // Declared outside the block so that they outlive the selections: GDI does not properly delete
    // a pen or brush that is still selected into a context.
    CPen pen;
    CPen otherPen;
    CBrush brush;
    pen.CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    otherPen.CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    brush.CreateSolidBrush(RGB(0, 0, 255));
    {
        const ScopedSelection penSelection(dc, pen);
        const ScopedSelection brushSelection(dc, brush);
        EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), pen.GetSafeHandle());
        EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), brush.GetSafeHandle());
        {
            // A second pen over the first: the object it must put back is pen, not the original.
            // That works only because scopes end from the inside outwards.
            const ScopedSelection inner(dc, otherPen);
            EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), otherPen.GetSafeHandle());
        }
        EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), pen.GetSafeHandle());
    }
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_PEN), originalPen);
    EXPECT_EQ(GetCurrentObject(canvas.dc(), OBJ_BRUSH), originalBrush);
}

TEST(DeviceContext, FillSolidRectFillsExactlyTheRectangleAndKeepsTheBackgroundColour) {
    MemoryCanvas canvas(20, 20);
    canvas.fill(RGB(0, 0, 0));
    CDC dc(canvas.dc());
    // An unusual colour, so that a fill which changes the background colour and does not restore
    // it is noticed at the end.
    SetBkColor(canvas.dc(), RGB(9, 8, 7));

    // Right and bottom are exclusive: the fill covers columns 5 to 14 and rows 6 to 15. The pixels
    // checked are two opposite corners inside and a neighbour to the left, to the right and below.
    dc.FillSolidRect({5, 6, 15, 16}, RGB(245, 247, 250));
    EXPECT_EQ(canvas.pixel(5, 6), RGB(245, 247, 250));
    EXPECT_EQ(canvas.pixel(14, 15), RGB(245, 247, 250));
    EXPECT_EQ(canvas.pixel(4, 6), RGB(0, 0, 0));
    EXPECT_EQ(canvas.pixel(15, 15), RGB(0, 0, 0));
    EXPECT_EQ(canvas.pixel(14, 16), RGB(0, 0, 0));
    EXPECT_EQ(GetBkColor(canvas.dc()), RGB(9, 8, 7));
}

} // namespace
