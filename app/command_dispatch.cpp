/*
 * Turns button clicks and edit changes into page actions. OnCommand looks the control id up in the
 * two maps that buildPages fills, and a hit starts the write or the self-test; a change in a
 * product key or device name field rebuilds the topic prefixes of its page. What matches nothing
 * goes on to CDialogEx.
 */
#include "app/main_dlg.h"

#include "config/text.h"
#include "framework/wide_text.h"

namespace {

constexpr PageKind topicPages[] = {PageKind::PrinterAlibabaCloud, PageKind::BoxAlibabaCloud};

bool namesTopicSource(std::u16string_view key) {
    return key == u"productKey" || key == u"deviceName";
}

} // namespace

BOOL CMainDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
    const auto id = static_cast<std::int32_t>(LOWORD(wParam));
    const UINT code = HIWORD(wParam);

    // Enter and Esc reach a dialog as clicks on IDOK and IDCANCEL. Page control ids start at 2000,
    // so neither is in a map and both fall through to the base class.
    if (code == BN_CLICKED) {
        if (const auto write = writeButtonPages.find(id); write != writeButtonPages.end()) {
            // The map holds an index into pages, and page() uses a PageKind as that same index, so
            // the two numberings must agree.
            const auto kind = static_cast<PageKind>(write->second);
            switch (kind) {
            case PageKind::PrinterAlibabaCloud:
            case PageKind::BoxAlibabaCloud:
                writeAlibabaCloud(kind);
                break;
            case PageKind::PrinterSelfHosted:
            case PageKind::BoxSelfHosted:
                writeSelfHosted(kind);
                break;
            case PageKind::PrinterTencentCloud:
                writeTencentCloud();
                break;
            }
            return TRUE;
        }
        if (selfTestButtonPages.contains(id)) {
            sendSelfTest();
            return TRUE;
        }
    } else if (code == EN_CHANGE) {
        for (const PageKind kind : topicPages) {
            for (const auto& field : page(kind).fields) {
                if (field->controlId == id && namesTopicSource(field->key)) {
                    updateTopicPrefixes(kind);
                    return TRUE;
                }
            }
        }
    }
    return CDialogEx::OnCommand(wParam, lParam);
}

void CMainDlg::updateTopicPrefixes(PageKind kind) {
    ConfigPage& target = page(kind);
    const std::u16string productKey = trimText(fieldText(target, u"productKey"));
    const std::u16string deviceName = trimText(fieldText(target, u"deviceName"));

    std::u16string prefix(topicPrefixTemplate);
    // Product key "a1" and device name "d7" give "/a1/d7/user/"; only when both are blank does the
    // prefix go back to the template.
    if (!productKey.empty() || !deviceName.empty()) {
        prefix = u"/" + productKey + u"/" + deviceName + u"/user/";
    }
    for (const auto& field : target.fields) {
        if (field->prefixControl != nullptr) {
            field->prefixControl->SetWindowText(toWide(prefix));
        }
    }
    layoutControls();
}
