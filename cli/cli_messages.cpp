#include "cli/cli_messages.h"

#include <array>
#include <cstddef>

namespace {

struct Row {
    CliText text;
    std::u16string_view english;
    std::u16string_view chinese;
};

// In the order of CliText, so that a text's value is its row.
constexpr std::array<Row, 28> rows{{
    {CliText::NoCommand, u"no command given: the commands are devices, write and selftest.",
     u"未指定命令：可用的命令有 devices、write 和 selftest。"},
    {CliText::UnknownCommand, u"unknown command '{1}': the commands are devices, write and selftest.",
     u"未知命令“{1}”：可用的命令有 devices、write 和 selftest。"},
    {CliText::UnknownOption, u"unknown option '{1}'.", u"未知选项“{1}”。"},
    {CliText::MissingValue, u"{1} needs a value.", u"{1} 需要一个值。"},
    {CliText::BadLanguage, u"--lang takes en or zh, not '{1}'.", u"--lang 只接受 en 或 zh，而不是“{1}”。"},
    {CliText::NoPage, u"name the page to write: {1}.", u"请指定要写入的页面：{1}。"},
    {CliText::UnknownPage, u"unknown page '{1}': the pages are {2}.", u"未知页面“{1}”：可用的页面有 {2}。"},
    {CliText::UnknownField, u"the page {1} has no field {2}: its fields are {3}.",
     u"页面 {1} 没有字段 {2}：它的字段有 {3}。"},
    {CliText::UnknownFieldSuggestion, u"the page {1} has no field {2}; did you mean {3}?",
     u"页面 {1} 没有字段 {2}；您是否想用 {3}？"},
    {CliText::GivenTwice, u"{1} is given twice.", u"{1} 被指定了两次。"},
    {CliText::PlainSecret,
     u"--{1} is not taken as a plain argument: every user of this computer can read a command line in the "
     u"process list, and it stays in the shell history. Give it with --{1}-file FILE or --{1}-env NAME, or "
     u"leave it out to type it at a prompt.",
     u"--{1} 不能作为普通参数给出：本机的每个用户都能在进程列表中看到命令行，而且它会留在 shell "
     u"历史记录中。请用 --{1}-file 文件 或 --{1}-env 变量名 提供，或省略它以在提示时输入。"},
    {CliText::UnexpectedArgument, u"unexpected argument (number {1}).", u"多余的参数（第 {1} 个）。"},
    {CliText::ArgumentNotUtf8, u"argument number {1} is not valid UTF-8 text.",
     u"第 {1} 个参数不是有效的 UTF-8 文本。"},
    {CliText::TryHelp, u"Try '{1} --help'.", u"运行“{1} --help”查看用法。"},
    {CliText::BadChoice, u"--{1} takes {2}; '{3}' names none of them.", u"--{1} 只接受 {2}；“{3}”不在其中。"},
    {CliText::SecretFileMissing, u"cannot read {1} from '{2}': there is no such file.",
     u"无法从“{2}”读取 {1}：文件不存在。"},
    {CliText::SecretFileIsDirectory, u"cannot read {1} from '{2}': it is a directory.",
     u"无法从“{2}”读取 {1}：它是一个目录。"},
    {CliText::SecretFileUnreadable, u"cannot read {1} from '{2}': the file cannot be read.",
     u"无法从“{2}”读取 {1}：无法读取该文件。"},
    {CliText::SecretFileTooLarge, u"cannot read {1} from '{2}': the file is too large to hold just a secret.",
     u"无法从“{2}”读取 {1}：文件太大，不像只含一个密钥。"},
    {CliText::SecretFileLines, u"the file '{2}' holds more than one line: {1} must be its only line.",
     u"文件“{2}”不止一行：{1} 必须是其中唯一的一行。"},
    {CliText::SecretNotUtf8, u"{1} from {2} is not valid UTF-8 text.",
     u"来自 {2} 的 {1} 不是有效的 UTF-8 文本。"},
    {CliText::SecretEnvMissing, u"cannot read {1}: the environment variable {2} is not set.",
     u"无法读取 {1}：环境变量 {2} 未设置。"},
    {CliText::SecretPrompt, u"{1} (not shown): ", u"{1}（输入不显示）："},
    {CliText::NoDevicePresent, u"\u26A0  No USB printer-class device is present.",
     u"\u26A0  未找到USB打印机类设备。"},
    {CliText::DeviceUsed, u"(a write goes here)", u"（写入此设备）"},
    {CliText::AccessJoinGroup,
     u"cannot write to the printer {1} ({2}, group {3}): join the group '{3}' with 'sudo usermod -aG {3} "
     u"{4}', "
     u"then log out and in again.",
     u"无法写入打印机 {1}（{2}，组 {3}）：请用“sudo usermod -aG {3} {4}”加入组“{3}”，然后注销并重新登录。"},
    {CliText::AccessLogInAgain,
     u"cannot write to the printer {1} ({2}, group {3}): you are in the group '{3}' but this session started "
     u"before you joined it; log out and in again.",
     u"无法写入打印机 {1}（{2}，组 "
     u"{3}）：您已在组“{3}”中，但本次会话是在加入该组之前开始的；请注销并重新登录。"},
    {CliText::AccessAskForRule,
     u"cannot write to the printer {1} ({2}, group {3}), and its group may not write to it either: ask the "
     u"administrator for a udev rule that gives the group '{3}' write access (GROUP=\"{3}\", MODE=\"0660\"), "
     u"then join that group.",
     u"无法写入打印机 {1}（{2}，组 {3}），该组也没有写权限：请管理员添加一条 udev 规则，给组“{3}”写权限"
     u"（GROUP=\"{3}\", MODE=\"0660\"），然后加入该组。"},
}};

constexpr bool rowsFollowEnumOrder() {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (static_cast<std::size_t>(rows[i].text) != i) {
            return false;
        }
    }
    return true;
}
static_assert(rowsFollowEnumOrder());

} // namespace

std::u16string cliText(CliText text, UiLanguage language,
                       std::initializer_list<std::u16string_view> arguments) {
    return cliText(text, language, std::span<const std::u16string_view>(arguments.begin(), arguments.size()));
}

std::u16string cliText(CliText text, UiLanguage language, std::span<const std::u16string_view> arguments) {
    const Row& row = rows[static_cast<std::size_t>(text)];
    const std::u16string_view pattern = language == UiLanguage::Chinese ? row.chinese : row.english;
    std::u16string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool placeholder = pattern[i] == u'{' && i + 2 < pattern.size() && pattern[i + 2] == u'}' &&
                                 pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9';
        if (!placeholder) {
            out += pattern[i];
            continue;
        }
        const auto index = static_cast<std::size_t>(pattern[i + 1] - u'1');
        if (index < arguments.size()) {
            out += arguments[index];
        }
        i += 2;
    }
    return out;
}
