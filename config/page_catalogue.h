#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The five configuration pages, in tab order; the value is the tab and array index.
enum class PageKind : std::int32_t {
    PrinterAlibabaCloud = 0,
    PrinterSelfHosted = 1,
    PrinterTencentCloud = 2,
    BoxSelfHosted = 3,
    BoxAlibabaCloud = 4,
};
inline constexpr int pageCount = 5;

// Equal to the item index of the language drop-down.
enum class UiLanguage : std::uint8_t { English = 0, Chinese = 1 };

// The Chinese text in Chinese unless it is empty; the English text otherwise.
std::u16string pickText(std::u16string_view english, std::u16string_view chinese, UiLanguage language);

enum class FieldKind : std::uint8_t { Text, MaskedText, Choice };

// One input field as the catalogue describes it; the window turns it into controls.
struct FieldSpec {
    std::u16string_view key;
    FieldKind kind = FieldKind::Text;
    std::u16string_view labelEnglish;
    std::u16string_view labelChinese;                    // empty: the English label shows in both languages
    std::u16string_view defaultText;                     // initial text of a text field's edit
    std::u16string_view prefix;                          // fixed text shown in front of the edit; empty: none
    std::span<const std::u16string_view> optionsEnglish; // choice fields only, item 0 first
    std::span<const std::u16string_view> optionsChinese;

    bool isChoice() const { return kind == FieldKind::Choice; }
    bool hasPrefix() const { return !prefix.empty(); }
};

struct PageSpec {
    std::u16string_view commandName; // how a command line names the page: printer-alibaba, ...
    std::u16string_view titleEnglish;
    std::u16string_view titleChinese;
    std::u16string_view subtitleEnglish;
    std::u16string_view subtitleChinese;
    std::u16string_view selfTestTextEnglish;
    std::u16string_view selfTestTextChinese;
    std::u16string_view writeTextEnglish;
    std::u16string_view writeTextChinese;
    std::span<const FieldSpec> fields;
    bool hasSelfTest = true;
    bool isCloudBox = false;
    // A cloud page's device is known to the cloud by ProductKey and DeviceName; a self-hosted page's by its
    // client ID alone.
    bool isCloudPage = false;
    std::u16string_view identityField; // the field that tells one device from another: deviceName, clientId
};

// The starting text of the topic prefixes on the two Alibaba Cloud pages.
inline constexpr std::u16string_view topicPrefixTemplate = u"/${ProductKey}/${DeviceName}/user/";

// The catalogue, indexed by PageKind.
const std::array<PageSpec, pageCount>& pageCatalogue();
const PageSpec& pageSpec(PageKind page);

// The page a command line names (its commandName); nothing for a name of no page.
std::optional<PageKind> pageNamed(std::u16string_view name);
std::u16string_view nameOfPage(PageKind page);
