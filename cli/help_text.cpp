#include "cli/help_text.h"

#include "cli/field_arguments.h"

#include <cstddef>
#include <string_view>

namespace {

constexpr std::u16string_view commonOptions =
    u"Options of every command:\n"
    u"  --lang en|zh   the language of the messages (default: the user's locale)\n"
    u"  --json         print one JSON object per action on standard output, for scripts\n"
    u"  --help         show the command's help\n";

constexpr std::u16string_view exitCodes =
    u"Exit codes:\n"
    u"  0  done\n"
    u"  2  the command line is wrong: an unknown command, option or field, a missing value, a field given\n"
    u"     twice, a secret given as a plain argument\n"
    u"  3  the values were refused: by the page's checks (the dialog's messages), a choice that names no\n"
    u"     option, a secret that cannot be read\n"
    u"  4  no device: no USB printer-class device is present, or the first one cannot be opened\n"
    u"  5  the write failed: a frame was not written completely within 800 ms\n"
    u"  1  anything else\n";

std::u16string padded(std::u16string text, std::size_t width) {
    text.resize(std::max(text.size() + 1, width), u' ');
    return text;
}

std::u16string fieldLine(const FieldSpec& field) {
    const std::u16string key(field.key);
    std::u16string usage = u"--" + key + u" TEXT";
    std::u16string about;
    if (isSecretField(field)) {
        usage = u"--" + key + u"-file FILE";
        about = u"(or --" + key + u"-env NAME, or typed at a prompt)";
    } else if (field.isChoice()) {
        usage = u"--" + key + u" CHOICE";
        for (std::size_t i = 0; i < field.optionsEnglish.size(); ++i) {
            about += about.empty() ? u"" : u", ";
            about += static_cast<char16_t>(u'0' + i);
            about += u" \"" + std::u16string(field.optionsEnglish[i]) + u"\"";
        }
        about += u" (default 0)";
    } else if (!field.defaultText.empty()) {
        usage = field.key == u"port" ? u"--port NUMBER" : usage;
        about = u"default " + std::u16string(field.defaultText);
    } else if (field.hasPrefix()) {
        about = u"after " + std::u16string(field.prefix);
    }
    return u"    " + (about.empty() ? usage : padded(usage, 28) + about) + u"\n";
}

std::u16string pageFields(PageKind page) {
    const PageSpec& spec = pageSpec(page);
    std::u16string text = u"  " + padded(std::u16string(nameOfPage(page)), 22);
    text += std::u16string(spec.titleEnglish.substr(2, spec.titleEnglish.size() - 4)) + u"\n";
    for (const FieldSpec& field : spec.fields) {
        text += fieldLine(field);
    }
    return text;
}

} // namespace

std::u16string mainHelp() {
    return std::u16string(
               u"pelimor-cli: writes the MQTT connection settings of a USB printer or cloud box, with the "
               u"same\n"
               u"checks, messages and bytes as the Pelimor dialog.\n"
               u"\n"
               u"Usage:\n"
               u"  pelimor-cli devices                      the USB printers present; a write goes to the "
               u"first\n"
               u"  pelimor-cli write PAGE [--KEY VALUE]...  what the page's write button does\n"
               u"  pelimor-cli selftest                     make the printer print its self-test page\n"
               u"  pelimor-cli help [COMMAND]               this help, or a command's\n"
               u"\n") +
           std::u16string(commonOptions) + u"\n" + std::u16string(exitCodes) +
           u"\n"
           u"Environment (Linux): PELIMOR_DEV_USB_DIR (default /dev/usb) and PELIMOR_SYSFS_USBMISC (default\n"
           u"/sys/class/usbmisc) say where the kernel's USB printer nodes are; LC_ALL, LC_MESSAGES and LANG\n"
           u"choose the language.\n";
}

std::u16string devicesHelp() {
    return u"Usage: pelimor-cli devices [--lang en|zh] [--json]\n"
           u"\n"
           u"Lists the USB printer-class devices present, in the order used, and marks the first: writes "
           u"and\n"
           u"self-tests go to it. On Linux these are the kernel's nodes /dev/usb/lpN in the kernel's order "
           u"(lp2\n"
           u"before lp10); a node you may not write to is shown with what to do about it. Exits with 4 when\n"
           u"there is none.\n"
           u"\n" +
           std::u16string(commonOptions);
}

std::u16string selfTestHelp() {
    return u"Usage: pelimor-cli selftest [--lang en|zh] [--json]\n"
           u"\n"
           u"Sends the printer's self-test command to the first USB printer-class device, as every "
           u"self-test\n"
           u"button of the dialog does.\n"
           u"\n" +
           std::u16string(commonOptions);
}

std::u16string writeHelp(std::optional<PageKind> page) {
    std::u16string text =
        u"Usage: pelimor-cli write PAGE [--KEY VALUE]... [--lang en|zh] [--json]\n"
        u"\n"
        u"Does what the page's write button in the dialog does: checks the values with the dialog's checks,\n"
        u"builds the same payload and writes the same frames to the first USB printer-class device (see\n"
        u"'pelimor-cli devices'). A field left out keeps the value the dialog starts with. --KEY=VALUE "
        u"works\n"
        u"as well as --KEY VALUE. Texts are taken as given (the checks ignore white space around them, as\n"
        u"the dialog's do); a choice takes its option's number or its English or Chinese text.\n"
        u"\n"
        u"Secrets (deviceSecret, password) are never taken as plain arguments, which every user of the\n"
        u"computer can see in the process list:\n"
        u"  --SECRET-file FILE   the secret is the only line of FILE\n"
        u"  --SECRET-env NAME    the secret is the value of the environment variable NAME\n"
        u"  neither              it is typed at a prompt that does not echo it (when standard input is a\n"
        u"                       terminal); otherwise it is left empty\n"
        u"\n";
    text += page ? u"Fields of the page:\n" : u"Pages and their fields:\n";
    for (const PageName& entry : pageNames()) {
        if (!page || *page == entry.page) {
            text += pageFields(entry.page);
        }
    }
    text += u"\n" + std::u16string(commonOptions) +
            u"\n"
            u"Examples:\n"
            u"  pelimor-cli write printer-alibaba --productKey a1B2c3d4 --deviceName printer-01 \\\n"
            u"      --deviceSecret-file secret.txt --url a1B2c3d4.iot-as-mqtt.cn-shanghai.aliyuncs.com\n"
            u"  pelimor-cli write box-self-hosted --clientId box-0042 --domain broker.example.org --port "
            u"8883 \\\n"
            u"      --username factory --password-env MQTT_PASSWORD --subTopic box/0042/in --tls \"Enable "
            u"TLS\" --json\n";
    return text;
}
