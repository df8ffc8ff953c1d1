// Switching the language and the page: what the operator reads afterwards, and what must stay.

#include "tests/windows/main_dialog_fixture.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"
#include "tests/windows/window_test_support.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

using namespace OperatorControls;

// Reads labels and tab titles back from the live controls, so the tests compare what is on the
// window and not what a text table holds.
class LanguageTest : public MainDialogTest {
protected:
    // Looks a field up by its key, which does not depend on the language, so the same call works
    // before and after a switch. An unknown key fails the test and gives an empty text.
    std::wstring label(PageKind kind, std::u16string_view key) const {
        for (const auto& field : dialog->page(kind).fields) {
            if (field->key == key) {
                return windowText(field->labelControl->GetSafeHwnd());
            }
        }
        ADD_FAILURE() << "no field";
        return {};
    }

    std::wstring tabTitle(int index) const {
        wchar_t title[128] = {};
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = title;
        // The size of title, terminator included.
        tab.cchTextMax = 128;
        ::SendMessageW(control(tabs), TCM_GETITEMW, static_cast<WPARAM>(index),
                       reinterpret_cast<LPARAM>(&tab));
        return title;
    }
};

// Enters values and leaves the first steps' page before switching, then checks both halves: texts
// must change, while entries, selections and the page must not.
TEST_F(LanguageTest, ChineseRetextsTheWindowAndKeepsWhatTheOperatorEntered) {
    type(printerAlibabaCloud.productKey, L"pk");
    type(printerAlibabaCloud.url, L"iot.example.com");
    // The same option on the box page is left alone. The two must differ after the switch, which
    // shows that each list kept its own selection.
    pick(printerSelfHosted.tls, 1);
    showPage(boxSelfHosted.index);

    // Index 1 is Chinese and index 0 English, as the checks after each call show.
    chooseLanguage(1);

    EXPECT_EQ(dialog->language, UiLanguage::Chinese);
    EXPECT_EQ(windowText(window()), L"Pelimor  V16");
    EXPECT_EQ(windowText(dialog->headerLabel.GetSafeHwnd()), L"  \u2601  Pelimor  V16");
    EXPECT_EQ(windowText(dialog->languageLabel.GetSafeHwnd()), L"\u8BED\u8A00\uFF1A");
    EXPECT_EQ(pickedText(language), L"\u4E2D\u6587");

    // Labels without a Chinese text stay English.
    EXPECT_EQ(label(PageKind::PrinterAlibabaCloud, u"productKey"), L"ProductKey :");
    EXPECT_EQ(label(PageKind::BoxAlibabaCloud, u"deviceSecret"), L"DeviceSecret :");
    EXPECT_EQ(label(PageKind::PrinterSelfHosted, u"clientId"), L"clientID / SN");
    EXPECT_EQ(label(PageKind::BoxSelfHosted, u"cleanSession"), L"Clean Session");
    EXPECT_EQ(label(PageKind::PrinterAlibabaCloud, u"url"), L"\u963F\u91CC\u4E91 URL\uFF1A");
    EXPECT_EQ(label(PageKind::BoxAlibabaCloud, u"service"), L"\u5B9E\u4F8B\u7C7B\u578B\uFF1A");
    EXPECT_EQ(label(PageKind::PrinterTencentCloud, u"port"), L"MQTT\u7AEF\u53E3\uFF1A");

    // Options switch language and keep their selection.
    EXPECT_EQ(pickedText(printerSelfHosted.tls), L"\u542F\u7528 TLS");
    EXPECT_EQ(pickedText(boxSelfHosted.tls), L"\u4E0D\u542F\u7528 TLS");
    EXPECT_EQ(pickedText(printerSelfHosted.cleanSession), L"\u6E05\u9664\u79BB\u7EBF\u6D88\u606F");
    EXPECT_EQ(pickedText(boxSelfHosted.cleanSession), L"\u4FDD\u7559\u79BB\u7EBF\u6D88\u606F");
    EXPECT_EQ(pickedText(printerAlibabaCloud.service), L"\u65B0\u5B9E\u4F8B");

    // The spaces around each title are part of it, as the comparison is exact. The array follows
    // the tab order, so swapped tabs fail too.
    const std::wstring titles[] = {
        L"  \u6253\u5370\u673A-\u963F\u91CC\u4E91  ", L"  \u6253\u5370\u673A-\u81EA\u5EFA MQTT  ",
        L"  \u6253\u5370\u673A-\u817E\u8BAF\u4E91  ", L"  \u4E91\u76D2-\u81EA\u5EFA MQTT  ",
        L"  \u4E91\u76D2-\u963F\u91CC\u4E91  "};
    for (int index = 0; index < 5; ++index) {
        EXPECT_EQ(tabTitle(index), titles[index]);
    }

    EXPECT_EQ(text(printerAlibabaCloud.write), L"\u5199\u5165\u6253\u5370\u673A");
    EXPECT_EQ(text(printerTencentCloud.selfTest), L"\u6253\u5370\u81EA\u68C0\u9875");
    EXPECT_EQ(text(boxSelfHosted.write), L"\u5199\u5165\u4E91\u76D2");
    EXPECT_EQ(text(boxAlibabaCloud.write), L"\u5199\u5165\u4E91\u76D2");

    // What the operator typed, and the prefixes filled from it, stay; so does the page.
    EXPECT_EQ(text(printerAlibabaCloud.productKey), L"pk");
    EXPECT_EQ(text(printerAlibabaCloud.url), L"iot.example.com");
    EXPECT_EQ(text(printerAlibabaCloud.port), L"1883");
    // Only the product key was typed, so the device name's place between the slashes is empty. The
    // box page below had no input and still shows its placeholders.
    EXPECT_EQ(topicPrefix(PageKind::PrinterAlibabaCloud, u"subTopic"), L"/pk//user/");
    EXPECT_EQ(topicPrefix(PageKind::BoxAlibabaCloud, u"pubTopic"), L"/${ProductKey}/${DeviceName}/user/");
    EXPECT_EQ(dialog->currentPage, boxSelfHosted.index);

    EXPECT_EQ(status(), OperatorTexts::pageDescriptions[boxSelfHosted.index].chinese);
    EXPECT_EQ(statusColor(), OperatorTexts::neutral);

    // Going back must translate the options again and still keep the choice made before the first
    // switch.
    chooseLanguage(0);
    EXPECT_EQ(pickedText(printerSelfHosted.tls), L"Enable TLS");
    EXPECT_EQ(status(), OperatorTexts::pageDescriptions[boxSelfHosted.index].english);
}

TEST_F(LanguageTest, SwitchingBackRestoresEveryTextOfTheStart) {
    type(boxAlibabaCloud.deviceName, L"dn");
    pick(boxSelfHosted.cleanSession, 1);
    // Taken after the input, so the typed name and the changed selection are part of what must
    // come back.
    const std::vector<std::wstring> atStart = shownState(window());

    // Several rounds catch changes that build up, such as items added to a list again at each
    // switch.
    for (int round = 0; round < 3; ++round) {
        chooseLanguage(1);
        // Without this check a switch that did nothing would pass the comparison below.
        EXPECT_NE(shownState(window()), atStart);
        chooseLanguage(0);
        EXPECT_EQ(shownState(window()), atStart);
    }
}

TEST_F(LanguageTest, APageOrLanguageChangeReplacesAResultWithThePageDescription) {
    showPage(printerSelfHosted.index);
    click(printerSelfHosted.write);
    // Asserted, not just expected: unless a result in the error colour is showing, its replacement
    // below would prove nothing.
    ASSERT_EQ(status(), OperatorTexts::clientIdMissing.english);
    ASSERT_EQ(statusColor(), OperatorTexts::error);

    showPage(printerTencentCloud.index);
    EXPECT_EQ(status(), OperatorTexts::pageDescriptions[printerTencentCloud.index].english);
    EXPECT_EQ(statusColor(), OperatorTexts::neutral);

    // Puts up a second result, this time to be replaced by a language change instead of a page
    // change.
    click(printerTencentCloud.selfTest);
    ASSERT_EQ(status(), OperatorTexts::openFailed.english);
    chooseLanguage(1);
    EXPECT_EQ(status(), OperatorTexts::pageDescriptions[printerTencentCloud.index].chinese);
    EXPECT_EQ(statusColor(), OperatorTexts::neutral);

    // The language stays Chinese from here on, so each page change must pick the description in
    // the current language. The trace names the page in a failure.
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        showPage(index);
        EXPECT_EQ(status(), OperatorTexts::pageDescriptions[index].chinese);
    }
}

} // namespace
