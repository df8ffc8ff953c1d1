// The topic prefixes of the two Alibaba Cloud pages follow the ProductKey and DeviceName being typed.

#include "tests/windows/main_dialog_fixture.h"
#include "tests/windows/operator_controls.h"
#include "tests/windows/operator_texts.h"

#include <string>
#include <string_view>

namespace {

using namespace OperatorControls;

// The placeholders are literal text that the operator sees while both ProductKey and DeviceName
// are empty. As soon as one has text, the other's segment is simply left empty.
constexpr std::wstring_view templatePrefix = L"/${ProductKey}/${DeviceName}/user/";

class TopicPrefixTest : public MainDialogTest {
protected:
    // Works because the page indices and the values of PageKind agree.
    static PageKind kindOf(const AlibabaCloudPage& ids) { return static_cast<PageKind>(ids.index); }

    void expectPrefixes(const AlibabaCloudPage& ids, std::wstring_view prefix) const {
        EXPECT_EQ(topicPrefix(kindOf(ids), u"subTopic"), prefix);
        EXPECT_EQ(topicPrefix(kindOf(ids), u"pubTopic"), prefix);
    }

    // Puts a text into both prefixes that no typing would produce, to see whether anything rewrites them.
    void markPrefixes(const AlibabaCloudPage& ids, std::wstring_view marker) const {
        // Goes through the fields of the dialog's own page object and marks those that have a
        // prefix control; fields without one are skipped.
        for (const auto& field : dialog->page(kindOf(ids)).fields) {
            if (field->prefixControl != nullptr) {
                field->prefixControl->SetWindowText(marker);
            }
        }
    }
};

TEST_F(TopicPrefixTest, ThePrefixesShowTheTrimmedKeyAndNameOfTheirOwnPage) {
    struct Typed {
        const char* name;
        std::wstring productKey;
        std::wstring deviceName;
        std::wstring prefix;
    };
    // White space is trimmed at both ends but kept inside, so "  a b  " gives "a b", and the
    // ideographic space U+3000 counts as white space too. The emptied row follows one with text on
    // purpose: it shows that the template comes back after a real prefix.
    const Typed typed[] = {
        {"ProductKey only", L"a1B2c3", L"", L"/a1B2c3//user/"},
        {"DeviceName only", L"", L"dn-7", L"//dn-7/user/"},
        {"spaces around and inside", L"  a b  ", L"\tdn ", L"/a b/dn/user/"},
        {"Chinese", L"\u4E2D", L"\u6253\u5370\u673A", L"/\u4E2D/\u6253\u5370\u673A/user/"},
        {"both emptied", L"", L"", std::wstring(templatePrefix)},
        {"only white space", L"   ", L" \u3000", std::wstring(templatePrefix)},
    };

    for (const AlibabaCloudPage& ids : {printerAlibabaCloud, boxAlibabaCloud}) {
        const AlibabaCloudPage& other = ids.index == 0 ? boxAlibabaCloud : printerAlibabaCloud;
        showPage(ids.index);
        for (const Typed& entry : typed) {
            SCOPED_TRACE(std::string(entry.name) + " on page " + std::to_string(ids.index));
            // Read anew for each row instead of assuming the template, so the check holds whatever
            // the earlier rows left on the other page.
            const std::wstring otherBefore = topicPrefix(kindOf(other), u"subTopic");
            // Between these two lines the prefix passes through a mixture of the new key and the
            // previous name; the check comes once both are typed.
            type(ids.productKey, entry.productKey);
            type(ids.deviceName, entry.deviceName);
            expectPrefixes(ids, entry.prefix);
            expectPrefixes(other, otherBefore);
            // The typed texts and the status line stay as they were.
            EXPECT_EQ(text(ids.productKey), entry.productKey);
            EXPECT_EQ(status(), OperatorTexts::pageDescriptions[ids.index].english);
        }
    }
}

TEST_F(TopicPrefixTest, OnlyTheKeyAndNameOfPagesZeroAndFourRewriteThePrefixes) {
    expectPrefixes(printerAlibabaCloud, templatePrefix);
    expectPrefixes(boxAlibabaCloud, templatePrefix);
    // Checking against the template would miss a needless rewrite, since empty keys and names
    // would produce the same text again. A marker is lost on any rewrite.
    markPrefixes(printerAlibabaCloud, L"marker 0");
    markPrefixes(boxAlibabaCloud, L"marker 4");

    // Besides the other fields of the two pages, the list takes in the key and name of the Tencent
    // Cloud page and two fields of the self-hosted pages, which must not be confused with those
    // that drive the prefixes.
    const int otherEdits[] = {
        printerAlibabaCloud.deviceSecret,
        printerAlibabaCloud.url,
        printerAlibabaCloud.port,
        printerAlibabaCloud.subTopic,
        printerAlibabaCloud.pubTopic,
        boxAlibabaCloud.deviceSecret,
        boxAlibabaCloud.url,
        boxAlibabaCloud.port,
        boxAlibabaCloud.subTopic,
        boxAlibabaCloud.pubTopic,
        printerTencentCloud.productKey,
        printerTencentCloud.deviceName,
        printerSelfHosted.clientId,
        boxSelfHosted.username,
    };
    for (const int id : otherEdits) {
        SCOPED_TRACE(id);
        type(id, L"typed");
        expectPrefixes(printerAlibabaCloud, L"marker 0");
        expectPrefixes(boxAlibabaCloud, L"marker 4");
    }

    // The counter-check: an edit of the right field does replace the marker, and on its own page
    // alone. The ProductKey is still empty, hence the two slashes before dn. The printer page
    // keeps its marker until its own key is typed.
    type(boxAlibabaCloud.deviceName, L"dn");
    expectPrefixes(boxAlibabaCloud, L"//dn/user/");
    expectPrefixes(printerAlibabaCloud, L"marker 0");
    type(printerAlibabaCloud.productKey, L"pk");
    expectPrefixes(printerAlibabaCloud, L"/pk//user/");
    expectPrefixes(boxAlibabaCloud, L"//dn/user/");
}

} // namespace
