// The main dialog as OnInitDialog leaves it: caption, every control with its class, styles, identifier,
// font and first text, the button maps, the value lookups, the first page shown; and how the dialog ends.

#include "app/main_dlg.h"
#include "framework/wide_text.h"
#include "res/resource.h"
#include "tests/windows/window_test_support.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// The tests compare these values whole, so one style bit more or less in the dialog's own code
// fails them. The first group belongs to controls that stay on screen whatever page is shown,
// which is why each value includes WS_VISIBLE (0x10000000).
constexpr DWORD headingStyle = 0x50000200;       // WS_CHILD | WS_VISIBLE | SS_CENTERIMAGE
constexpr DWORD statusStyle = 0x50000200;        // the same as the heading's
constexpr DWORD languageLabelStyle = 0x50000202; // ... | SS_RIGHT
constexpr DWORD languageComboStyle =
    0x50210003;                        // WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST
constexpr DWORD tabStyle = 0x54000000; // WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS
// From here on the styles belong to page controls. They lack WS_VISIBLE because these controls are
// asked for hidden and the dialog shows one page's set afterwards; the tests mask that bit out
// when they read the live style.
constexpr DWORD fieldLabelStyle = 0x40000202; // WS_CHILD | SS_RIGHT | SS_CENTERIMAGE
constexpr DWORD prefixStyle = 0x40004200;     // WS_CHILD | SS_ENDELLIPSIS | SS_CENTERIMAGE
constexpr DWORD editStyle = 0x40810080;       // WS_CHILD | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL
constexpr DWORD choiceStyle = 0x40210003;     // WS_CHILD | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST
constexpr DWORD buttonStyle = 0x4001000B;     // WS_CHILD | WS_TABSTOP | BS_OWNERDRAW
// Compared with GetDlgCtrlID as a full DWORD, so a label whose identifier reads back as -1
// (0xFFFFFFFF) would not match.
constexpr DWORD noIdentifier = 0xFFFF;

// The ${...} parts are expected literally in the label. SS_ENDELLIPSIS shortens only what is
// drawn, so the window text still reads back in full.
const std::wstring topicPrefix = L"/${ProductKey}/${DeviceName}/user/";

// Identifiers of each page: its fields from first to last, its self-test button (0: none) and write button.
struct PageIds {
    int firstField;
    int lastField;
    int selfTest;
    int write;
};
// The numbers run on without a gap: a page's fields, then its self-test button, then its write
// button, then the next page. The first page has 2000 to 2007 for eight fields, 2008 and 2009, so
// the second begins at 2010. The fourth has no self-test button, so its write button, 2038,
// directly follows its last field, 2037. A field added to the catalogue shifts every later number
// here and in the button maps below.
constexpr PageIds pageIds[pageCount] = {
    {2000, 2007, 2008, 2009}, {2010, 2018, 2019, 2020}, {2021, 2026, 2027, 2028},
    {2029, 2037, 0, 2038},    {2039, 2046, 2047, 2048},
};

HFONT fontOf(HWND window) {
    return reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
}

// CB_GETCURSEL answers CB_ERR, which is -1, when nothing is selected, so 0 here does mean the
// first item.
int comboSelection(HWND combo) {
    return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0));
}

// Brings catalogue options into the form comboItems returns, so that one comparison covers number,
// order and spelling.
std::vector<std::wstring> wideTexts(std::span<const std::u16string_view> texts) {
    std::vector<std::wstring> result;
    for (const std::u16string_view text : texts) {
        result.push_back(toWide(text));
    }
    return result;
}

// Reads the window's own style bit. IsWindowVisible would also ask whether the parents are
// visible, and the answer would then depend on the dialog being on screen.
bool isVisibleBit(HWND window) {
    return (styleOf(window) & WS_VISIBLE) != 0;
}

// Every window of one page: field controls and buttons.
std::vector<HWND> pageWindows(const ConfigPage& page) {
    std::vector<HWND> windows;
    for (const auto& field : page.fields) {
        // A field owns only some of these controls: an edit or a drop-down, and a prefix only for
        // certain topics. The list converts the different pointer types to the common base, and
        // null ones are skipped.
        for (const CWnd* control :
             std::initializer_list<const CWnd*>{field->labelControl.get(), field->prefixControl.get(),
                                                field->editControl.get(), field->choiceControl.get()}) {
            if (control != nullptr) {
                windows.push_back(control->GetSafeHwnd());
            }
        }
    }
    // Without this test a page that has no self-test button would add a null handle to the list.
    if (page.hasSelfTest) {
        windows.push_back(page.selfTestButton.GetSafeHwnd());
    }
    windows.push_back(page.writeButton.GetSafeHwnd());
    return windows;
}

// Each test gets a newly created dialog and two recordings made while Create ran: the windows
// asked for, and the WM_SETFONT messages sent. The tests compare these recordings with the live
// windows, because a control may change its styles after creation and a font message leaves no
// trace of its redraw flag.
class MainDialog : public testing::Test {
protected:
    void SetUp() override {
        // Both logs have to exist before Create, or they would miss what it does. They are local
        // to SetUp, so their entries are copied into members for the test bodies. If Create fails,
        // the assertion ends SetUp and GoogleTest skips the test body.
        SentMessageLog fonts{WM_SETFONT};
        CreationLog log;
        ASSERT_TRUE(dialog.Create());
        created = log.entries();
        fontsSent = fonts.entries();
    }

    // Whether the window was given the font, with redrawing asked for.
    bool fontGiven(HWND window, const CFont& font) const {
        // One matching message is enough; a window that was given several fonts would pass for
        // each of them.
        return std::any_of(fontsSent.begin(), fontsSent.end(), [&](const SentMessageLog::Entry& entry) {
            return entry.window == window && entry.wParam == reinterpret_cast<WPARAM>(font.handle()) &&
                   entry.lParam == TRUE;
        });
    }

    // Looks at the window alone, whichever font was sent. It serves to show that a window got no
    // WM_SETFONT at all during creation.
    bool anyFontGiven(HWND window) const {
        return std::any_of(fontsSent.begin(), fontsSent.end(),
                           [&](const SentMessageLog::Entry& entry) { return entry.window == window; });
    }

    // How the window was asked for when it was created.
    const CreationLog::Entry& creation(HWND window) {
        // The reference returned points into the recorded list, which stays unchanged after SetUp,
        // so it holds for the whole test.
        const auto found =
            std::find_if(created.begin(), created.end(),
                         [window](const CreationLog::Entry& entry) { return entry.window == window; });
        if (found == created.end()) {
            // A window missing from the log is reported without stopping the test. The empty entry
            // is static so that the returned reference outlives the call.
            ADD_FAILURE() << "window " << window << " was not created by the dialog";
            static const CreationLog::Entry none{};
            return none;
        }
        return *found;
    }

    // The entry's distance from the start of the list is its place in the order of creation: a
    // smaller number means created earlier. The window has to be one the log holds.
    size_t creationIndex(HWND window) { return static_cast<size_t>(&creation(window) - created.data()); }

    HWND hwnd() const { return dialog.GetSafeHwnd(); }

    CMainDlg dialog;
    std::vector<CreationLog::Entry> created;
    std::vector<SentMessageLog::Entry> fontsSent;
};

TEST_F(MainDialog, CaptionAndClippedChildren) {
    EXPECT_EQ(windowTextOf(hwnd()), L"Pelimor  V16");
    // With this style the dialog does not paint its background over its controls, which would make
    // them flicker.
    EXPECT_NE(styleOf(hwnd()) & WS_CLIPCHILDREN, 0u);
    // The template's own styles are kept.
    EXPECT_EQ(styleOf(hwnd()) & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              static_cast<DWORD>(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
}

TEST_F(MainDialog, HasBothIconsAndTheNormalFont) {
    EXPECT_NE(SendMessageW(hwnd(), WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_NE(SendMessageW(hwnd(), WM_GETICON, ICON_SMALL, 0), 0);
    // The dialog itself is given the normal font (what it answers to WM_GETFONT is the dialog manager's
    // affair: Wine keeps answering with the template's font).
    EXPECT_TRUE(fontGiven(hwnd(), dialog.normalFont));
}

TEST_F(MainDialog, FontsAreThePointSizesOfTheScreen) {
    HDC screen = GetDC(nullptr);
    const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // The rows hold references, so the dialog's own fonts are examined and not copies. Sizes are
    // in tenths of a point: 95 is 9.5 points.
    const struct {
        const CFont& font;
        int tenths;
    } fonts[] = {{dialog.normalFont, 95}, {dialog.semiboldFont, 95}, {dialog.headingFont, 115}};
    for (const auto& [font, tenths] : fonts) {
        LOGFONTW description{};
        ASSERT_NE(GetObjectW(font.GetSafeHandle(), sizeof(description), &description), 0);
        // An inch has 72 points, hence 720 tenths. At 96 pixels per inch, 95 tenths give 12.67,
        // which MulDiv rounds to 13, so lfHeight is -13; 115 tenths give 15.33 and -15. The minus
        // sign asks for that character height instead of a cell height.
        EXPECT_EQ(description.lfHeight, -MulDiv(pixelsPerInch, tenths, 720));
    }
}

TEST_F(MainDialog, FixedControlsHaveTheirClassStylesIdentifierFontAndText) {
    // The order of the rows matters: the loop below also expects the windows to have been created
    // in this order, so a new control belongs at its place in the creation sequence.
    const struct {
        const char* name;
        const CWnd& control;
        const wchar_t* className;
        DWORD style;
        DWORD id;
        const CFont& font;
        const wchar_t* text;
    } fixed[] = {
        {"headerLabel", dialog.headerLabel, L"Static", headingStyle, noIdentifier, dialog.headingFont,
         L"  \u2601  Pelimor  V16"},
        {"languageLabel", dialog.languageLabel, L"Static", languageLabelStyle, noIdentifier,
         dialog.normalFont, L"Language:"},
        {"languageCombo", dialog.languageCombo, L"ComboBox", languageComboStyle, 1002, dialog.normalFont,
         L"English"},
        {"pageTabs", dialog.pageTabs, WC_TABCONTROLW, tabStyle, 1000, dialog.semiboldFont, L""},
        {"statusLabel", dialog.statusLabel, L"Static", statusStyle, 1001, dialog.semiboldFont,
         L"\u2139  Alibaba Cloud IoT MQTT settings."},
    };

    size_t previous = 0;
    for (const auto& expected : fixed) {
        SCOPED_TRACE(expected.name);
        HWND window = expected.control.GetSafeHwnd();
        // Everything after this line queries the window, so a null handle ends the test here.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(GetParent(window), hwnd());
        EXPECT_EQ(classNameOf(window), expected.className);
        // The style is checked twice: as the dialog asked for it, exactly, and as the window holds
        // it now, with allowance for the controls that alter their own.
        const CreationLog::Entry& asked = creation(window);
        EXPECT_EQ(asked.style, expected.style);
        EXPECT_EQ(asked.exStyle, 0u);
        if (window == dialog.pageTabs.GetSafeHwnd()) {
            // The tab control may add styles of its own.
            EXPECT_EQ(styleOf(window) & expected.style, expected.style);
        } else if (window == dialog.languageCombo.GetSafeHwnd()) {
            // A drop-down hands its scroll bar on to its list.
            EXPECT_EQ(styleOf(window), expected.style & ~WS_VSCROLL);
        } else {
            EXPECT_EQ(styleOf(window), expected.style);
        }
        EXPECT_EQ(static_cast<DWORD>(GetDlgCtrlID(window)), expected.id);
        // The first check asks the control which font it uses now; the second needs the recorded
        // message, which alone shows that redrawing was requested.
        EXPECT_EQ(fontOf(window), expected.font.handle());
        EXPECT_TRUE(fontGiven(window, expected.font));
        // For a drop-down list the window text is the selected item, so "English" in the table
        // also confirms the selection.
        EXPECT_EQ(windowTextOf(window), expected.text);

        // Created in the order of the table, before any page control.
        const size_t index = creationIndex(window);
        // Equality is allowed so that the first row may sit at index 0, the starting value of
        // previous.
        EXPECT_GE(index, previous);
        previous = index;
    }
    // After the loop, previous is the index of the last row, the status label. Since the rows are
    // in ascending order, being below the first page control here holds for all of them.
    const HWND firstPageControl = dialog.pages[0].fields[0]->labelControl->GetSafeHwnd();
    EXPECT_LT(previous, creationIndex(firstPageControl));
}

TEST_F(MainDialog, LanguageDropDownStartsAtEnglish) {
    HWND combo = dialog.languageCombo.GetSafeHwnd();
    // The order of the items counts as well as their text, because the selection is known only by
    // its index. The second item is the Chinese word for the language, written as escapes.
    EXPECT_EQ(comboItems(combo), (std::vector<std::wstring>{L"English", L"\u4E2D\u6587"}));
    EXPECT_EQ(comboSelection(combo), 0);
    // The dialog keeps the language apart from the drop-down's selection, so both have to start
    // out in agreement.
    EXPECT_EQ(dialog.language, UiLanguage::English);
}

TEST_F(MainDialog, TabsCarryTheFiveEnglishTitles) {
    // The two spaces at either end belong to the titles.
    const std::vector<std::wstring> expected = {L"  Printer Alibaba Cloud  ", L"  Printer Self-hosted  ",
                                                L"  Printer Tencent Cloud  ", L"  Box Self-hosted  ",
                                                L"  Box Alibaba  "};
    // Checked first because the loop asks for tabs by index up to pageCount.
    ASSERT_EQ(dialog.pageTabs.GetItemCount(), pageCount);
    for (int index = 0; index < pageCount; ++index) {
        wchar_t text[128] = {};
        TCITEMW item{};
        // The mask names the members the control is to fill in; a member left out would keep its
        // initial zero and prove nothing.
        item.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
        item.pszText = text;
        // The limit counts characters, not bytes, so it is 128 here.
        item.cchTextMax = static_cast<int>(std::size(text));
        ASSERT_TRUE(SendMessageW(dialog.pageTabs.GetSafeHwnd(), TCM_GETITEMW, index,
                                 reinterpret_cast<LPARAM>(&item)));
        // Read through item.pszText and not through the array, since the control may redirect that
        // pointer to its own text instead of filling the buffer.
        EXPECT_EQ(std::wstring(item.pszText), expected[static_cast<size_t>(index)]);
        // An image index of -1 means that the tab shows no image.
        EXPECT_EQ(item.iImage, -1);
        EXPECT_EQ(item.lParam, 0);
    }
}

TEST_F(MainDialog, FieldControlsFollowTheCatalogue) {
    for (int pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
        // Dialog pages and catalogue entries are paired by index, and so are their fields. The
        // expected texts and options come from the catalogue, so a change of wording there needs
        // no change in this test.
        const PageSpec& entry = pageCatalogue()[static_cast<size_t>(pageIndex)];
        const ConfigPage& page = dialog.pages[static_cast<size_t>(pageIndex)];
        // The loop indexes the catalogue's fields by the page's count, so differing sizes must
        // stop the test here.
        ASSERT_EQ(page.fields.size(), entry.fields.size());
        for (size_t fieldIndex = 0; fieldIndex < page.fields.size(); ++fieldIndex) {
            const ConfigField& field = *page.fields[fieldIndex];
            const FieldSpec& fieldSpec = entry.fields[fieldIndex];
            const std::wstring key = toWide(field.key);
            SCOPED_TRACE("page " + std::to_string(pageIndex) + " field " +
                         std::string(key.begin(), key.end()));
            EXPECT_EQ(field.key, fieldSpec.key);

            HWND label = field.labelControl->GetSafeHwnd();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(classNameOf(label), L"Static");
            EXPECT_EQ(creation(label).style, fieldLabelStyle);
            // The first page has been shown by now and the others have not, so WS_VISIBLE is left
            // out of the comparison; a separate test covers visibility.
            EXPECT_EQ(styleOf(label) & ~WS_VISIBLE, fieldLabelStyle);
            EXPECT_EQ(static_cast<DWORD>(GetDlgCtrlID(label)), noIdentifier);
            EXPECT_EQ(windowTextOf(label), toWide(fieldSpec.labelEnglish));
            EXPECT_EQ(fontOf(label), dialog.normalFont.handle());
            EXPECT_TRUE(fontGiven(label, dialog.normalFont));

            // Only the first and last pages put the fixed prefix before their two topics. A field
            // with one of these keys on another page must have no prefix control.
            const bool prefixed =
                (pageIndex == 0 || pageIndex == 4) && (key == L"subTopic" || key == L"pubTopic");
            // Has to be fatal: the block below follows the pointer whenever a prefix is expected.
            ASSERT_EQ(field.prefixControl != nullptr, prefixed);
            if (prefixed) {
                HWND prefix = field.prefixControl->GetSafeHwnd();
                EXPECT_EQ(classNameOf(prefix), L"Static");
                EXPECT_EQ(creation(prefix).style, prefixStyle);
                EXPECT_EQ(styleOf(prefix) & ~WS_VISIBLE, prefixStyle);
                EXPECT_EQ(windowTextOf(prefix), topicPrefix);
                EXPECT_EQ(fontOf(prefix), dialog.normalFont.handle());
                EXPECT_LT(creationIndex(label), creationIndex(prefix));
            }

            const bool choice = fieldSpec.isChoice();
            // Together these two lines demand exactly one input control per field, a drop-down or
            // an edit, and guard the pointers used in the branches below.
            ASSERT_EQ(field.choiceControl != nullptr, choice);
            ASSERT_EQ(field.editControl != nullptr, !choice);
            if (choice) {
                HWND combo = field.choiceControl->GetSafeHwnd();
                EXPECT_EQ(classNameOf(combo), L"ComboBox");
                EXPECT_EQ(creation(combo).style, choiceStyle);
                // WS_VSCROLL was asked for but moves on to the drop-down's list, as with the
                // language box, so it is taken out of the expected value.
                EXPECT_EQ(styleOf(combo) & ~WS_VISIBLE, choiceStyle & ~WS_VSCROLL);
                EXPECT_EQ(GetDlgCtrlID(combo), field.controlId);
                EXPECT_EQ(comboItems(combo), wideTexts(fieldSpec.optionsEnglish));
                EXPECT_EQ(comboSelection(combo), 0);
                EXPECT_EQ(fontOf(combo), dialog.normalFont.handle());
                // Creation order gives the order of the dialog's child windows, which Tab follows,
                // so a label has to come before its input control.
                EXPECT_LT(creationIndex(label), creationIndex(combo));
                // Equal lengths give every option index a counterpart in the other language.
                EXPECT_TRUE(field.optionsEnglish.size() == field.optionsChinese.size());
            } else {
                HWND edit = field.editControl->GetSafeHwnd();
                // Just these two keys are masked. ES_PASSWORD is 0x20, so their style is
                // 0x408100A0 instead of 0x40810080.
                const bool masked = key == L"deviceSecret" || key == L"password";
                const DWORD style = masked ? editStyle | ES_PASSWORD : editStyle;
                EXPECT_EQ(classNameOf(edit), L"Edit");
                EXPECT_EQ(creation(edit).style, style);
                EXPECT_EQ(creation(edit).exStyle, 0u);
                // The edit turns the border it was given into a border it draws itself.
                EXPECT_EQ(styleOf(edit) & ~(WS_VISIBLE | WS_BORDER), style & ~WS_BORDER);
                EXPECT_EQ(GetDlgCtrlID(edit), field.controlId);
                // The port is the one text field that starts out filled in.
                EXPECT_EQ(windowTextOf(edit), key == L"port" ? L"1883" : L"");
                EXPECT_EQ(fontOf(edit), dialog.normalFont.handle());
                // With a prefix the order is label, prefix, edit. Without one, the edit is
                // compared with the label directly.
                EXPECT_LT(creationIndex(prefixed ? field.prefixControl->GetSafeHwnd() : label),
                          creationIndex(edit));
                EXPECT_TRUE(field.optionsEnglish.empty());
            }
        }
    }
}

TEST_F(MainDialog, DropDownsStartAtTheirFirstOption) {
    // Index 0 does not mean the same everywhere: for cleanSession the second page begins with
    // clearing offline messages and the fourth with keeping them. Code that uses the index has to
    // take the page into account.
    const struct {
        int page;
        const char16_t* key;
        const wchar_t* selected;
    } choices[] = {
        {0, u"service", L"New instance"},
        {1, u"tls", L"Disable TLS"},
        {1, u"cleanSession", L"Clear offline messages"},
        {3, u"tls", L"Disable TLS"},
        {3, u"cleanSession", L"Keep offline messages"},
        {4, u"service", L"New instance"},
    };
    for (const auto& choice : choices) {
        SCOPED_TRACE(choice.selected);
        const ConfigPage& page = dialog.pages[static_cast<size_t>(choice.page)];
        // Fields are found by key, so moving one within its page does not disturb this test.
        const auto field = std::find_if(page.fields.begin(), page.fields.end(),
                                        [&](const auto& candidate) { return candidate->key == choice.key; });
        ASSERT_NE(field, page.fields.end());
        HWND combo = (*field)->choiceControl->GetSafeHwnd();
        EXPECT_EQ(comboSelection(combo), 0);
        EXPECT_EQ(comboItems(combo).front(), choice.selected);
    }
}

TEST_F(MainDialog, IdentifiersRunFrom2000InCatalogueOrder) {
    std::set<HWND> seen;
    for (int pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
        SCOPED_TRACE(pageIndex);
        const ConfigPage& page = dialog.pages[static_cast<size_t>(pageIndex)];
        const PageIds& ids = pageIds[pageIndex];
        // The range includes both ends, hence the 1: the first page has 2007 - 2000 + 1 = 8
        // fields.
        ASSERT_EQ(static_cast<int>(page.fields.size()), ids.lastField - ids.firstField + 1);
        for (size_t index = 0; index < page.fields.size(); ++index) {
            EXPECT_EQ(page.fields[index]->controlId, ids.firstField + static_cast<int>(index));
        }
        EXPECT_EQ(page.selfTestButtonId, ids.selfTest);
        // The number the page remembers and the number its window carries are checked separately,
        // as a click arrives with the window's.
        EXPECT_EQ(page.writeButtonId, ids.write);
        EXPECT_EQ(GetDlgCtrlID(page.writeButton.GetSafeHwnd()), ids.write);
        // An expected 0 stands for a page without this button, so there is no window to ask.
        if (ids.selfTest != 0) {
            EXPECT_EQ(GetDlgCtrlID(page.selfTestButton.GetSafeHwnd()), ids.selfTest);
        }
    }
    // The pages hold 8, 9, 6, 9 and 8 fields, 40 in all; four self-test and five write buttons
    // make 49, and 2000 + 49 is the next free number.
    EXPECT_EQ(dialog.nextControlId, 2049);

    // Each of the 49 identifiers names exactly one window of the dialog; the fixed ones stay below 2000.
    for (int id = 2000; id <= 2048; ++id) {
        HWND window = GetDlgItem(hwnd(), id);
        EXPECT_NE(window, nullptr) << id;
        // The set refuses a handle it already holds, so this fails if two numbers lead to the same
        // window.
        EXPECT_TRUE(seen.insert(window).second) << id;
    }
    EXPECT_EQ(GetDlgItem(hwnd(), 2049), nullptr);
    EXPECT_EQ(GetDlgItem(hwnd(), 1000), dialog.pageTabs.GetSafeHwnd());
    EXPECT_EQ(GetDlgItem(hwnd(), 1001), dialog.statusLabel.GetSafeHwnd());
    EXPECT_EQ(GetDlgItem(hwnd(), 1002), dialog.languageCombo.GetSafeHwnd());
}

TEST_F(MainDialog, ButtonMapsNameEachButtonsPage) {
    // Whole maps are compared, so a surplus entry fails as surely as a missing one. Keys are the
    // buttons' identifiers from pageIds, values are page indexes; page 3 is absent from the second
    // map because it has no self-test button.
    EXPECT_EQ(dialog.writeButtonPages,
              (std::map<std::int32_t, std::int32_t>{{2009, 0}, {2020, 1}, {2028, 2}, {2038, 3}, {2048, 4}}));
    EXPECT_EQ(dialog.selfTestButtonPages,
              (std::map<std::int32_t, std::int32_t>{{2008, 0}, {2019, 1}, {2027, 2}, {2047, 4}}));
}

TEST_F(MainDialog, PageButtonsAreOwnerDrawnWithTheSemiboldCaptionFont) {
    for (int pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
        SCOPED_TRACE(pageIndex);
        const ConfigPage& page = dialog.pages[static_cast<size_t>(pageIndex)];
        const PageSpec& entry = pageCatalogue()[static_cast<size_t>(pageIndex)];

        const struct {
            const CModernButton& button;
            bool primary;
            std::u16string_view caption;
        } buttons[] = {{page.selfTestButton, false, entry.selfTestTextEnglish},
                       {page.writeButton, true, entry.writeTextEnglish}};
        for (const auto& expected : buttons) {
            HWND window = expected.button.GetSafeHwnd();
            // Comparing addresses tells which row this is. On the fourth page the self-test button
            // object exists but never got a window, so the remaining checks are skipped for it.
            if (&expected.button == &page.selfTestButton && pageIndex == 3) {
                EXPECT_EQ(window, nullptr);
                EXPECT_FALSE(page.hasSelfTest);
                continue;
            }
            ASSERT_NE(window, nullptr);
            EXPECT_EQ(classNameOf(window), L"Button");
            EXPECT_EQ(creation(window).style, buttonStyle);
            EXPECT_EQ(styleOf(window) & ~WS_VISIBLE, buttonStyle);
            EXPECT_EQ(windowTextOf(window), toWide(expected.caption));
            EXPECT_EQ(expected.button.primary, expected.primary);
            // The button holds a pointer to the dialog's font, not a font of its own, so that font
            // must exist whenever the button paints.
            EXPECT_EQ(expected.button.font, &dialog.semiboldFont);
            EXPECT_FALSE(anyFontGiven(window)); // the caption font is the button's own setting
            EXPECT_FALSE(expected.button.hovered);
            EXPECT_TRUE(IsWindowEnabled(window));
        }
    }
    // The loop takes its captions from the catalogue and would accept any wording there; these
    // literals pin three of them.
    EXPECT_EQ(windowTextOf(dialog.pages[0].writeButton.GetSafeHwnd()), L"Write to printer");
    EXPECT_EQ(windowTextOf(dialog.pages[4].writeButton.GetSafeHwnd()), L"Write to cloud box");
    EXPECT_EQ(windowTextOf(dialog.pages[4].selfTestButton.GetSafeHwnd()), L"Self-test page");
}

TEST_F(MainDialog, LookupsReadTheControlsByExactKey) {
    const ConfigPage& alibaba = dialog.pages[0];
    const ConfigPage& selfHosted = dialog.pages[1];
    const ConfigPage& tencent = dialog.pages[2];

    EXPECT_EQ(fieldText(alibaba, u"port"), u"1883");
    EXPECT_EQ(fieldText(alibaba, u"service"), u""); // a choice field has no text
    EXPECT_EQ(fieldText(tencent, u"url"), u"");     // no such field on this page
    EXPECT_EQ(choiceIndex(alibaba, u"tls"), 0);
    // The answer 0 is also what a selected first option gives, so a caller cannot tell the two
    // apart from the result.
    EXPECT_EQ(choiceIndex(alibaba, u"productKey"), 0); // a text field has no selection

    // The typed text, whatever it holds, including masked entry.
    SetWindowTextW(selfHosted.fields[0]->editControl->GetSafeHwnd(), L"  Sn-\u4E2D\u6587 ");
    EXPECT_EQ(fieldText(selfHosted, u"clientId"), u"  Sn-\u4E2D\u6587 ");
    // Only the case of the last letter differs from the key above, and that is enough to find
    // nothing.
    EXPECT_EQ(fieldText(selfHosted, u"clientID"), u"");
    // Masking affects what is drawn, not the text the control holds. The positions used in this
    // test (0, 4 and 7) are tied to the catalogue's order on the second page.
    SetWindowTextW(selfHosted.fields[4]->editControl->GetSafeHwnd(), L"secret");
    EXPECT_EQ(fieldText(selfHosted, u"password"), u"secret");

    HWND tls = selfHosted.fields[7]->choiceControl->GetSafeHwnd();
    SendMessageW(tls, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(choiceIndex(selfHosted, u"tls"), 1);
    // Sending -1 clears the selection, and the lookup passes the resulting -1 on instead of
    // turning it into 0.
    SendMessageW(tls, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ(choiceIndex(selfHosted, u"tls"), -1);
    // The drop-down has no selection at this point, so 0 shows that the differently spelled key
    // did not reach it; a match would have given -1.
    EXPECT_EQ(choiceIndex(selfHosted, u"TLS"), 0);
}

TEST_F(MainDialog, StartsOnTheFirstPageWithItsDescription) {
    // The tab control's selection and the dialog's own page number are stored separately, so both
    // are checked.
    EXPECT_EQ(dialog.pageTabs.GetCurSel(), 0);
    EXPECT_EQ(dialog.currentPage, 0);
    EXPECT_TRUE(dialog.controlsReady);
    // A COLORREF is laid out as 0x00bbggrr: red 0x37, green 0x41, blue 0x51.
    EXPECT_EQ(dialog.statusColor, 0x00514137u);
    EXPECT_EQ(dialog.statusLabel.GetWindowText(), L"\u2139  Alibaba Cloud IoT MQTT settings.");

    for (int pageIndex = 0; pageIndex < pageCount; ++pageIndex) {
        for (HWND window : pageWindows(dialog.pages[static_cast<size_t>(pageIndex)])) {
            // Checks both directions: every window of the first page is shown, and no window of
            // another page is.
            EXPECT_EQ(isVisibleBit(window), pageIndex == 0) << "page " << pageIndex << " window " << window;
        }
    }
    for (const CWnd* fixed :
         std::initializer_list<const CWnd*>{&dialog.headerLabel, &dialog.languageLabel, &dialog.languageCombo,
                                            &dialog.pageTabs, &dialog.statusLabel}) {
        EXPECT_TRUE(isVisibleBit(fixed->GetSafeHwnd()));
    }
}

// A page built by hand, to show which field a lookup takes when several share a key.
TEST(ConfigPageLookups, TheFirstQualifyingFieldWins) {
    // The controls need a parent window. Declared before the page, the host is destroyed after it,
    // so the controls go first.
    CDialogEx host(IDD_MAIN);
    ASSERT_TRUE(host.Create());

    ConfigPage page;
    // For a drop-down, text is a single digit naming the option to select, so "2" selects "c"; for
    // an edit it is the initial content.
    const auto addField = [&](std::u16string key, const wchar_t* text, bool choice) {
        auto field = std::make_unique<ConfigField>();
        field->key = std::move(key);
        if (choice) {
            field->choiceControl = std::make_unique<CComboBox>();
            field->choiceControl->Create(WS_CHILD | CBS_DROPDOWNLIST, {0, 0, 100, 100}, &host, 0);
            field->choiceControl->AddString(L"a");
            field->choiceControl->AddString(L"b");
            field->choiceControl->AddString(L"c");
            field->choiceControl->SetCurSel(text[0] - L'0');
        } else {
            field->editControl = std::make_unique<CEdit>();
            field->editControl->CreateEx(0, L"Edit", L"", WS_CHILD, {0, 0, 100, 20}, &host, 0);
            field->editControl->SetWindowText(text);
        }
        page.fields.push_back(std::move(field));
    };
    // The order is the point. The text lookup has to pass over the drop-down and stop at "first";
    // the choice lookup has to take the first drop-down, with 2, and not the last, with 1. A
    // selection of 2 also differs from the 0 given when nothing matches.
    addField(u"port", L"2", true);
    addField(u"port", L"first", false);
    addField(u"port", L"second", false);
    addField(u"port", L"1", true);

    EXPECT_EQ(fieldText(page, u"port"), u"first");
    EXPECT_EQ(choiceIndex(page, u"port"), 2);
    // Near misses: another case, a key cut short, and a trailing space below. None may match.
    EXPECT_EQ(fieldText(page, u"Port"), u"");
    EXPECT_EQ(fieldText(page, u"por"), u"");
    EXPECT_EQ(choiceIndex(page, u"port "), 0);
}

// Enter and Esc reach the dialog as IDOK and IDCANCEL, which end it; so do the commands themselves.
class MainDialogClosing : public testing::TestWithParam<UINT> {};

TEST_P(MainDialogClosing, CommandDestroysTheModelessDialog) {
    CMainDlg dialog;
    ASSERT_TRUE(dialog.Create());
    HWND window = dialog.GetSafeHwnd();
    // SendMessage returns after the command has been handled, so the window can be checked at
    // once. The low word of wParam carries the identifier, the high word the notification.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetParam(), BN_CLICKED), 0);
    EXPECT_FALSE(IsWindow(window));
    // The C++ object outlives its window, so it also has to notice that the window is gone.
    EXPECT_FALSE(dialog.hasWindow());
}

TEST_P(MainDialogClosing, KeyInATextFieldEndsTheDialog) {
    CMainDlg dialog;
    ASSERT_TRUE(dialog.Create());
    HWND window = dialog.GetSafeHwnd();
    HWND edit = dialog.pages[0].fields[0]->editControl->GetSafeHwnd();
    SetFocus(edit);

    MSG key{};
    // The key is addressed to the edit that has the focus, as it would come out of a message loop.
    // IsDialogMessageW is what turns Enter and Esc into the dialog's commands.
    key.hwnd = edit;
    key.message = WM_KEYDOWN;
    key.wParam = GetParam() == IDOK ? VK_RETURN : VK_ESCAPE;
    EXPECT_TRUE(IsDialogMessageW(window, &key));
    // Lets anything still waiting in the queue be handled before the window is checked.
    pumpMessages();
    EXPECT_FALSE(IsWindow(window));
}

// Two tests with two values each make four runs.
INSTANTIATE_TEST_SUITE_P(OkAndCancel, MainDialogClosing, testing::Values(UINT{IDOK}, UINT{IDCANCEL}));

} // namespace
