/*
 * Holds the expected result of each provisioning write: for a page with its entered texts and
 * choices, either the exact bytes the device receives or the refusal text in English and Chinese.
 * makeCases builds the table from small helpers, some filling in entered texts and others
 * assembling frames from literal JSON and hex bytes, so the expectations do not depend on a
 * payload builder. provisioningCases hands out the one table, built on its first call.
 * companionCall then turns an entry into the command-line arguments and environment of the same
 * write, so one expected result serves both routes.
 */
#include "tests/portable/provisioning_cases.h"

#include "tests/portable/expected_bytes.h"

#include <cstdint>

namespace {

// Gives the size of data as two hex digits, ready to be passed to hex(). The high four bits pick
// the first digit and the low four the second: 10 bytes give "0A", 239 give "EF". The size has to
// fit in one byte, because the cast keeps only the low eight bits and 256 would read as "00".
std::string lengthByte(const ByteBuffer& data) {
    constexpr char digits[] = "0123456789ABCDEF";
    const auto length = static_cast<std::uint8_t>(data.size());
    return {digits[length >> 4], digits[length & 0x0F]};
}

// A printer takes the JSON in command 08 04 ended by CR LF, then the identity in command 01 01 with its
// length byte, followed by the data-less command FE ED in the same write.
ByteBuffer printerFrames(const ByteBuffer& json, const ByteBuffer& sn) {
    // The JSON goes without a length; the CR LF (0D 0A) before the closing 1D 1E 1F marks its end.
    // The identity does have a length, counted in bytes: "printer-01" gives 0A, and two Chinese
    // characters followed by "01" give 08, since each of those characters takes three bytes in
    // UTF-8. The sn passed in is the plain identity, without the escapes it may have inside the
    // JSON.
    return bytes({hex("1B 1C 1D 08 04"), BytePiece(json), hex("0D 0A 1D 1E 1F"), hex("1B 1C 1D 01 01"),
                  hex(lengthByte(sn)), BytePiece(sn), hex("1D 1E 1F 1B 1C 1D FE ED 1D 1E 1F")});
}

// A cloud box takes "SW" F1 with the JSON's length byte, then "SW" F0 with the identity's.
ByteBuffer boxFrames(const ByteBuffer& json, const ByteBuffer& sn) {
    // Here both parts are counted, and three zero bytes stand between each length and its data.
    // The length covers the data alone, not the header or the zeros. JSON of 239 bytes, the
    // longest the table expects a box to receive, gives EF.
    return bytes({hex("53 57 F1"), hex(lengthByte(json)), hex("00 00 00"), BytePiece(json), hex("53 57 F0"),
                  hex(lengthByte(sn)), hex("00 00 00"), BytePiece(sn)});
}

// The status text includes the check mark and the two spaces after it, because the cases compare
// the whole line and not only the message.
const std::u16string written = u"\u2714  Write completed successfully.";
const std::u16string writtenChinese = u"\u2714  写入成功！";
// Expected after a successful write on the printer's Tencent Cloud page only; the other pages'
// successes end with the shorter text above.
const std::u16string applying =
    u"\u2714  Write completed. Waiting for printer to apply Tencent Cloud settings...";
const std::u16string applyingChinese = u"\u2714  写入完成，等待打印机应用腾讯云配置...";

// Texts for the pages that ask for the three device credentials. Port, URL and topics are left out
// unless given in more, so those fields keep the text they start with; that is how the cases
// without a port come to expect 1883.
std::vector<TextEntry> alibaba(std::u16string productKey, std::u16string deviceName,
                               std::u16string deviceSecret, std::vector<TextEntry> more = {}) {
    std::vector<TextEntry> texts{
        {u"productKey", std::move(productKey)},
        {u"deviceName", std::move(deviceName)},
        {u"deviceSecret", std::move(deviceSecret)},
    };
    // Entries of more are appended and never replace the three above, so a credential is changed
    // through its own parameter. Repeating its key here would leave two entries for one field, and
    // companionCall would pass the option twice.
    texts.insert(texts.end(), more.begin(), more.end());
    return texts;
}

// A complete self-hosted page, with some of its texts changed.
std::vector<TextEntry> selfHosted(std::vector<TextEntry> changes = {}) {
    // Each value is as short as possible, so that the JSON around a long topic stays small and its
    // size is easy to count. pubTopic is absent and keeps its starting text, which the cases
    // expect as "PUB":"".
    std::vector<TextEntry> texts{{u"clientId", u"c1"}, {u"domain", u"d"},   {u"port", u"1883"},
                                 {u"username", u"u"},  {u"password", u"p"}, {u"subTopic", u"s"}};
    for (TextEntry& change : changes) {
        bool replaced = false;
        for (TextEntry& text : texts) {
            // A change overwrites the entry in place, which keeps one entry for each key and the
            // order of the fields. A refusal case can therefore spoil one field, such as
            // {{u"port", u"abc"}}, and leave the rest valid, so the expected message can come only
            // from that field.
            if (text.key == change.key) {
                text.text = change.text;
                replaced = true;
            }
        }
        // A key that the base page lacks, such as pubTopic, becomes an additional entry. Moving it
        // is possible here because the change was not used in the loop above.
        if (!replaced) {
            texts.push_back(std::move(change));
        }
    }
    return texts;
}

// The Alibaba Cloud payload with the subscribe topic given: 92 bytes of JSON around it.
ByteBuffer alibabaJson(const BytePiece& subTopic) {
    // The 92 bytes hold for the credentials pk, dn and ds, an empty URL and a four-digit port. A
    // topic of 140 one-byte characters therefore gives 92 + 140 = 232 bytes. Changing a literal
    // here shifts the sizes that the limit cases rely on.
    return bytes({R"({"Key":"pk","SN":"dn","Pass":"ds","Url":"","Port":1883,"SUB":"user/)", subTopic,
                  R"(","PUB":"user/","Type":1})"});
}

// Builds a case that must send nothing: choices and frames stay empty, and empty frames are what
// marks a refusal. The warning sign and its two spaces are added here, so callers pass the bare
// message in each language.
ProvisioningCase refusal(const char* name, PageKind page, std::vector<TextEntry> texts,
                         std::u16string english, std::u16string chinese) {
    return {name, page, std::move(texts), {}, {}, u"\u26A0  " + english, u"\u26A0  " + chinese};
}

std::vector<ProvisioningCase> makeCases() {
    const PageKind printerAlibaba = PageKind::PrinterAlibabaCloud;
    const PageKind printerSelfHosted = PageKind::PrinterSelfHosted;
    const PageKind tencent = PageKind::PrinterTencentCloud;
    const PageKind boxSelfHosted = PageKind::BoxSelfHosted;
    const PageKind boxAlibaba = PageKind::BoxAlibabaCloud;

    // The limit counts bytes of JSON, and it differs by device: a printer takes 232 and refuses
    // 233, a box takes 239 and refuses 240. A Chinese character counts three, so on the box 145
    // letters and one such character give 92 + 145 + 3 = 240, which is refused.
    const std::u16string capacity = u"Configuration exceeds device storage capacity.";
    const std::u16string capacityChinese = u"错误：配置数据超出设备存储容量！";
    // On the self-hosted pages a port has to come out as a positive number: abc, -1 and 0 all end
    // with this message, while 12ab is read as 12 and accepted. The Alibaba Cloud box page has no
    // such check and is expected to send -5 as it is.
    const std::u16string noPort = u"Please enter port.";
    const std::u16string noPortChinese = u"请输入端口号！";

    // Values are trimmed before they are checked, so 30 characters of client ID with a space on
    // each side pass and 31 do not. Port text is read up to the first non-digit and held to 32
    // bits: 99999999999 becomes 2147483647, six digits longer than 1883, hence 92 + 6 + 138 + 3 =
    // 239 bytes. Alibaba Cloud topics gain "user/" even when empty; the other pages' topics do
    // not. Item 1 of cleanSession is "keep" on the printer page but "clear" on the box page, and
    // both send "sen":1, so index and cliText must be chosen per page.
    return {
        // Printer, Alibaba Cloud.
        {"printer Alibaba Cloud: trimmed key, escaped secret, port with spaces",
         printerAlibaba,
         alibaba(u"  a1B2c3d4 ", u"printer-01", u"se\"cr\\et",
                 {{u"url", u"a1B2c3d4.iot-as-mqtt.cn-shanghai.aliyuncs.com"},
                  {u"port", u" 8883 "},
                  {u"subTopic", u"get"},
                  {u"pubTopic", u"update"}}),
         {},
         printerFrames(bytes({R"({"Key":"a1B2c3d4","SN":"printer-01","Pass":"se\"cr\\et",)"
                              R"("Url":"a1B2c3d4.iot-as-mqtt.cn-shanghai.aliyuncs.com","Port":8883,)"
                              R"("SUB":"user/get","PUB":"user/update","Type":1})"}),
                       bytes({"printer-01"})),
         written,
         writtenChinese},
        {"printer Alibaba Cloud: Chinese topic, tab and solidus in a topic, port 12ab",
         printerAlibaba,
         alibaba(u"pk", u"dn", u"ds",
                 {{u"port", u"12ab"}, {u"subTopic", u"\u4E2D\u6587/get"}, {u"pubTopic", u"a/b\tc"}}),
         {},
         printerFrames(bytes({R"({"Key":"pk","SN":"dn","Pass":"ds","Url":"","Port":12,"SUB":"user/)",
                              hex("E4 B8 AD E6 96 87"), R"(/get","PUB":"user/a/b\tc","Type":1})"}),
                       bytes({"dn"})),
         written,
         writtenChinese},
        {"printer Alibaba Cloud: 232 bytes of JSON, the most a printer takes",
         printerAlibaba,
         alibaba(u"pk", u"dn", u"ds", {{u"subTopic", std::u16string(140, u'x')}}),
         {},
         printerFrames(alibabaJson(std::string(140, 'x')), bytes({"dn"})),
         written,
         writtenChinese},
        refusal("printer Alibaba Cloud: 233 bytes of JSON", printerAlibaba,
                alibaba(u"pk", u"dn", u"ds", {{u"subTopic", std::u16string(141, u'x')}}), capacity,
                capacityChinese),
        refusal("printer Alibaba Cloud: every field empty", printerAlibaba, {}, u"Please enter ProductKey.",
                u"请输入 ProductKey！"),
        refusal("printer Alibaba Cloud: ProductKey of spaces only", printerAlibaba,
                alibaba(u"  \u3000", u"dn", u"ds"), u"Please enter ProductKey.", u"请输入 ProductKey！"),

        // Printer, self-hosted.
        {"printer self-hosted: Chinese client ID, port 12ab, TLS and clean session by their texts",
         printerSelfHosted,
         {{u"clientId", u"  \u8BBE\u590701  "},
          {u"domain", u"mqtt.example.com"},
          {u"port", u"12ab"},
          {u"username", u"operator"},
          {u"password", u"pa\"ss\\1"},
          {u"subTopic", u"factory/in"}},
         {{u"tls", 1, u"Enable TLS"}, {u"cleanSession", 1, u"\u4FDD\u7559\u79BB\u7EBF\u6D88\u606F"}},
         printerFrames(bytes({R"({"Key":"operator","SN":")", hex("E8 AE BE E5 A4 87"),
                              R"(01","Pass":"pa\"ss\\1","Url":"mqtt.example.com","Port":12,)"
                              R"("SUB":"factory/in","PUB":"","Type":2,"tls":1,"sen":1})"}),
                       bytes({hex("E8 AE BE E5 A4 87"), "01"})),
         written,
         writtenChinese},
        {"printer self-hosted: 30 characters of client ID with spaces around, TLS by its number",
         printerSelfHosted,
         selfHosted({{u"clientId", u" " + std::u16string(30, u'c') + u" "}}),
         {{u"tls", 1, u"1"}},
         printerFrames(
             bytes({R"({"Key":"u","SN":")", std::string(30, 'c'),
                    R"(","Pass":"p","Url":"d","Port":1883,"SUB":"s","PUB":"","Type":2,"tls":1,"sen":0})"}),
             bytes({std::string(30, 'c')})),
         written,
         writtenChinese},
        refusal("printer self-hosted: 31 characters of client ID", printerSelfHosted,
                selfHosted({{u"clientId", std::u16string(31, u'c')}}),
                u"SN / ClientID must be 30 characters or fewer.", u"SN/ClientID 不能超过30个字符！"),
        refusal("printer self-hosted: every field empty", printerSelfHosted, {},
                u"Please enter ClientID / SN.", u"请输入 ClientID/SN！"),
        refusal("printer self-hosted: port abc", printerSelfHosted, selfHosted({{u"port", u"abc"}}), noPort,
                noPortChinese),
        refusal("printer self-hosted: port -1", printerSelfHosted, selfHosted({{u"port", u"-1"}}), noPort,
                noPortChinese),
        refusal("printer self-hosted: a tab inside the client ID", printerSelfHosted,
                selfHosted({{u"clientId", u"box\t01"}}),
                u"SN / ClientID must not contain control characters.", u"SN/ClientID 不能包含控制字符！"),
        refusal("printer self-hosted: no username", printerSelfHosted, selfHosted({{u"username", u""}}),
                u"Please enter username.", u"请输入用户名！"),
        refusal("printer self-hosted: subscribe topic of a tab", printerSelfHosted,
                selfHosted({{u"subTopic", u"\t"}}), u"Please enter subscribe topic.", u"请输入订阅主题！"),

        // Printer, Tencent Cloud.
        {"printer Tencent Cloud: URL of one space, default port",
         tencent,
         {{u"productKey", u"ABCDEF1234"},
          {u"deviceName", u"dev_2"},
          {u"deviceSecret", u"c2VjcmV0"},
          {u"subTopic", u"ABCDEF1234/dev_2/control"},
          {u"pubTopic", u"ABCDEF1234/dev_2/event"}},
         {},
         printerFrames(
             bytes({R"({"Key":"ABCDEF1234","SN":"dev_2","Pass":"c2VjcmV0","Url":" ","Port":1883,)"
                    R"("SUB":"ABCDEF1234/dev_2/control","PUB":"ABCDEF1234/dev_2/event","Type":3})"}),
             bytes({"dev_2"})),
         applying,
         applyingChinese},
        {"printer Tencent Cloud: 232 bytes of JSON, the most it takes",
         tencent,
         alibaba(u"pk", u"dn", u"ds", {{u"subTopic", std::u16string(149, u'x')}}),
         {},
         printerFrames(bytes({R"({"Key":"pk","SN":"dn","Pass":"ds","Url":" ","Port":1883,"SUB":")",
                              std::string(149, 'x'), R"(","PUB":"","Type":3})"}),
                       bytes({"dn"})),
         applying,
         applyingChinese},
        refusal("printer Tencent Cloud: 233 bytes of JSON", tencent,
                alibaba(u"pk", u"dn", u"ds", {{u"subTopic", std::u16string(150, u'x')}}), capacity,
                capacityChinese),
        refusal("printer Tencent Cloud: DeviceSecret of spaces", tencent, alibaba(u"pk", u"dn", u"   "),
                u"Please enter DeviceSecret.", u"请输入 DeviceSecret！"),

        // Cloud box, self-hosted.
        {"box self-hosted: defaults of port, TLS and clean session",
         boxSelfHosted,
         {{u"clientId", u"box-01"},
          {u"domain", u"10.0.0.5"},
          {u"username", u"u"},
          {u"password", u"p"},
          {u"subTopic", u"s/in"},
          {u"pubTopic", u"s/out"}},
         {},
         boxFrames(bytes({R"({"Key":"u","SN":"box-01","Pass":"p","Url":"10.0.0.5","Port":1883,)"
                          R"("SUB":"s/in","PUB":"s/out","Type":2,"tls":0,"sen":0})"}),
                   bytes({"box-01"})),
         written,
         writtenChinese},
        {"box self-hosted: clean session by its English text, any case; 239 bytes of JSON",
         boxSelfHosted,
         selfHosted({{u"subTopic", std::u16string(142, u's')}}),
         {{u"cleanSession", 1, u"clear offline MESSAGES"}, {u"tls", 0, u"\u4E0D\u542F\u7528 TLS"}},
         boxFrames(bytes({R"({"Key":"u","SN":"c1","Pass":"p","Url":"d","Port":1883,"SUB":")",
                          std::string(142, 's'), R"(","PUB":"","Type":2,"tls":0,"sen":1})"}),
                   bytes({"c1"})),
         written,
         writtenChinese},
        refusal("box self-hosted: 240 bytes of JSON", boxSelfHosted,
                selfHosted({{u"subTopic", std::u16string(143, u's')}}), capacity, capacityChinese),
        refusal("box self-hosted: port 0", boxSelfHosted, selfHosted({{u"port", u"0"}}), noPort,
                noPortChinese),
        refusal("box self-hosted: domain of a space", boxSelfHosted, selfHosted({{u"domain", u" "}}),
                u"Please enter domain or IP address.", u"请输入域名或IP地址！"),
        refusal("box self-hosted: no password", boxSelfHosted, selfHosted({{u"password", u""}}),
                u"Please enter password.", u"请输入密码！"),

        // Cloud box, Alibaba Cloud.
        {"box Alibaba Cloud: Chinese DeviceName, empty URL and topics",
         boxAlibaba,
         alibaba(u"pk", u"\u6253\u5370\u673A", u"x"),
         {},
         boxFrames(bytes({R"({"Key":"pk","SN":")", hex("E6 89 93 E5 8D B0 E6 9C BA"),
                          R"(","Pass":"x","Url":"","Port":1883,"SUB":"user/","PUB":"user/","Type":1})"}),
                   bytes({hex("E6 89 93 E5 8D B0 E6 9C BA")})),
         written,
         writtenChinese},
        {"box Alibaba Cloud: negative port, quotation mark in the DeviceName",
         boxAlibaba,
         alibaba(u"pk", u"d\"n", u"ds", {{u"port", u"-5"}}),
         {},
         boxFrames(
             bytes(
                 {R"({"Key":"pk","SN":"d\"n","Pass":"ds","Url":"","Port":-5,"SUB":"user/","PUB":"user/","Type":1})"}),
             bytes({"d\"n"})),
         written,
         writtenChinese},
        {"box Alibaba Cloud: port beyond 32 bits, 239 bytes of JSON with a Chinese character",
         boxAlibaba,
         alibaba(u"pk", u"dn", u"ds",
                 {{u"port", u"99999999999"}, {u"subTopic", std::u16string(138, u'x') + u"\u4E2D"}}),
         {},
         boxFrames(bytes({R"({"Key":"pk","SN":"dn","Pass":"ds","Url":"","Port":2147483647,"SUB":"user/)",
                          std::string(138, 'x'), hex("E4 B8 AD"), R"(","PUB":"user/","Type":1})"}),
                   bytes({"dn"})),
         written,
         writtenChinese},
        refusal("box Alibaba Cloud: 240 bytes of JSON", boxAlibaba,
                alibaba(u"pk", u"dn", u"ds", {{u"subTopic", std::u16string(145, u'x') + u"\u4E2D"}}),
                capacity, capacityChinese),
        refusal("box Alibaba Cloud: an escape character inside the DeviceName", boxAlibaba,
                alibaba(u"pk", u"d\u001Bn", u"ds"), u"DeviceName must not contain control characters.",
                u"DeviceName 不能包含控制字符！"),
        refusal("box Alibaba Cloud: no DeviceName", boxAlibaba, alibaba(u"pk", u"", u"ds"),
                u"Please enter DeviceName.", u"请输入 DeviceName！"),
    };
}

} // namespace

const std::vector<ProvisioningCase>& provisioningCases() {
    // Built once, on the first call, and shared by every caller, so references to its cases stay
    // valid for the rest of the run. The table copies the status strings above, so that call must
    // come after they have been initialised, as any call made once main has started does.
    static const std::vector<ProvisioningCase> cases = makeCases();
    return cases;
}

std::u16string_view companionPageName(PageKind page) {
    // There is no default, which lets compilers that check enum switches point out a kind without
    // a case. The last page leaves the switch and takes the return below it, so every path returns
    // a name; a kind added without a case would get that name too.
    switch (page) {
    case PageKind::PrinterAlibabaCloud:
        return u"printer-alibaba";
    case PageKind::PrinterSelfHosted:
        return u"printer-self-hosted";
    case PageKind::PrinterTencentCloud:
        return u"printer-tencent";
    case PageKind::BoxSelfHosted:
        return u"box-self-hosted";
    case PageKind::BoxAlibabaCloud:
        break;
    }
    return u"box-alibaba";
}

// Puts one case into the command line's form. Only the fields named in the case become options, so
// the rest are left to the program's own starting values, as in the dialog. An empty text is still
// passed, as an empty argument, which the cases with a missing username or password need.
CompanionCall companionCall(const ProvisioningCase& write, UiLanguage language) {
    CompanionCall call;
    call.arguments = {u"write", std::u16string(companionPageName(write.page)), u"--lang",
                      language == UiLanguage::Chinese ? u"zh" : u"en"};
    for (const TextEntry& text : write.texts) {
        const std::u16string key(text.key);
        // The two secret fields travel in the environment, and the command line gets only the
        // variable's name: password becomes --password-env PELIMOR_TEST_password, with the pair
        // added to call.environment. Whoever runs the call has to set those variables first.
        if (key == u"deviceSecret" || key == u"password") {
            const std::u16string variable = u"PELIMOR_TEST_" + key;
            call.arguments.insert(call.arguments.end(), {u"--" + key + u"-env", variable});
            call.environment.emplace_back(variable, text.text);
        } else {
            call.arguments.insert(call.arguments.end(), {u"--" + key, text.text});
        }
    }
    // The command line gets the item's text and not its index, so the cases can name one item by
    // number or by a text in either language. The index has to mean the same item, or the two
    // routes would send different bytes.
    for (const ChoiceEntry& choice : write.choices) {
        call.arguments.insert(call.arguments.end(), {u"--" + std::u16string(choice.key), choice.cliText});
    }
    return call;
}
