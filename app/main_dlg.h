#pragma once

#include "app/config_page.h"
#include "config/page_catalogue.h"
#include "device/windows/usb_printer_link.h"
#include "framework/controls.h"
#include "framework/dialog.h"
#include "framework/gdi_objects.h"
#include "framework/window_placement.h"
#include "workflow/layout_geometry.h"
#include "workflow/page_values.h"
#include "workflow/provisioning.h"
#include "workflow/status_messages.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

// The main window: the heading band with the language choice, five configuration pages under tabs, and the
// status line. It owns every control, font, brush and page record, the USB link and the small state the
// handlers share, and runs every operator action on its one thread.
class CMainDlg : public CDialogEx {
public:
    // Window timer that ends the hold of the Tencent Cloud page's buttons after a successful write.
    static constexpr UINT_PTR applyHoldTimer = 1;
    static constexpr UINT applyHoldMilliseconds = 5000;

    // Fixed control identifiers; page controls number on from firstPageControlId.
    static constexpr int tabControlId = 1000;
    static constexpr int statusLineId = 1001;
    static constexpr int languageComboId = 1002;
    static constexpr int firstPageControlId = 2000;

    CMainDlg();
    ~CMainDlg() override;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    bool PreTranslateMessage(MSG& message) override;
    const MessageMap* GetMessageMap() const override { return &classMessageMap(); }
    static const MessageMap& classMessageMap();

    // Message handlers.
    void OnSize(UINT type, int cx, int cy);
    void OnGetMinMaxInfo(MINMAXINFO* info);
    HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    void OnTimer(UINT_PTR timerId);
    BOOL OnEraseBkgnd(CDC* dc);
    void onTabSelected(NMHDR* header, LRESULT* result);
    void onLanguageSelected();

    // Controls.
    void createFixedControls();
    void buildPages();
    void addTextField(ConfigPage& page, const FieldSpec& field);
    void addChoiceField(ConfigPage& page, const FieldSpec& field);

    // Layout.
    int scaleForDpi(int length) const;
    void layoutControls();
    void layoutPage(ConfigPage& page, const Rect& area, bool visible, WindowPlacement& placement);

    // Language and page switching.
    void applyLanguage();
    void showPageStatus(int page);
    // The next (step 1) or previous (step -1) page, wrapping around, as a click on its tab shows it; the
    // focus goes to its first field.
    void stepPage(int step);

    // Topic prefixes of the two Alibaba Cloud pages.
    void updateTopicPrefixes(PageKind page);

    // Operator actions. The write of an Alibaba Cloud or a self-hosted page gives the buttons back as soon
    // as the outcome shows; the Tencent Cloud write holds them while the printer applies the settings.
    void writeAlibabaCloud(PageKind page);
    void writeSelfHosted(PageKind page);
    void writeTencentCloud();
    void sendSelfTest();
    void setShownPageButtonsEnabled(bool enabled);
    std::int32_t portValue(PageKind page) const;

    // Status line.
    void setStatus(std::u16string_view text, ColorRef color);
    void showValidationFailure(std::u16string_view message);
    void reportOpenFailure();
    void reportWriteResult(bool ok);

    ConfigPage& page(PageKind kind) { return pages[static_cast<size_t>(kind)]; }
    const ConfigPage& page(PageKind kind) const { return pages[static_cast<size_t>(kind)]; }

    CTabCtrl pageTabs;
    CStatic statusLabel;
    CStatic headerLabel;
    CStatic languageLabel;
    CComboBox languageCombo;
    CFont normalFont;
    CFont semiboldFont;
    CFont headingFont;
    CBrush backgroundBrush;
    CBrush headerBrush;
    CBrush cardBrush;
    CBrush statusBrush;
    UsbPrinterLink usbLink;
    std::array<ConfigPage, pageCount> pages;
    std::map<std::int32_t, std::int32_t> writeButtonPages;
    std::map<std::int32_t, std::int32_t> selfTestButtonPages;
    std::int32_t nextControlId = firstPageControlId;
    std::int32_t currentPage = 0;
    ColorRef statusColor = StatusNeutral;
    bool controlsReady = false;
    UiLanguage language = UiLanguage::English;

private:
    // The page's fields by key, read through fieldText and choiceIndex.
    PageValues pageValues(PageKind kind) const;
    ActionResult writePageFields(PageKind kind);
    // The Alibaba Cloud and the self-hosted writes: the page's payload builder follows from its kind.
    void writeAndUnlock(PageKind kind);
    int currentDpi() const;
    void createPageButton(CModernButton& button, std::u16string_view caption, std::int32_t id, bool primary);

    HICON smallIcon = nullptr; // loaded for this window, released with it
};
