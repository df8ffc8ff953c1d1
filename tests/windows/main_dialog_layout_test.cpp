// The real dialog's layout: after the window is resized every control stands where the layout rules put it
// at the window's DPI, only the current page is shown, and the window keeps its minimum size.

#include "app/main_dlg.h"
#include "framework/dpi.h"
#include "framework/wide_text.h"
#include "tests/windows/window_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Google Test finds this by argument-dependent lookup, which does not look into the unnamed
// namespace below, so it stands outside. A failed comparison then prints the edges.
static void PrintTo(const Rect& rect, std::ostream* out) {
    *out << "(" << rect.left << ", " << rect.top << ") - (" << rect.right << ", " << rect.bottom << ")";
}

namespace {

// The layout's lengths at one DPI, worked out by hand from the 96-DPI values. Edges are given from the side
// they are measured from: "fromRight" from the client's right edge, "fromBottom" from its bottom edge,
// field columns from the page area's left edge.
struct ExpectedMetrics {
    int dpi;
    int header;
    // Margin plus drop-down width: 14 + 90 = 104 at 96 DPI, 18 + 113 = 131 at 120.
    int comboFromRight;
    // Equals (header - labelHeight) / 2 in whole numbers, so 120 DPI has (65 - 30) / 2 = 17 and
    // not the 18 that scaling 14 would give.
    int languageTop;
    int comboWidth;
    int labelFromRight;
    int labelWidth;
    int labelHeight;
    int margin;
    int statusHeight;
    // Header plus margin, for example 52 + 14 = 66.
    int tabsTop;
    int tabsFromBottom;
    int insetSide; // page area inside the tab control's display rectangle
    int insetTop;
    int insetBottom;
    int rowPitch;
    int rowHeight;
    int fieldLabelWidth;
    // Label width plus a gap of 12 at 96 DPI: 172 + 12 = 184, and 215 + 15 = 230 at 120.
    int fieldColumn;
    int prefixedEdit;
    int minimumEdit;
    // Covers the closed field and its dropped list, which is why it is far more than rowHeight.
    int choiceHeight;
    int buttonWidth;
    int buttonHeight;
    // The minimum sizes are those of the whole window with its frame, not of the client area.
    int minimumWidth;
    int minimumHeight;
};

// Single lengths are rounded to the nearest pixel with halves going up: the row pitch 43 gives
// 53.75, so 54, at 120 DPI and 64.5, so 65, at 144. Positions made of several lengths add the
// rounded parts, so they can differ from the scaled total. A run at another DPI needs its own
// entry here.
constexpr ExpectedMetrics metricsTable[] = {
    {.dpi = 96,
     .header = 52,
     .comboFromRight = 104,
     .languageTop = 14,
     .comboWidth = 90,
     .labelFromRight = 180,
     .labelWidth = 70,
     .labelHeight = 24,
     .margin = 14,
     .statusHeight = 40,
     .tabsTop = 66,
     .tabsFromBottom = 69,
     .insetSide = 18,
     .insetTop = 16,
     .insetBottom = 14,
     .rowPitch = 43,
     .rowHeight = 32,
     .fieldLabelWidth = 172,
     .fieldColumn = 184,
     .prefixedEdit = 462,
     .minimumEdit = 120,
     .choiceHeight = 200,
     .buttonWidth = 168,
     .buttonHeight = 42,
     .minimumWidth = 920,
     .minimumHeight = 640},
    // 120 DPI: the language label's edge is 18 + 88 + 113 + 8 = 227 in, not 225 (180 scaled as a whole).
    {.dpi = 120,
     .header = 65,
     .comboFromRight = 131,
     .languageTop = 17,
     .comboWidth = 113,
     .labelFromRight = 227,
     .labelWidth = 88,
     .labelHeight = 30,
     .margin = 18,
     .statusHeight = 50,
     .tabsTop = 83,
     .tabsFromBottom = 87,
     .insetSide = 23,
     .insetTop = 20,
     .insetBottom = 18,
     .rowPitch = 54,
     .rowHeight = 40,
     .fieldLabelWidth = 215,
     .fieldColumn = 230,
     .prefixedEdit = 578,
     .minimumEdit = 150,
     .choiceHeight = 250,
     .buttonWidth = 210,
     .buttonHeight = 53,
     .minimumWidth = 1150,
     .minimumHeight = 800},
    // 144 DPI: the tab gap is 2 (1.5 rounds up), so the tabs end 60 + 21 + 2 + 21 = 104 above the bottom.
    {.dpi = 144,
     .header = 78,
     .comboFromRight = 156,
     .languageTop = 21,
     .comboWidth = 135,
     .labelFromRight = 270,
     .labelWidth = 105,
     .labelHeight = 36,
     .margin = 21,
     .statusHeight = 60,
     .tabsTop = 99,
     .tabsFromBottom = 104,
     .insetSide = 27,
     .insetTop = 24,
     .insetBottom = 21,
     .rowPitch = 65,
     .rowHeight = 48,
     .fieldLabelWidth = 258,
     .fieldColumn = 276,
     .prefixedEdit = 693,
     .minimumEdit = 180,
     .choiceHeight = 300,
     .buttonWidth = 252,
     .buttonHeight = 63,
     .minimumWidth = 1380,
     .minimumHeight = 960},
};

// Null means the table has no entry for this DPI; SetUp ends the test there, so the tests can use
// metrics without checking it.
const ExpectedMetrics* metricsFor(int dpi) {
    for (const ExpectedMetrics& metrics : metricsTable) {
        if (metrics.dpi == dpi) {
            return &metrics;
        }
    }
    return nullptr;
}

Rect toRect(const RECT& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

// Turns a place and size into edges: at(10, 20, 30, 40) is (10, 20) - (40, 60).
Rect at(int x, int y, int width, int height) {
    return {x, y, x + width, y + height};
}

Rect placed(const CWnd& control) {
    return toRect(rectInParent(control.GetSafeHwnd()));
}

// Reads the control's own style bit. IsWindowVisible would also ask whether the parent windows are
// visible, and so mix the dialog's state into the answer.
bool isVisibleBit(const CWnd& control) {
    return (styleOf(control.GetSafeHwnd()) & WS_VISIBLE) != 0;
}

// The prefix is looked at first because a prefixed field has an edit as well and would otherwise
// pass for plain text.
FieldRowKind rowKindOf(const ConfigField& field) {
    if (field.prefixControl != nullptr) {
        return FieldRowKind::PrefixedText;
    }
    return field.choiceControl != nullptr ? FieldRowKind::Choice : FieldRowKind::Text;
}

// Gives each test its own dialog and the expectations for that dialog's DPI. Positions are
// compared both with the layout functions and with the hand-worked table: the first shows that the
// dialog applies the layout, the second catches a wrong figure in the layout functions themselves,
// which the dialog would simply follow.
class MainDialogLayout : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dialog.Create());
        dpi = static_cast<int>(dpiForWindow(dialog.GetSafeHwnd()));
        // When dpiOfThisRun has no value the window's own DPI stands in for it and the check
        // passes.
        ASSERT_EQ(dpi, dpiOfThisRun().value_or(dpi)) << "the window is not at the DPI this program runs at";
        metrics = metricsFor(dpi);
        ASSERT_NE(metrics, nullptr) << "no expectations written for " << dpi << " DPI";
    }

    // Takes the outer size in pixels, frame included. MoveWindow sends the size messages before it
    // returns, so the controls can be checked right after. While the window has its sizing frame,
    // a size below the minimum is raised to it.
    void resize(int width, int height) {
        ASSERT_TRUE(MoveWindow(dialog.GetSafeHwnd(), 0, 0, width, height, TRUE));
    }

    Rect client() const { return toRect(dialog.GetClientRect()); }

    // A drop-down keeps its window at the height of its closed field; the height the layout gave it (field
    // and dropped list) is the one it was asked to take. Its window's place and width are the layout's.
    Rect placedDropDown(const CWnd& combo) {
        // The size asked for is in the log because WM_WINDOWPOSCHANGING arrives before the
        // drop-down settles on its own height. The bottom edge is therefore left out of the
        // comparisons below.
        const std::optional<RECT> asked = placements.lastPlacement(combo.GetSafeHwnd());
        if (!asked) {
            ADD_FAILURE() << "the drop-down was never placed";
            return {};
        }
        const Rect window = placed(combo);
        EXPECT_EQ(window.left, asked->left);
        EXPECT_EQ(window.top, asked->top);
        EXPECT_EQ(window.right, asked->right);
        return toRect(*asked);
    }

    // The page area as the layout derives it: the tab control's display rectangle, inset.
    Rect pageAreaNow() const {
        // TCM_ADJUSTRECT with FALSE turns the tab control's window rectangle, in place, into the
        // area below its tabs. That depends on the control's font and tab rows, so it is asked for
        // here and not kept in the table.
        RECT display = rectInParent(dialog.pageTabs.GetSafeHwnd());
        SendMessageW(dialog.pageTabs.GetSafeHwnd(), TCM_ADJUSTRECT, FALSE,
                     reinterpret_cast<LPARAM>(&display));
        return {display.left + metrics->insetSide, display.top + metrics->insetTop,
                display.right - metrics->insetSide, display.bottom - metrics->insetBottom};
    }

    // TCM_SETCURSEL changes the tab without notifying the parent, so the TCN_SELCHANGE a click
    // would cause is sent by hand. It goes out even if the tab was already selected, which lets a
    // test repeat a selection.
    void selectTab(int index) {
        SendMessageW(dialog.pageTabs.GetSafeHwnd(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
        NMHDR header{dialog.pageTabs.GetSafeHwnd(), static_cast<UINT_PTR>(CMainDlg::tabControlId),
                     static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(dialog.GetSafeHwnd(), WM_NOTIFY, CMainDlg::tabControlId,
                     reinterpret_cast<LPARAM>(&header));
    }

    // Checks the pages that are hidden as well, so a page has to be in place before its tab is
    // selected. The area must be read after the last resize, since the expected places are all
    // worked out from it.
    void expectPageRowsIn(const Rect& area) {
        for (int pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
            SCOPED_TRACE("page " + std::to_string(pageIndex));
            const ConfigPage& page = dialog.pages[static_cast<size_t>(pageIndex)];
            // Rows are stacked from the top of the area by a fixed pitch, whatever their kind: at
            // 96 DPI the third row starts 86 pixels down. A drop-down's list height does not push
            // the next row down.
            int top = area.top;
            for (const auto& field : page.fields) {
                SCOPED_TRACE(std::string(field->key.begin(), field->key.end()));
                const FieldRowLayout row = layoutFieldRow(area, top, rowKindOf(*field), dpi);
                EXPECT_EQ(placed(*field->labelControl), row.label);
                EXPECT_EQ(placed(*field->labelControl),
                          at(area.left, top, metrics->fieldLabelWidth, metrics->rowHeight));
                if (field->prefixControl != nullptr) {
                    EXPECT_EQ(placed(*field->prefixControl), row.prefix);
                    EXPECT_EQ(placed(*field->editControl), row.input);
                    EXPECT_EQ(row.input.left, area.left + metrics->prefixedEdit);
                    // The edit takes what is left beside the prefix, but no less than the minimum:
                    // at 96 DPI an area 500 wide leaves 500 - 462 = 38, so 120 is expected.
                    EXPECT_EQ(
                        placed(*field->editControl).width(),
                        std::max(metrics->minimumEdit, area.right - (area.left + metrics->prefixedEdit)));
                } else if (field->choiceControl != nullptr) {
                    EXPECT_EQ(placedDropDown(*field->choiceControl), row.input);
                    EXPECT_EQ(row.input, Rect(area.left + metrics->fieldColumn, top, area.right,
                                              top + metrics->choiceHeight));
                } else {
                    EXPECT_EQ(placed(*field->editControl), row.input);
                    EXPECT_EQ(row.input, Rect(area.left + metrics->fieldColumn, top, area.right,
                                              top + metrics->rowHeight));
                }
                top += metrics->rowPitch;
            }

            // The button hangs from the area's bottom right corner, so the number of rows above
            // does not move it.
            const Rect write = at(area.right - metrics->buttonWidth, area.bottom - metrics->buttonHeight,
                                  metrics->buttonWidth, metrics->buttonHeight);
            EXPECT_EQ(placed(page.writeButton), write);
            EXPECT_EQ(placed(page.writeButton), layoutPageButtons(area, dpi).write);
            if (page.hasSelfTest) {
                EXPECT_EQ(placed(page.selfTestButton),
                          at(area.left, write.top, metrics->buttonWidth, metrics->buttonHeight));
            } else {
                // A page without a self-test must have no window for the button at all, not merely
                // a hidden one.
                EXPECT_EQ(page.selfTestButton.GetSafeHwnd(), nullptr);
            }
        }
    }

    // Declared before the dialog, so it is constructed before the dialog and destroyed after it.
    SentMessageLog placements{WM_WINDOWPOSCHANGING};
    CMainDlg dialog;
    int dpi = 0;
    const ExpectedMetrics* metrics = nullptr;
};

TEST_F(MainDialogLayout, FixedControlsStandWhereTheLayoutPutsThem) {
    const ExpectedMetrics& m = *metrics;
    // All three are at least the minimum size in the table's DPIs, so the window system does not
    // enlarge them; at 144 DPI the last one, 1590 x 990, is still above 1380 x 960.
    const std::pair<int, int> sizes[] = {{m.minimumWidth + 80, m.minimumHeight + 60},
                                         {m.minimumWidth + 291, m.minimumHeight + 175},
                                         {1590, 990}};
    for (const auto& [width, height] : sizes) {
        resize(width, height);
        const Rect c = client();
        const int w = c.width();
        const int h = c.height();
        SCOPED_TRACE("client " + std::to_string(w) + " x " + std::to_string(h));

        const FixedLayout layout = layoutFixedControls(c, dpi);
        EXPECT_EQ(placed(dialog.headerLabel), layout.header);
        EXPECT_EQ(placed(dialog.languageLabel), layout.languageLabel);
        EXPECT_EQ(placedDropDown(dialog.languageCombo), layout.languageCombo);
        EXPECT_EQ(placed(dialog.statusLabel), layout.statusLine);
        EXPECT_EQ(placed(dialog.pageTabs), layout.tabs);

        // The same, as the figures of this DPI.
        EXPECT_EQ(placed(dialog.headerLabel), Rect(0, 0, w, m.header));
        EXPECT_EQ(placedDropDown(dialog.languageCombo),
                  at(w - m.comboFromRight, m.languageTop, m.comboWidth, scaleForDpi(120, dpi)));
        // placedDropDown returns the rectangle asked for, so the place of the window itself is
        // read here as well.
        EXPECT_EQ(placed(dialog.languageCombo).left, w - m.comboFromRight);
        EXPECT_EQ(placed(dialog.languageCombo).top, m.languageTop);
        EXPECT_EQ(placed(dialog.languageLabel),
                  at(w - m.labelFromRight, m.languageTop, m.labelWidth, m.labelHeight));
        // The status line is measured from the bottom: in a client area 600 high at 96 DPI it runs
        // from 546 to 586, and the tabs end at 531, one margin and a gap of 1 above it.
        EXPECT_EQ(placed(dialog.statusLabel),
                  at(m.margin, h - m.statusHeight - m.margin, w - 2 * m.margin, m.statusHeight));
        EXPECT_EQ(placed(dialog.pageTabs), Rect(m.margin, m.tabsTop, w - m.margin, h - m.tabsFromBottom));
    }
}

TEST_F(MainDialogLayout, PageRowsAndButtonsFollowThePageArea) {
    // These are plain pixels and may lie below the minimum at a higher DPI, where the window
    // becomes larger than asked. The checks still hold, because the page area is read back after
    // the resize.
    for (const auto& [width, height] : {std::pair{1000, 700}, std::pair{1400, 950}}) {
        resize(width, height);
        const Rect area = pageAreaNow();
        SCOPED_TRACE("page area width " + std::to_string(area.width()));
        expectPageRowsIn(area);
    }
}

TEST_F(MainDialogLayout, EditBehindAPrefixKeepsItsMinimumWidthInANarrowDialog) {
    // Without a sizing frame the window may be made smaller than its minimum tracking size.
    SetWindowLongPtrW(dialog.GetSafeHwnd(), GWL_STYLE,
                      static_cast<LONG_PTR>(styleOf(dialog.GetSafeHwnd()) & ~WS_THICKFRAME));
    resize(scaleForDpi(560, dpi), scaleForDpi(520, dpi));
    const Rect area = pageAreaNow();
    // The case is only reached when the area is too narrow for prefix and minimum together, which
    // is 462 + 120 = 582 at 96 DPI.
    ASSERT_LT(area.width(), metrics->prefixedEdit + metrics->minimumEdit);

    const ConfigField& subTopic = *dialog.pages[0].fields[6];
    ASSERT_NE(subTopic.prefixControl, nullptr);
    const Rect edit = placed(*subTopic.editControl);
    EXPECT_EQ(edit.left, area.left + metrics->prefixedEdit);
    EXPECT_EQ(edit.width(), metrics->minimumEdit);
    // The edit keeps its width by running past the page area: with an area 500 wide at 96 DPI it
    // ends at 582, which is 82 beyond the edge.
    EXPECT_GT(edit.right, area.right);
    expectPageRowsIn(area);
}

TEST_F(MainDialogLayout, MinimumTrackSizeKeepsTheWindowFromShrinking) {
    MINMAXINFO info{};
    // Unusual figures, so that a handler that overwrote the maximum would show up below.
    info.ptMaxTrackSize = {4321, 3210};
    SendMessageW(dialog.GetSafeHwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, metrics->minimumWidth);
    EXPECT_EQ(info.ptMinTrackSize.y, metrics->minimumHeight);
    EXPECT_EQ(info.ptMaxTrackSize.x, 4321); // left as the default processing had it
    EXPECT_EQ(info.ptMaxTrackSize.y, 3210);

    // The window system applies it to every size change of a window with a sizing frame.
    resize(400, 300);
    // The outer rectangle is measured, because the minimum tracking size includes the frame.
    const RECT window = dialog.GetWindowRect();
    EXPECT_EQ(window.right - window.left, metrics->minimumWidth);
    EXPECT_EQ(window.bottom - window.top, metrics->minimumHeight);
}

TEST_F(MainDialogLayout, NothingMovesWhileTheControlsAreNotReady) {
    resize(1000, 700);
    const Rect tabs = placed(dialog.pageTabs);
    const Rect write = placed(dialog.pages[0].writeButton);

    dialog.controlsReady = false;
    // Forgets the placements of the first resize, which did move the controls.
    placements.clear();
    resize(1200, 800);
    EXPECT_EQ(placed(dialog.pageTabs), tabs);
    EXPECT_EQ(placed(dialog.pages[0].writeButton), write);
    // The dialog's own resize is logged too, so entries for its window are expected and any other
    // window is a failure.
    for (const SentMessageLog::Entry& entry : placements.entries()) {
        EXPECT_EQ(entry.window, dialog.GetSafeHwnd()) << "a control was moved";
    }

    dialog.controlsReady = true;
    // Setting the flag moves nothing by itself; this pass catches up with the size that was
    // skipped.
    dialog.layoutControls();
    EXPECT_EQ(placed(dialog.pageTabs), layoutFixedControls(client(), dpi).tabs);
}

TEST_F(MainDialogLayout, SelectingATabShowsThatPageOnly) {
    resize(1000, 700);
    // A button the workflow disabled is shown with its page all the same, and stays disabled.
    ConfigPage& tencent = dialog.pages[2];
    tencent.writeButton.EnableWindow(false);

    // Goes forwards and backwards through the tabs and ends on 2, the page whose button is checked
    // after the loop.
    for (const int selected : {2, 3, 4, 1, 0, 2}) {
        SCOPED_TRACE("tab " + std::to_string(selected));
        selectTab(selected);
        EXPECT_EQ(dialog.currentPage, selected);
        // Selecting a tab also replaces the status text with the page's subtitle, in English here
        // because no test step changes the language.
        EXPECT_EQ(dialog.statusLabel.GetWindowText(),
                  L"\u2139  " + toWide(dialog.pages[static_cast<size_t>(selected)].subtitleEnglish));
        for (int pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
            const ConfigPage& page = dialog.pages[static_cast<size_t>(pageIndex)];
            const bool shown = pageIndex == selected;
            for (const auto& field : page.fields) {
                EXPECT_EQ(isVisibleBit(*field->labelControl), shown) << pageIndex;
                // A field has only the controls its kind needs and the other pointers are null, so
                // each is tested before use.
                if (field->prefixControl != nullptr) {
                    EXPECT_EQ(isVisibleBit(*field->prefixControl), shown) << pageIndex;
                }
                if (field->editControl != nullptr) {
                    EXPECT_EQ(isVisibleBit(*field->editControl), shown) << pageIndex;
                }
                if (field->choiceControl != nullptr) {
                    EXPECT_EQ(isVisibleBit(*field->choiceControl), shown) << pageIndex;
                }
            }
            if (page.hasSelfTest) {
                EXPECT_EQ(isVisibleBit(page.selfTestButton), shown) << pageIndex;
            }
            EXPECT_EQ(isVisibleBit(page.writeButton), shown) << pageIndex;
        }
        EXPECT_FALSE(tencent.writeButton.IsWindowEnabled());
    }
    // Unlike the style bit, this also needs the dialog itself to be visible, so it shows that the
    // page can really be seen.
    EXPECT_TRUE(IsWindowVisible(tencent.writeButton.GetSafeHwnd()));
}

TEST_F(MainDialogLayout, APassThatChangesNothingMovesNoWindow) {
    resize(metrics->minimumWidth + 80, metrics->minimumHeight + 60);
    // Lets late messages from the resize finish, so that placements they cause do not count
    // against the pass below.
    pumpMessagesFor(300);
    placements.clear();
    dialog.layoutControls();
    selectTab(0); // the page already shown
    for (const SentMessageLog::Entry& entry : placements.entries()) {
        if (entry.window != dialog.GetSafeHwnd()) {
            ADD_FAILURE() << "control " << GetDlgCtrlID(entry.window) << " was placed again";
        }
    }

    // A drop-down, whose window keeps the height of its closed field, is placed again when its place changes.
    resize(metrics->minimumWidth + 180, metrics->minimumHeight + 60);
    // The window grew by 100 and the drop-down is measured from the right edge, so it has to move.
    // The log was cleared before the unchanged pass, so an entry here comes from this resize.
    EXPECT_TRUE(placements.lastPlacement(dialog.languageCombo.GetSafeHwnd()).has_value());
}

TEST_F(MainDialogLayout, TheKeyboardFocusLeavesThePageThatIsHidden) {
    resize(1000, 700);
    HWND edit = dialog.pages[0].fields[1]->editControl->GetSafeHwnd();
    SetFocus(edit);
    // Makes sure the edit really has the focus; otherwise the check after the tab change would
    // pass without proving anything.
    ASSERT_EQ(GetFocus(), edit);

    selectTab(2);
    EXPECT_NE(GetFocus(), edit);
    // Which control takes the focus is left open: none at all is accepted, but not one that is
    // hidden.
    EXPECT_TRUE(GetFocus() == nullptr || IsWindowVisible(GetFocus()));
}

} // namespace
