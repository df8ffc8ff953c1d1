// The table of writes shared with pelimor-cli's tests, entered in the dialog: the same values reach the
// device as the same bytes, or are refused with the same status text, in either language.

#include "tests/portable/expected_bytes.h"
#include "tests/portable/provisioning_cases.h"
#include "tests/windows/main_dialog_fixture.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using namespace OperatorControls;

// The key is a view, which is fine for the string literals used below because they last as long as
// the program.
struct KeyedControl {
    std::u16string_view key;
    int id;
};

// The keys have to match the spelling in the shared table, since enter() finds a control by
// comparing them. Printer and box page have the same fields and differ just in their control IDs.
std::vector<KeyedControl> alibabaControls(const AlibabaCloudPage& ids) {
    return {{u"productKey", ids.productKey},
            {u"deviceName", ids.deviceName},
            {u"deviceSecret", ids.deviceSecret},
            {u"url", ids.url},
            {u"port", ids.port},
            {u"service", ids.service},
            {u"subTopic", ids.subTopic},
            {u"pubTopic", ids.pubTopic}};
}

std::vector<KeyedControl> selfHostedControls(const SelfHostedPage& ids) {
    return {{u"clientId", ids.clientId}, {u"domain", ids.domain},     {u"port", ids.port},
            {u"username", ids.username}, {u"password", ids.password}, {u"subTopic", ids.subTopic},
            {u"pubTopic", ids.pubTopic}, {u"tls", ids.tls},           {u"cleanSession", ids.cleanSession}};
}

// Every field's control of a page, by the field's key, and the page's write button.
std::pair<std::vector<KeyedControl>, int> pageControls(PageKind page) {
    // The box Alibaba Cloud page leaves the switch and is answered by the return after it, which
    // gives the function a result on every path. A page kind added without a case of its own would
    // end up there too and get the controls of the box page.
    switch (page) {
    case PageKind::PrinterAlibabaCloud:
        return {alibabaControls(printerAlibabaCloud), printerAlibabaCloud.write};
    case PageKind::PrinterSelfHosted:
        return {selfHostedControls(printerSelfHosted), printerSelfHosted.write};
    case PageKind::PrinterTencentCloud: {
        const TencentCloudPage& t = printerTencentCloud;
        // This page has no URL and no service among its controls, so a table row for it that names
        // either key ends in the failure reported by idOf.
        return {{{u"productKey", t.productKey},
                 {u"deviceName", t.deviceName},
                 {u"deviceSecret", t.deviceSecret},
                 {u"port", t.port},
                 {u"subTopic", t.subTopic},
                 {u"pubTopic", t.pubTopic}},
                t.write};
    }
    case PageKind::BoxSelfHosted:
        return {selfHostedControls(boxSelfHosted), boxSelfHosted.write};
    case PageKind::BoxAlibabaCloud:
        break;
    }
    return {alibabaControls(boxAlibabaCloud), boxAlibabaCloud.write};
}

// Fields chosen by index instead of typed. A new choice field has to be listed here, or enter()
// would reset it by typing an empty text into it.
bool isChoiceKey(std::u16string_view key) {
    return key == u"service" || key == u"tls" || key == u"cleanSession";
}

class TableTest : public MainDialogTest {
protected:
    // Puts every field of the page back to its start-up value, then enters the case's values.
    void enter(const ProvisioningCase& write) const {
        const auto [controls, writeButton] = pageControls(write.page);
        // The value of a PageKind is also the index of its page.
        showPage(static_cast<int>(write.page));
        const auto idOf = [&controls](std::u16string_view key) {
            for (const KeyedControl& control : controls) {
                if (control.key == key) {
                    return control.id;
                }
            }
            // ADD_FAILURE marks the test as failed but does not leave the function, hence the
            // return value 0 after it.
            ADD_FAILURE() << "no control for a key of the table";
            return 0;
        };
        // The dialog is reopened once per language, not per case, so the values of the previous
        // case are still in the controls. Choices go back to index 0, the port to 1883 and other
        // texts to empty.
        for (const KeyedControl& control : controls) {
            if (isChoiceKey(control.key)) {
                pick(control.id, 0);
            } else {
                type(control.id, control.key == u"port" ? L"1883" : L"");
            }
        }
        for (const TextEntry& text : write.texts) {
            // The table holds UTF-16 text. Copying it unit by unit is right where wchar_t has 16
            // bits, as on Windows; surrogate pairs stay intact.
            type(idOf(text.key), std::wstring(text.text.begin(), text.text.end()));
        }
        for (const ChoiceEntry& choice : write.choices) {
            pick(idOf(choice.key), choice.index);
        }
    }
};

TEST_F(TableTest, TheDialogSendsTheTablesBytesOrRefusesWithItsMessageInBothLanguages) {
    ScopedVirtualPrinter printer(capturedPrinterA);
    ASSERT_TRUE(printer.added());
    for (const int language : {0, 1}) {
        reopenDialog();
        chooseLanguage(language);
        for (const ProvisioningCase& write : provisioningCases()) {
            SCOPED_TRACE(std::string(write.name) + (language == 0 ? ", English" : ", Chinese"));
            enter(write);
            const int writeButton = pageControls(write.page).second;
            const DeviceCapture capture(capturedPrinterA);
            click(writeButton);
            const std::u16string& status = language == 0 ? write.english : write.chinese;
            // A case without frames stands for a refusal: no byte may arrive, and the status must
            // be an error with the table's text.
            if (write.frames.empty()) {
                expectNothingReceived(capture);
                expectStatus(std::wstring(status.begin(), status.end()), OperatorTexts::error);
            } else {
                expectReceived(capture, write.frames);
                expectStatus(std::wstring(status.begin(), status.end()), OperatorTexts::success);
            }
            // Without this the write button would stay disabled, failing the check below and
            // blocking the next Tencent Cloud case. A refused write starts no hold, so it is left
            // out.
            if (write.page == PageKind::PrinterTencentCloud && !write.frames.empty()) {
                // The hold after a Tencent Cloud write ends as its timer would end it.
                ::SendMessageW(window(), WM_TIMER, CMainDlg::applyHoldTimer, 0);
            }
            EXPECT_TRUE(enabled(writeButton));
        }
    }
}

} // namespace
