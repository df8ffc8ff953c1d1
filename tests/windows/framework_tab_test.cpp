// The framework's tab control: a click on a tab selects it and tells the parent, however the selection moved
// before the click: by another click, by TCM_SETCURFOCUS (the main window's keyboard switch) or by the
// control's own arrow keys.

#include "framework/controls.h"
#include "framework/dialog.h"
#include "tests/windows/test_dialogs.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr UINT tabsId = 400;
constexpr int tabCount = 4;

// A dialog with a row of plain tabs, made as the main window makes its own, that records the selection the
// control reports with each of its notifications.
class TabDialog : public CDialogEx {
public:
    TabDialog() : CDialogEx(IDD_TEST_SMALL) {}

    const MessageMap* GetMessageMap() const override { return &classMessageMap(); }
    static const MessageMap& classMessageMap() {
        static constexpr MessageEntry entries[] = {
            onNotify<TCN_SELCHANGE, tabsId, &TabDialog::onTabChanged>(),
        };
        static const MessageMap map{&CDialogEx::classMessageMap(), entries};
        return map;
    }

    BOOL OnInitDialog() override {
        tabs.Create(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{0, 0, 300, 120}, this, tabsId);
        for (int index = 0; index < tabCount; ++index) {
            tabs.InsertItem(index, L"Page " + std::to_wstring(index));
        }
        tabs.SetCurSel(0);
        return TRUE;
    }

    void onTabChanged(NMHDR*, LRESULT*) { reported.push_back(tabs.GetCurSel()); }

    CTabCtrl tabs;
    std::vector<int> reported;
};

// One way of moving the selection to a tab without clicking it.
struct Move {
    const char* name;
    void (*to)(CTabCtrl& tabs, int index);
};

void PrintTo(const Move& move, std::ostream* out) {
    *out << move.name;
}

void moveByFocus(CTabCtrl& tabs, int index) {
    tabs.SendMessage(TCM_SETCURFOCUS, static_cast<WPARAM>(index));
}

void moveByArrowKeys(CTabCtrl& tabs, int index) {
    while (tabs.GetCurSel() != index) {
        const WPARAM arrow = tabs.GetCurSel() < index ? VK_RIGHT : VK_LEFT;
        const int before = tabs.GetCurSel();
        tabs.SendMessage(WM_KEYDOWN, arrow, 1);
        tabs.SendMessage(WM_KEYUP, arrow, 0xC0000001);
        if (tabs.GetCurSel() == before) {
            ADD_FAILURE() << "the arrow key moved nothing";
            return;
        }
    }
}

class TabClicks : public testing::TestWithParam<Move> {
protected:
    void SetUp() override { ASSERT_TRUE(dialog.Create()); }

    // A click in the middle of the tab, as the mouse gives it to the control.
    void click(int index) {
        RECT place{};
        ASSERT_TRUE(dialog.tabs.SendMessage(TCM_GETITEMRECT, static_cast<WPARAM>(index),
                                            reinterpret_cast<LPARAM>(&place)));
        const LPARAM middle = MAKELPARAM((place.left + place.right) / 2, (place.top + place.bottom) / 2);
        dialog.tabs.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, middle);
        dialog.tabs.SendMessage(WM_LBUTTONUP, 0, middle);
    }

    void expectSelected(int index) const {
        EXPECT_EQ(dialog.tabs.GetCurSel(), index);
        ASSERT_FALSE(dialog.reported.empty());
        EXPECT_EQ(dialog.reported.back(), index);
    }

    TabDialog dialog;
};

TEST_P(TabClicks, AClickSelectsItsTabAfterTheSelectionMovedWithoutOne) {
    const Move& move = GetParam();
    click(1);
    expectSelected(1);
    move.to(dialog.tabs, 2);
    expectSelected(2);
    click(0);
    expectSelected(0);
    move.to(dialog.tabs, 1);
    click(3);
    expectSelected(3);
    // Onto the tab the mouse selected last, and away again.
    move.to(dialog.tabs, 2);
    move.to(dialog.tabs, 3);
    click(2);
    expectSelected(2);
    click(1);
    expectSelected(1);
}

INSTANTIATE_TEST_SUITE_P(Moves, TabClicks,
                         testing::Values(Move{"FocusMessage", &moveByFocus},
                                         Move{"ArrowKeys", &moveByArrowKeys}),
                         [](const testing::TestParamInfo<Move>& move) {
                             return std::string(move.param.name);
                         });

} // namespace
