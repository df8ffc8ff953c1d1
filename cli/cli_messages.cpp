/*
 * Turns a message number and its arguments into the finished UTF-16 sentence in English or
 * Chinese. Both wordings of a message sit in one constant table indexed by the CliText value, and
 * a compile-time check ties the table's order to the enum. patternOf chooses the wording, taking
 * an English singular form when the counted argument is 1, and cliText then replaces the numbered
 * placeholders with the arguments. accessText sits on top: it maps a printer access problem to one
 * of four messages and passes its details through the same path. The tables are constant, so calls
 * share no changeable state.
 */
#include "cli/cli_messages.h"

#include "config/text.h"

#include <array>
#include <cstddef>

namespace {

// One message in both languages. The two patterns share one argument list, so a number in braces
// has to mean the same argument in both, while its place in the sentence is free:
// JournalHolderSession puts {1} before {2} in English and {2} before {1} in Chinese. A new message
// needs its enumerator and its row at the same position, and the array's count raised with them.
struct Row {
    // Read only by the compile-time order check. The lookup goes by position and never compares
    // this value, so without the check a misplaced row would show a wrong message with no error.
    CliText text;
    // The general English wording, which serves as the plural where a message counts something. If
    // the message also has an entry in the singulars table, that entry replaces this whole pattern
    // when the count is 1, so a change of wording here has to be repeated there.
    std::u16string_view english;
    // One wording for every count, because Chinese nouns do not change with number. That is why
    // the singulars table has no Chinese column.
    std::u16string_view chinese;
};

// In the order of CliText, so that a text's value is its row.
constexpr std::array<Row, 210> rows{{
    {CliText::NoCommand, u"no command given: the commands are devices, write, selftest, batch and pool.",
     u"未指定命令：可用的命令有 devices、write、selftest、batch 和 pool。"},
    {CliText::UnknownCommand,
     u"unknown command '{1}': the commands are devices, write, selftest, batch and pool.",
     u"未知命令“{1}”：可用的命令有 devices、write、selftest、batch 和 pool。"},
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
    {CliText::SecretFileNotRegular,
     u"cannot read {1} from '{2}': it is not a regular file (a device, a FIFO or a socket is never read for "
     u"a secret).",
     u"无法从“{2}”读取 {1}：它不是普通文件（不会从设备、FIFO 或套接字读取密钥）。"},
    {CliText::SecretFileUnreadable, u"cannot read {1} from '{2}': the file cannot be read.",
     u"无法从“{2}”读取 {1}：无法读取该文件。"},
    {CliText::SecretFileTooLarge, u"cannot read {1} from '{2}': the file is too large to hold just a secret.",
     u"无法从“{2}”读取 {1}：文件太大，不像只含一个密钥。"},
    {CliText::SecretFileLines, u"the file '{2}' holds more than one line: {1} must be its only line.",
     u"文件“{2}”不止一行：{1} 必须是其中唯一的一行。"},
    {CliText::SecretFileZeroByte,
     u"cannot read {1} from '{2}': it holds a zero byte; the file is not a text file.",
     u"无法从“{2}”读取 {1}：含有零字节；该文件不是文本文件。"},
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
    {CliText::AccessNotADevice,
     u"cannot write to the printer {1} ({2}): it is not a device but a file or a symbolic link, and nothing "
     u"is written to it. Remove it; the printer's driver makes the node when the printer is attached.",
     u"无法写入打印机 {1}（{2}）：它不是设备，而是文件或符号链接，不会向其写入任何内容。请删除它；"
     u"打印机接入时由驱动程序创建设备节点。"},
    {CliText::ListStrayQuote,
     u"row {1}: a quotation mark inside a value that does not begin with one, or text right after a closing "
     u"quotation mark.",
     u"第 {1} 行：值中出现了不在开头的引号，或结束引号后还有文字。"},
    {CliText::ListOpenQuote, u"row {1}: a quoted value is never closed.",
     u"第 {1} 行：引号括起的值没有结束。"},
    {CliText::ListNotUtf8, u"row {1}: the text is not UTF-8; save the list as CSV in UTF-8.",
     u"第 {1} 行：文本不是 UTF-8；请将列表另存为 UTF-8 编码的 CSV。"},
    {CliText::ListZeroByte, u"row {1}: a zero byte; the file is not a text file.",
     u"第 {1} 行：含有零字节；该文件不是文本文件。"},
    {CliText::ListUtf16, u"row {1}: the list is UTF-16 text; save it as CSV in UTF-8.",
     u"第 {1} 行：列表是 UTF-16 文本；请另存为 UTF-8 编码的 CSV。"},
    {CliText::ListEmpty, u"row {1}: the list holds no device.", u"第 {1} 行：列表中没有设备。"},
    {CliText::ListColumnTwice, u"row {1}: the column '{2}' gives the same field as an earlier column.",
     u"第 {1} 行：列“{2}”与前面的列对应同一字段。"},
    {CliText::ListColumnAndOption,
     u"row {1}: the column '{2}' and the option --{3} both give {3}; keep one of them.",
     u"第 {1} 行：列“{2}”和选项 --{3} 都提供了 {3}；请只保留一个。"},
    {CliText::ListNoIdentityColumn, u"row {1}: no column gives each device its own {2}.",
     u"第 {1} 行：没有为每台设备提供各自 {2} 的列。"},
    {CliText::ListFieldCount, u"row {1}: {2} values where the header names {3} columns.",
     u"第 {1} 行：有 {2} 个值，而表头有 {3} 列。"},
    {CliText::ListBadChoice, u"row {1}: the value in the column '{2}' names none of the field's choices.",
     u"第 {1} 行：列“{2}”中的值不是该字段的任何选项。"},
    {CliText::ListRefused, u"row {1}: {2}", u"第 {1} 行：{2}"},
    {CliText::ListDuplicate, u"row {1}: the same identity as row {2}; each device needs one of its own.",
     u"第 {1} 行：与第 {2} 行的设备身份相同；每台设备需要各自的身份。"},
    {CliText::ListByteOrderMark,
     u"row {1}: a byte order mark inside the list, where two files were run together; keep one header, at "
     u"the "
     u"top.",
     u"第 {1} 行：列表中间出现了字节顺序标记（两个文件被拼接在一起）；只保留最上面的一个表头。"},
    {CliText::ListRepeatedHeader,
     u"row {1}: the header once more, where two lists were run together; keep one header, at the top.",
     u"第 {1} 行：再次出现表头（两个列表被拼接在一起）；只保留最上面的一个表头。"},
    {CliText::ListInvisible,
     u"row {1}: the value in the column '{2}' holds a character that cannot be seen or that reorders the "
     u"text "
     u"({3}); type the value again without it.",
     u"第 {1} 行：列“{2}”中的值含有不可见或会改变文字顺序的字符（{3}）；请重新输入该值，不要带这个字符。"},
    {CliText::ListTooLarge, u"cannot read the identity list '{1}': it is far too large to be one.",
     u"无法读取设备身份列表“{1}”：文件过大。"},
    {CliText::ListUnreadable,
     u"cannot read the identity list '{1}': there is no such file, or it cannot be read.",
     u"无法读取设备身份列表“{1}”：文件不存在或无法读取。"},
    {CliText::ListIgnoredColumns, u"pelimor-cli: columns the page does not use: {1}.",
     u"pelimor-cli：页面不使用的列：{1}。"},
    {CliText::ListSemicolons,
     u"pelimor-cli: the identity list is separated by semicolons, as spreadsheets save CSV where the decimal "
     u"mark is a comma: it is read so.",
     u"pelimor-cli：设备身份列表以分号分隔（小数点为逗号的地区，电子表格如此保存 CSV）：按分号读取。"},
    {CliText::ListRefusedSummary, u"{1} problem(s) in the identity list '{2}': nothing was written.",
     u"设备身份列表“{2}”中有 {1} 处问题：未写入任何设备。"},
    {CliText::JournalHolderSession, u"process {1} on {2} (since {3})", u"{2} 上的进程 {1}（自 {3} 起）"},
    {CliText::JournalHolderProcess, u"process {1}", u"进程 {1}"},
    {CliText::JournalHolderUnknown, u"another process", u"另一个进程"},
    {CliText::JournalHeld, u"the journal '{1}' is in use by {2}: one journal serves one batch at a time.",
     u"日志“{1}”正被{2}使用：一个日志同一时间只能用于一个批次。"},
    {CliText::JournalNotAFile, u"the journal '{1}' is not a regular file.", u"日志“{1}”不是普通文件。"},
    {CliText::JournalIsLink,
     u"the journal '{1}' is a symbolic link, which is not followed: name the file it leads to.",
     u"日志“{1}”是一个符号链接，不会被跟随：请指定它所指向的文件。"},
    {CliText::JournalCannotOpen, u"cannot open the journal '{1}': {2}.", u"无法打开日志“{1}”：{2}。"},
    {CliText::JournalNotAJournal,
     u"'{1}' is not a batch journal of pelimor-cli: name a new file, or this batch's own journal.",
     u"“{1}”不是 pelimor-cli 的批次日志：请指定一个新文件，或本批次自己的日志。"},
    {CliText::JournalDamaged,
     u"the journal '{1}' is damaged at line {2} and is not continued; keep it as the record of what was "
     u"written.",
     u"日志“{1}”在第 {2} 行损坏，不能继续使用；请保留它作为写入记录。"},
    {CliText::JournalForeign,
     u"the journal '{1}' does not fit its identity list at line {2}: a record names a row the list does not "
     u"have, or another identity than that row's. It is not continued; keep it as the record of what was "
     u"written.",
     u"日志“{1}”第 {2} "
     u"行与其设备身份列表不符：记录中的行不在列表中，或身份与该行不同。不能继续使用；请保留它作为"
     u"写入记录。"},
    {CliText::JournalNewerFormat,
     u"the journal '{1}' was written by a later version of pelimor-cli: go on with that version.",
     u"日志“{1}”由更新版本的 pelimor-cli 写入：请用该版本继续。"},
    {CliText::JournalOtherPage, u"the journal '{1}' belongs to a batch of the page {2}.",
     u"日志“{1}”属于页面 {2} 的批次。"},
    {CliText::JournalOtherList,
     u"the journal '{1}' belongs to another identity list: use the list it was started with, or a new "
     u"journal.",
     u"日志“{1}”属于另一个设备身份列表：请使用开始时的列表，或使用新的日志。"},
    {CliText::JournalOtherSettings,
     u"the journal '{1}' was started with other values for the whole batch (URL, port, topics, choices): "
     u"give the same ones, or use a new journal.",
     u"日志“{1}”开始时整批共用的值（URL、端口、主题、选项）与现在不同：请给出相同的值，或使用新的日志。"},
    {CliText::JournalTornTail,
     u"The journal's last record was cut off when the tool stopped while writing it; it was dropped.",
     u"日志的最后一条记录在写入时被中断，已将其丢弃。"},
    {CliText::JournalCannotWrite, u"cannot write to the journal '{1}' ({2}): the batch stops.",
     u"无法写入日志“{1}”（{2}）：批次停止。"},
    {CliText::JournalReplaced,
     u"the journal '{1}' is no longer the file this batch holds (it was deleted, moved or replaced): the "
     u"batch "
     u"stops before the next device is written. Put the journal back before going on: it is the record of "
     u"what was written.",
     u"日志“{1}"
     u"”已不是本批次持有的文件（被删除、移动或替换）：批次在写入下一台设备之前停止。继续之前请将日志放回："
     u"它是写入记录。"},
    {CliText::JournalOutcomeLost,
     u"cannot record in the journal '{1}' how the write of row {2} ({3}) to {4} ended: the batch stops. Set "
     u"that device aside and check it before it ships.",
     u"无法在日志“{1}”中记录第 {2} 行（{3}）写入 {4} 的结果：批次停止。请将该设备放在一边，出厂前检查。"},
    {CliText::BatchInterrupted,
     u"Row {1} ({2}) was being written to {3} when the tool stopped: whether that device received it is not "
     u"known. It is written again to the next device attached, so attach that same device again. If it is no "
     u"longer at hand, set it aside for checking before it ships: it may hold {2} too.",
     u"工具停止时第 {1} 行（{2}）正在写入 "
     u"{3}"
     u"：不知道该设备是否已收到。它将再次写入下一台接入的设备，请重新接入同一台设备。如果该设备已不在手边，请"
     u"将其放在一边，出厂前检查：它可能也带有 {2}。"},
    {CliText::BatchStart, u"Batch {1}: {2} identities, {3} written before, {4} to go. Journal: {5}",
     u"批次 {1}：共 {2} 个设备身份，之前已写入 {3} 个，还剩 {4} 个。日志：{5}"},
    {CliText::BatchDetachFirst,
     u"A device is attached at {1}: detach it first (it may be the one written last).",
     u"{1} 上接有设备：请先拔下（它可能是上一台已写入的设备）。"},
    {CliText::BatchCannotOpen,
     u"The device at {1} is attached but cannot be opened: {2}. The batch waits until it can be opened, or "
     u"until it is detached.",
     u"{1} 上的设备已接入但无法打开：{2}。批次将等待，直到它可以打开或被拔下。"},
    {CliText::DeviceBusy, u"another program is using it", u"另一个程序正在使用它"},
    {CliText::DeviceGone, u"it is no longer there", u"它已不在"},
    {CliText::BatchAttach, u"Attach the next device: row {1}, {2}.", u"请接入下一台设备：第 {1} 行，{2}。"},
    {CliText::PoolAttach, u"Attach the next device.", u"请接入下一台设备。"},
    {CliText::BatchWritten, u"\u2714  {1} (row {2}) written to {3}. Detach the device.",
     u"\u2714  {1}（第 {2} 行）已写入 {3}。请拔下设备。"},
    {CliText::BatchFailed, u"{3} {1} (row {2}) goes to the next device: detach this one.",
     u"{3} {1}（第 {2} 行）将写入下一台设备：请拔下这一台。"},
    {CliText::BatchStopped, u"Stopped: {1} of {2} identities written. Run the same command again to go on.",
     u"已停止：{2} 个设备身份中已写入 {1} 个。再次运行同一命令即可继续。"},
    {CliText::BatchComplete, u"\u2714  Batch complete: all {1} identities written.",
     u"\u2714  批次完成：{1} 个设备身份全部写入。"},
    {CliText::BatchNeedsIdentities, u"batch needs the identity list: --identities FILE.",
     u"batch 需要设备身份列表：--identities 文件。"},
    {CliText::BatchNeedsJournal,
     u"batch needs its journal (--journal FILE), or the pool of several stations (--pool CONNINFO).",
     u"batch 需要日志（--journal 文件），或多个工位共用的池（--pool 连接串）。"},
    {CliText::ReportOnlyJournal,
     u"batch --report reads a journal only: leave out the page, --identities and the fields.",
     u"batch --report 只读取日志：请省略页面、--identities 和字段。"},
    {CliText::ReportHeading, u"Journal {1}: a batch of the page {2}, {3} identities, {4} run(s).",
     u"日志 {1}：页面 {2} 的批次，共 {3} 个设备身份，运行 {4} 次。"},
    {CliText::ReportCounts, u"written {1}, failed attempts {2}, interrupted attempts {3}, remaining {4}",
     u"已写入 {1}，失败尝试 {2}，中断尝试 {3}，剩余 {4}"},
    {CliText::ReportInterrupted,
     u"  interrupted: row {1} ({2}) on {3} at {4}; whether the device received it is not known",
     u"  中断：第 {1} 行（{2}），{3}，{4}；不知道设备是否已收到"},
    {CliText::ReportUnderWay, u"  under way: row {1} ({2}) on {3} since {4}",
     u"  进行中：第 {1} 行（{2}），{3}，自 {4} 起"},
    {CliText::ReportFailed, u"  failed: row {1} ({2}) on {3} at {4} ({5})",
     u"  失败：第 {1} 行（{2}），{3}，{4}（{5}）"},
    {CliText::UnitSlot, u"slot {1}", u"插槽 {1}"},
    {CliText::UnitSerial, u"serial {1}", u"序列号 {1}"},
    {CliText::UnitNoSerial, u"no serial", u"无序列号"},
    {CliText::UnitDetail, u"{1} ({2})", u"{1}（{2}）"},
    {CliText::BatchWrittenAgain,
     u"\u2714  {1} (row {2}) written again to {3}, the unit its interrupted attempt went to. Detach the "
     u"device.",
     u"\u2714  {1}（第 {2} 行）已再次写入 {3}，即其中断尝试所写入的设备。请拔下设备。"},
    {CliText::BatchInterruptedUnit,
     u"Row {1} ({2}) was being written to {3} when the tool stopped: whether that unit received it is not "
     u"known. It is kept for that unit alone: attach it again and it gets the same identity; other units get "
     u"the next ones.",
     u"工具停止时第 {1} 行（{2}）正在写入 {3}：不知道该设备是否已收到。该身份只留给这台设备：重新接入它即可"
     u"再次写入同一身份；其他设备将获得后续身份。"},
    {CliText::BatchCarries,
     u"\u26A0  {1} already carries {2} (row {3}), written {4}: it gets no other identity. Detach it.",
     u"\u26A0  {1} 已带有 {2}（第 {3} 行），写入于 {4}：不会再写入其他身份。请拔下它。"},
    {CliText::BatchNoSerialRefused,
     u"\u26A0  {1} has no serial number, and this batch requires one (--require-serial): it is not written. "
     u"Detach it.",
     u"\u26A0  {1} 没有序列号，而本批次要求序列号（--require-serial）：不写入。请拔下它。"},
    {CliText::BatchSameUnit,
     u"\u26A0  {1} reports the same vendor, product and serial number as {2}: only one of them is written. "
     u"Detach it, and check the serial numbers of these units.",
     u"\u26A0  {1} 报告的厂商、产品和序列号与 {2} 相同：只写入其中一台。请拔下它，并检查这些设备的序列号。"},
    {CliText::SlotWriting, u"writing {1}", u"正在写入 {1}"},
    {CliText::SlotWritten, u"\u2714 written {1} (detach)", u"\u2714 已写入 {1}（请拔下）"},
    {CliText::SlotFailed, u"\u2716 failed {1} (detach)", u"\u2716 {1} 写入失败（请拔下）"},
    {CliText::SlotCarries, u"\u26A0 already carries {1} (detach)", u"\u26A0 已带有 {1}（请拔下）"},
    {CliText::SlotRefused, u"\u26A0 not written (detach)", u"\u26A0 不写入（请拔下）"},
    {CliText::ReportSetAside,
     u"  set aside: row {1} ({2}) for the unit at {3} since {4}; attach that unit again",
     u"  留待：第 {1} 行（{2}），留给 {3} 上的设备，自 {4} 起；请重新接入该设备"},
    {CliText::ReportWithoutSerial, u"attempts on units without a serial number: {1}",
     u"无序列号设备的尝试：{1}"},
    {CliText::SlotsNotAList,
     u"--slots takes the fixture's slots separated by commas, such as 1-1.1,1-1.2 (see 'pelimor-cli "
     u"devices').",
     u"--slots 需要以逗号分隔的夹具插槽，例如 1-1.1,1-1.2（见“pelimor-cli devices”）。"},
    {CliText::UnitOptionsOnlyForRun, u"{1} goes with a batch run, not with --report.",
     u"{1} 只能用于批次运行，不能与 --report 一起使用。"},
    {CliText::BatchLeftAlone, u"Left alone: {1} is not one of --slots ({2}), so it is not written.",
     u"不处理：{1} 不在 --slots（{2}）之列，不写入。"},
    {CliText::BatchLeftAloneNoSlot,
     u"Left alone: {1} does not tell its slot, so it is not one of --slots ({2}) and is not written.",
     u"不处理：{1} 未报告插槽，不在 --slots（{2}）之列，不写入。"},
    {CliText::SlotNotAPortPath,
     u"--slots: '{1}' is not a USB port path as Linux names it, such as 1-1.2 (numbers without leading "
     u"zeros; see 'pelimor-cli devices').",
     u"--slots：“{1}”不是 Linux 所用的 USB 端口路径，例如 1-1.2（数字不带前导零；见“pelimor-cli "
     u"devices”）。"},
    {CliText::BomAndNoBom, u"--bom and --no-bom ask for opposite things: give one of them.",
     u"--bom 与 --no-bom 相互矛盾：请只给出其中一个。"},
    {CliText::OnlyWithCsv, u"{1} goes with --report --csv.", u"{1} 只能与 --report --csv 一起使用。"},
    {CliText::KeptForUnit,
     u"Row {1} ({2}) is kept for the unit at {3}: its write there was cut off when the tool stopped, so no "
     u"other unit gets it. Attach that unit again to write it. If it is lost, have it checked before it "
     u"ships (it may carry {2}) and stop the batch once the rest are written (Ctrl+C): a journal cannot give "
     u"a kept identity to another unit.",
     u"第 {1} 行（{2}）留给 {3} 上的设备：工具停止时它的写入被中断，因此不会写入其他设备。请重新接入该设备以"
     u"写入。如果该设备已丢失，请在出厂前检查它（它可能带有 {2}），并在其余身份写完后停止批次（Ctrl+C）："
     u"日志无法把保留的身份交给其他设备。"},
    {CliText::KeptOnlyLeft,
     u"Row {1} ({2}) is kept for the unit at {3}, whose write was cut off, and nothing else is left to "
     u"write: attach that unit again. If it is lost, stop the batch (Ctrl+C) and have that unit checked "
     u"before it ships: it may carry {2}, and a journal cannot give {2} to another unit.",
     u"第 {1} 行（{2}）留给写入被中断的 {3} "
     u"上的设备，此外已无可写的身份：请重新接入该设备。如果该设备已丢失，"
     u"请停止批次（Ctrl+C），并在出厂前检查该设备：它可能带有 {2}，日志无法把 {2} 交给其他设备。"},
    {CliText::KeptForOthers,
     u"The unit at {1} gets nothing now: the identities left are kept for the units whose writes were cut "
     u"off ({2}). Detach it, and attach the unit an identity is kept for; if that unit is lost, stop the "
     u"batch (Ctrl+C) and have it checked before it ships.",
     u"{1} 上的设备目前不会得到身份：剩下的身份留给写入被中断的设备（{2}）。请拔下它，接入保留身份所对应的"
     u"设备；如果那台设备已丢失，请停止批次（Ctrl+C），并在出厂前检查它。"},
    {CliText::KeptItem, u"row {1} ({2}) for the unit at {3}", u"第 {1} 行（{2}）留给 {3} 上的设备"},
    {CliText::KeptSeparator, u"; ", u"；"},
    {CliText::NothingFreeHere,
     u"The unit at {1} waits: no identity is free now (the rest are being written to the other units "
     u"attached). It gets one should one of those writes fail; or detach it.",
     u"{1} 上的设备在等待：目前没有空闲的身份（其余的正在写入已接入的其他设备）。若其中有写入失败，它即获得"
     u"该身份；也可以拔下它。"},
    // The pool of several stations.
    {CliText::JournalAndPool, u"--journal and --pool name two records for one batch: give one of them.",
     u"--journal 和 --pool 为同一批次指定了两处记录：请只给出其中一个。"},
    {CliText::OnlyWithPool, u"{1} goes with --pool.", u"{1} 只能与 --pool 一起使用。"},
    {CliText::OnlyWithReport, u"{1} goes with --report.", u"{1} 只能与 --report 一起使用。"},
    {CliText::ReportOnlyPool,
     u"batch --pool CONNINFO --report reads the pool only: leave out the page, --identities, --station and "
     u"the "
     u"fields.",
     u"batch --pool 连接串 --report 只读取池：请省略页面、--identities、--station 和字段。"},
    {CliText::CsvAndJson, u"--csv and --json are two forms of one report: give one of them.",
     u"--csv 和 --json 是同一报告的两种格式：请只给出其中一个。"},
    {CliText::BadStationName, u"--station takes a name of 1 to 63 characters, without control characters.",
     u"--station 需要 1 到 63 个字符的名称，且不含控制字符。"},
    {CliText::BadBatchNumber, u"--batch takes the number of a batch of the pool, such as 3, not '{1}'.",
     u"--batch 需要池中批次的编号（如 3），而不是“{1}”。"},
    {CliText::PoolPassword,
     u"--pool carries a password, which is not taken from the command line: every user of this computer can "
     u"read a command line in the process list. Leave it out of the connection string and give it in libpq's "
     u"password file (~/.pgpass on Linux, %APPDATA%\\postgresql\\pgpass.conf on Windows, or the file "
     u"PGPASSFILE "
     u"names), in a service file (PGSERVICEFILE), or in PGPASSWORD.",
     u"--pool "
     u"中含有密码，密码不从命令行读取：本机的每个用户都能在进程列表中看到命令行。请将其从连接串中去掉，"
     u"改放在 libpq 的密码文件（Linux 上为 ~/.pgpass，Windows 上为 %APPDATA%\\postgresql\\pgpass.conf，或 "
     u"PGPASSFILE 指定的文件）、服务文件（PGSERVICEFILE）或 PGPASSWORD 中。"},
    {CliText::PoolUnreadable,
     u"--pool takes a libpq connection string (host=... dbname=...) or a postgresql:// URI; this one cannot "
     u"be "
     u"read.",
     u"--pool 需要 libpq 连接串（host=... dbname=...）或 postgresql:// URI；无法读取所给的值。"},
    {CliText::PoolNeedsAction, u"pool needs what to do: setup or release.",
     u"pool 需要指定操作：setup 或 release。"},
    {CliText::PoolUnknownAction, u"unknown pool action '{1}': setup or release.",
     u"未知的 pool 操作“{1}”：可用 setup 或 release。"},
    {CliText::PoolNeedsPool, u"pool {1} needs the pool: --pool CONNINFO.",
     u"pool {1} 需要池：--pool 连接串。"},
    {CliText::ReleaseNeeds,
     u"pool release needs the claim's number (--claim N, as the report shows it) and why (--reason TEXT).",
     u"pool release 需要声明编号（--claim 编号，见报告）和原因（--reason 文字）。"},
    {CliText::BadClaimNumber, u"--claim takes a claim's number, such as 42, not '{1}'.",
     u"--claim 需要声明编号（如 42），而不是“{1}”。"},
    {CliText::OnlyWithRelease, u"{1} goes with pool release.", u"{1} 只能与 pool release 一起使用。"},
    {CliText::BadReleaseText, u"{1} takes a text of 1 to 500 characters, without control characters.",
     u"{1} 需要 1 到 500 个字符的文字，且不含控制字符。"},
    {CliText::PoolSignInNoFile,
     u"cannot sign in to the pool ({1}): it asks for a password, and the password file {2} does not exist. "
     u"Put the password there (a line host:port:database:user:password, the file readable by its user "
     u"alone), or name the file that has it with PGPASSFILE.",
     u"无法登录池（{1}）：池要求密码，而密码文件 {2} 不存在。请把密码写入该文件（一行 "
     u"主机:端口:数据库:用户:密码，该文件仅其用户可读），或用 PGPASSFILE 指定存有密码的文件。"},
    {CliText::PoolSignInNoEntry,
     u"cannot sign in to the pool ({1}): it asks for a password, and the password file {2} has none for it. "
     u"Add a line host:port:database:user:password for it (the file readable by its user alone).",
     u"无法登录池（{1}）：池要求密码，而密码文件 {2} 中没有它的密码。请为它添加一行 "
     u"主机:端口:数据库:用户:密码（该文件仅其用户可读）。"},
    {CliText::PoolPasswordRefused,
     u"cannot sign in to the pool ({1}): it refused the password from the password file {2} ({3}). Correct "
     u"the password there.",
     u"无法登录池（{1}）：池拒绝了密码文件 {2} 中的密码（{3}）。请在该文件中改正密码。"},
    {CliText::PoolPasswordRefusedElsewhere,
     u"cannot sign in to the pool ({1}): it refused the password from PGPASSWORD or the service file ({2}). "
     u"Correct the password there.",
     u"无法登录池（{1}）：池拒绝了来自 PGPASSWORD 或服务文件的密码（{2}）。请在那里改正密码。"},
    {CliText::PoolSignInRefused,
     u"cannot sign in to the pool ({1}): {2}. Its administrator decides which users may sign in from where.",
     u"无法登录池（{1}）：{2}。哪些用户可以从哪里登录由池的管理员决定。"},
    {CliText::PoolPlaceDatabase, u"{1}", u"数据库 {1}"},
    {CliText::PoolPlaceDefault, u"the default database", u"默认数据库"},
    {CliText::PoolPlaceOnHost, u"{1} on {2}", u"{2} 上的{1}"},
    {CliText::PoolPlaceAsUser, u"{1} as {2}", u"{1}，用户 {2}"},
    {CliText::PoolPlaceService, u"the service {1}", u"服务 {1}"},
    {CliText::PoolUnreachable, u"cannot reach the pool ({1}): {2}.", u"无法连接池（{1}）：{2}。"},
    {CliText::PoolRefused, u"the pool ({1}) refused: {2}.", u"池（{1}）拒绝了请求：{2}。"},
    {CliText::PoolCannotCreate,
     u"the pool ({1}) has no schema pelimor_pool yet, and this role cannot make it ({2}): run "
     u"'pelimor-cli pool setup --pool ...' once as the role that owns the pool, and grant the stations' role "
     u"its rights (see docs/production-line.md).",
     u"池（{1}）中还没有 pelimor_pool 模式，且当前角色无法创建（{2}）：请以拥有该池的角色运行一次"
     u"“pelimor-cli pool setup --pool ...”，并授予工位角色相应权限（见 docs/production-line.md）。"},
    {CliText::PoolNewerVersion,
     u"the pool ({1}) was made by a later pelimor-cli (its schema pelimor_pool is version {2}; this one "
     u"works "
     u"with version {3}): use that later version on this station.",
     u"池（{1}）由更新版本的 pelimor-cli 创建（其 pelimor_pool 模式为版本 {2}；本程序使用版本 "
     u"{3}）：请在本工位使用该更新版本。"},
    {CliText::PoolOlderVersion,
     u"the pool ({1}) was made by an earlier pelimor-cli (its schema pelimor_pool is version {2}; this one "
     u"works "
     u"with version {3}): finish its batches with that version, or give this version a pool of its own "
     u"(another "
     u"database).",
     u"池（{1}）由较早版本的 pelimor-cli 创建（其 pelimor_pool 模式为版本 {2}；本程序使用版本 "
     u"{3}）：请用该版本完成其批次，或为本版本另建一个池（另一个数据库）。"},
    {CliText::PoolNotOurs,
     u"the pool ({1}) has a schema named pelimor_pool that is not a pool of pelimor-cli: use another "
     u"database, "
     u"or rename that schema.",
     u"池（{1}）中名为 pelimor_pool 的模式不是 pelimor-cli 的池：请使用另一个数据库，或将该模式改名。"},
    {CliText::PoolOtherPage,
     u"the identity list is registered in the pool as batch {1}, of the page {2}: name "
     u"that page.",
     u"该设备身份列表已在池中登记为批次 {1}，属于页面 {2}：请指定该页面。"},
    {CliText::PoolOtherSettings,
     u"the identity list is registered in the pool as batch {1}, with other values for the whole batch (URL, "
     u"port, topics, choices): give the same ones as its other stations.",
     u"该设备身份列表已在池中登记为批次 "
     u"{1}，但整批共用的值（URL、端口、主题、选项）不同：请给出与其他工位相同的值。"},
    {CliText::PoolOverlap,
     u"the identity list '{1}' shares identities with batches of the pool, so it is not registered: it is an "
     u"export registered before in another form, or a batch's list changed since. Each batch's stations use "
     u"its "
     u"own list, unchanged.",
     u"设备身份列表“{1}"
     u"”与池中已有批次有相同的设备身份，因此未登记：它是以其他形式登记过的导出文件，或是某批次的"
     u"列表被改动过。每个批次的工位都应使用该批次原本的列表，不作改动。"},
    {CliText::PoolOverlapRow, u"row {1}: {2} is row {4} of batch {3}.",
     u"第 {1} 行：{2} 是批次 {3} 的第 {4} 行。"},
    {CliText::PoolStationRunning,
     u"the station {1} runs on batch {2} already (on {3}, process {4}, since {5}): one process per station "
     u"name. "
     u"Give this one a name of its own with --station NAME.",
     u"工位 {1} 已在批次 {2} 上运行（{3} 上的进程 {4}，自 {5} 起）：每个工位名只能有一个进程。请用 --station "
     u"名称 为本进程另取一个名称。"},
    {CliText::PoolStoreNotOurs,
     u"another process of the station {1} took its place on the pool while this one could not reach the "
     u"pool: "
     u"this one stops.",
     u"本进程无法连接池期间，工位 {1} 的另一个进程接替了它：本进程停止。"},
    {CliText::PoolCannotWrite, u"the pool refused a record ({1}): the batch stops.",
     u"池拒绝了一条记录（{1}）：批次停止。"},
    {CliText::PoolOutcomeLost,
     u"cannot record in the pool how the write of row {1} ({2}) to {3} ended ({4}): the batch stops. Its "
     u"claim "
     u"({5}) stays set aside: attach that unit again at any station of the batch, or check it and release "
     u"the "
     u"claim.",
     u"无法在池中记录第 {1} 行（{2}）写入 {3} 的结果（{4}）：批次停止。其声明（{5}）保留："
     u"请在该批次的任一工位重新接入该设备，或检查后释放该声明。"},
    {CliText::PoolBatchStart,
     u"Batch {1}: {2} identities, {3} written before, {4} to go. Pool: {5}, batch {6}, station {7}",
     u"批次 {1}：共 {2} 个设备身份，之前已写入 {3} 个，还剩 {4} 个。池：{5}，批次 {6}，工位 {7}"},
    {CliText::PoolRegistered, u"The identity list is registered in the pool as batch {1} ({2} identities).",
     u"设备身份列表已在池中登记为批次 {1}（{2} 个设备身份）。"},
    {CliText::PoolSchemaMade, u"The pool's schema pelimor_pool (version {1}) was made.",
     u"已创建池的 pelimor_pool 模式（版本 {1}）。"},
    {CliText::PoolInterrupted,
     u"Row {1} ({2}) was being written to the unit at {3} when this station stopped: whether it received it "
     u"is not known. It is set aside for that unit: attach it again, here or at any station of the batch, "
     u"and it gets {2} again. If it is not at hand, check it, then release the claim: pelimor-cli pool "
     u"release --claim {4}.",
     u"本工位停止时第 {1} 行（{2}）正在写入 {3} 上的设备：不知道该设备是否已收到。该身份为这台设备保留："
     u"在本工位或该批次的任一工位重新接入它，它会再次得到 {2}。如果它已不在手边，请检查后释放该声明："
     u"pelimor-cli pool release --claim {4}。"},
    {CliText::PoolInterruptedNoSerial,
     u"Row {1} ({2}) was being written to the unit at {3}, which has no serial, when this station stopped: "
     u"whether it received it is not known, and that unit cannot be known again. Check it, then release the "
     u"claim: pelimor-cli pool release --claim {4} (with --carried if it carries {2}).",
     u"本工位停止时第 {1} 行（{2}）正在写入 {3} "
     u"上的设备（没有序列号）：不知道它是否已收到，也无法再识别这台设备。"
     u"请检查后释放该声明：pelimor-cli pool release --claim {4}（若设备带有 {2}，加上 --carried）。"},
    {CliText::UnitUnderWay,
     u"A unit with the serial {2} is being given {3} (row {4}) at another station now: the unit at {1} gets "
     u"nothing. Detach it, and check its serial.",
     u"另一个工位正在为序列号为 {2} 的设备写入 {3}（第 {4} 行）：{1} "
     u"上的设备不会得到身份。请拔下并核对其序列号。"},
    {CliText::NothingFree,
     u"The unit at {1} waits: no identity is free now (the rest are under way at other stations, or set "
     u"aside "
     u"for their units). It gets one as soon as one is free again; or detach it.",
     u"{1} "
     u"上的设备在等待：目前没有空闲的身份（其余的正在其他工位写入，或为其设备保留）。一旦有身份空出即写入；"
     u"也可以拔下它。"},
    {CliText::PoolUnreachableNow,
     u"The pool cannot be reached ({1}): no unit is written until it can; this station tries again.",
     u"无法连接池（{1}）：恢复连接之前不写入任何设备；本工位会继续重试。"},
    {CliText::PoolReachableAgain, u"The pool can be reached again.", u"已重新连接到池。"},
    {CliText::OutcomePending,
     u"The write of {1} (row {2}) to {3} ended, but the pool cannot record it yet: keep that unit attached "
     u"until it is recorded.",
     u"{1}（第 {2} 行）写入 {3} 已结束，但池暂时无法记录结果：在记录完成之前请保持该设备接入。"},
    {CliText::BatchFailedSetAside,
     u"{3} {1} (row {2}) stays set aside for this unit, which may carry it from before: attach it again.",
     u"{3} {1}（第 {2} 行）仍为这台设备保留，它可能已带有该身份：请重新接入。"},
    {CliText::LineReportHeading,
     u"Batch {1} of the page {2}: {3} identities; written {4}, under way {5}, set aside {6}, free {7}. "
     u"Registered {8} by {9}.",
     u"批次 {1}（页面 {2}）：共 {3} 个设备身份；已写入 {4}，进行中 {5}，保留 {6}，空闲 {7}。由 {9} 登记于 "
     u"{8}。"},
    {CliText::LineReportColumns, u"station|running|written|failed|interrupted|under way|units/hour",
     u"工位|运行中|已写入|失败|中断|进行中|台/小时"},
    {CliText::LineReportSetAside, u"  set aside: claim {1}, row {2} ({3}), {4}, at the station {5} since {6}",
     u"  保留：声明 {1}，第 {2} 行（{3}），{4}，工位 {5}，自 {6} 起"},
    {CliText::LineReportReleaseOnly, u"(only a person's release settles it)", u"（只能由人工释放解决）"},
    {CliText::PoolReportNoBatch, u"The pool ({1}) holds no batch yet.", u"池（{1}）中还没有批次。"},
    {CliText::PoolReportNoSuchBatch, u"the pool ({1}) has no batch {2}.", u"池（{1}）中没有批次 {2}。"},
    {CliText::LineReportYes, u"yes", u"是"},
    {CliText::LineReportNo, u"no", u"否"},
    {CliText::LineReportSlots, u"  Slots of {1}:", u"  {1} 的插槽："},
    {CliText::LineReportSlot,
     u"    {1}: {2} {3}, {4} {5}; written {6}, at the first attempt {7} of {8} units",
     u"    {1}：{2} {3}，{4} {5}；已写入 {6}，首次即成功 {7}/{8} 台"},
    {CliText::LineReportUnknownSlot, u"(slot not known)", u"（插槽未知）"},
    {CliText::LineReportWriting, u"writing", u"正在写入"},
    {CliText::LineReportWritten, u"written", u"已写入"},
    {CliText::LineReportFailed, u"failed", u"失败"},
    {CliText::LineReportInterrupted, u"interrupted", u"中断"},
    {CliText::LineReportReleased, u"released", u"已释放"},
    {CliText::LineReportNoJournalBatch, u"The journals ({1}) hold no attempt yet.",
     u"日志（{1}）中还没有任何尝试。"},
    {CliText::LineReportUnitFound, u"The unit with the serial {1}: {2} attempts.",
     u"序列号为 {1} 的设备：{2} 次尝试。"},
    {CliText::LineReportIdentityFound, u"The identity {1}: {2} attempts.", u"设备身份 {1}：{2} 次尝试。"},
    {CliText::LineReportUnitNotFound, u"No unit with the serial {1} was attempted in these records.",
     u"这些记录中没有序列号为 {1} 的设备的尝试。"},
    {CliText::LineReportIdentityNotFound, u"The identity {1} was not attempted in these records.",
     u"这些记录中没有设备身份 {1} 的尝试。"},
    {CliText::LineReportFoundAttempt, u"  {1}  batch {2}, row {3} ({4}), {5}, station {6}: {7} {8}",
     u"  {1}  批次 {2}，第 {3} 行（{4}），{5}，工位 {6}：{7} {8}"},
    {CliText::ReportNeedsStore, u"the report needs --journal FILE (one per station) or --pool CONNINFO.",
     u"报告需要 --journal FILE（每个工位一个）或 --pool CONNINFO。"},
    {CliText::ReportOneSearch, u"--unit and --identity cannot be given together.",
     u"--unit 和 --identity 不能同时使用。"},
    {CliText::ServeNeedsStore, u"serve needs --journal FILE (one per station) or --pool CONNINFO.",
     u"serve 需要 --journal FILE（每个工位一个）或 --pool CONNINFO。"},
    {CliText::ServeBadListen,
     u"--listen '{1}' is not [ADDR:]PORT (a port from 0 to 65535; an IPv6 address in brackets).",
     u"--listen '{1}' 不是 [ADDR:]PORT（端口为 0 到 65535；IPv6 地址须加方括号）。"},
    {CliText::ServeTokenUnfit,
     u"the token in '{1}' must be one line of 16 or more printable characters, without spaces, quotes, "
     u"commas, "
     u"semicolons or backslashes.",
     u"'{1}' 中的令牌必须是一行至少 16 个可打印字符，不含空格、引号、逗号、分号或反斜杠。"},
    {CliText::ServeCannotListen, u"cannot listen on {1} ({2}).", u"无法在 {1} 上监听（{2}）。"},
    {CliText::ServeListening, u"Serving the line's page at {1} until Ctrl+C.",
     u"产线页面位于 {1}，按 Ctrl+C 结束。"},
    {CliText::ServeOpenToAll,
     u"Anyone who reaches {1} may read the line's records: give --token-file FILE to ask for a token.",
     u"任何能访问 {1} 的人都可以读取产线记录：请用 --token-file FILE 要求令牌。"},
    {CliText::ServeUnavailable,
     u"this program is built without the page's server: serve the page with pelimor-cli on Linux, over the "
     u"pool or the station's journal.",
     u"此程序未包含页面服务器：请在 Linux 上用 pelimor-cli 提供页面（基于池或工位日志）。"},
    {CliText::PoolSetUpMade, u"The pool's schema pelimor_pool (version {1}) was made in {2}.",
     u"已在 {2} 中创建池的 pelimor_pool 模式（版本 {1}）。"},
    {CliText::PoolSetUpThere, u"The pool ({2}) has its schema pelimor_pool (version {1}) already.",
     u"池（{2}）中已有 pelimor_pool 模式（版本 {1}）。"},
    {CliText::Released, u"Claim {1} released: row {2} ({3}) of batch {4} is free again.",
     u"声明 {1} 已释放：批次 {4} 的第 {2} 行（{3}）重新空闲。"},
    {CliText::ReleasedCarried,
     u"Claim {1} released: row {2} ({3}) of batch {4} is recorded as written, on the unit the claim names.",
     u"声明 {1} 已释放：批次 {4} 的第 {2} 行（{3}）记为已写入该声明所指的设备。"},
    {CliText::ReleaseNoClaim, u"the pool has no claim {1}.", u"池中没有声明 {1}。"},
    {CliText::ReleaseNotSetAside,
     u"claim {1} holds nothing to release: it was settled, or its unit got its identity again since.",
     u"声明 {1} 没有可释放的内容：它已有结果，或其设备已再次得到该身份。"},
    {CliText::ReleaseUnderWay,
     u"claim {1} is under way at the station {2}, which runs: only a claim of a station that stopped is "
     u"released.",
     u"声明 {1} 正在运行中的工位 {2} 上进行：只能释放已停止工位的声明。"},
    {CliText::ReleaseUnitCarries,
     u"the unit of claim {1} carries another identity of the pool already, so it cannot carry {2} too: "
     u"release "
     u"it without --carried.",
     u"声明 {1} 的设备已带有池中的另一个身份，不可能同时带有 {2}：请不加 --carried 释放。"},
    {CliText::PoolStopped, u"Stopped before the pool answered.", u"在池应答之前已停止。"},
}};

// English says "1 identity": the message where its count (argument `counted`, from 1) is 1.
struct Singular {
    // The message this entry replaces. Each message appears at most once in the table, and has to:
    // the search takes the first entry that fits, so a second one with another counted argument
    // could win or lose by its place alone.
    CliText text;
    // Numbered like the placeholders, so 2 means the argument shown as {2} and found at index 1.
    // It must be at least 1, as the lookup subtracts 1 from it. It has to be the count that
    // governs the noun: BatchStopped names its total, so the arguments 1 and 5 keep "1 of 5
    // identities", while 0 and 1 give "0 of 1 identity".
    std::size_t counted;
    // A complete pattern, not just the changed word, and its placeholder numbers mean the same
    // arguments as in the general row. It may leave the count out: LineReportUnitFound spells out
    // "1 attempt" and has no {2}, and the argument that is then not named is simply not used.
    std::u16string_view english;
};

// The array's count has to match the entries listed. With a larger count the compiler would fill
// the rest with zeroed entries, whose counted value of 0 breaks the rule that it starts at 1. One
// entry looks at one count only, which is why ReportHeading follows its number of identities here
// and writes "run(s)" for its other number.
constexpr std::array<Singular, 9> singulars{{
    {CliText::BatchStart, 2, u"Batch {1}: {2} identity, {3} written before, {4} to go. Journal: {5}"},
    {CliText::BatchStopped, 2, u"Stopped: {1} of {2} identity written. Run the same command again to go on."},
    {CliText::BatchComplete, 1, u"\u2714  Batch complete: its {1} identity written."},
    {CliText::PoolBatchStart, 2,
     u"Batch {1}: {2} identity, {3} written before, {4} to go. Pool: {5}, batch {6}, station {7}"},
    {CliText::PoolRegistered, 2, u"The identity list is registered in the pool as batch {1} ({2} identity)."},
    {CliText::ReportHeading, 3, u"Journal {1}: a batch of the page {2}, {3} identity, {4} run(s)."},
    {CliText::LineReportUnitFound, 2, u"The unit with the serial {1}: 1 attempt."},
    {CliText::LineReportIdentityFound, 2, u"The identity {1}: 1 attempt."},
    {CliText::LineReportHeading, 3,
     u"Batch {1} of the page {2}: {3} identity; written {4}, under way {5}, set aside {6}, free {7}. "
     u"Registered {8} by {9}."},
}};

// Chooses the wording before anything is filled in, since the choice between singular and plural
// depends on the arguments themselves. The view it returns points into string literals, which live
// as long as the program, so the caller may keep it without a copy. The arguments are only read
// here; cliText puts them into the text afterwards.
std::u16string_view patternOf(CliText text, UiLanguage language,
                              std::span<const std::u16string_view> arguments) {
    // The enum value is the index, with no search. std::array's operator[] does not check its
    // range, so the value must be a real enumerator that has a row; a number cast to CliText from
    // elsewhere would read past the table.
    const Row& row = rows[static_cast<std::size_t>(text)];
    // This has to come before the search below. The singulars hold English text alone, so a
    // Chinese reader would otherwise get an English sentence whenever a count happened to be 1.
    if (language == UiLanguage::Chinese) {
        return row.chinese;
    }
    // A plain walk over a handful of entries. Most messages have no entry here, run through the
    // loop without a match and end at the general English wording.
    for (const Singular& singular : singulars) {
        // The size test stands before the index, and && stops at the first false part, so a call
        // with too few arguments falls back to the plural instead of reading past the span. The
        // count is compared as text and as a whole: "1" matches, while "0", "11" and "01" do not.
        // For PoolRegistered with the arguments "7" and "1", counted is 2, index 1 holds "1", and
        // the singular is chosen.
        if (singular.text == text && singular.counted <= arguments.size() &&
            arguments[singular.counted - 1] == u"1") {
            return singular.english;
        }
    }
    // Reached by messages without a singular, and by counts other than 1. Zero belongs here too,
    // since English says "0 identities".
    return row.english;
}

// Runs in the compiler, for the static_assert below, and costs nothing when the program runs. It
// can be constexpr because the rows hold only enum values and views of literals.
constexpr bool rowsFollowEnumOrder() {
    // The walk is over the rows, not over the enum. It finds a swapped, doubled or left-out row,
    // but an enumerator added after the last one has no row for the walk to visit, so its row and
    // the larger array count must be added by hand in the same change.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row left out in the middle shifts the later ones: with the row of value 5 missing,
        // rows[5] carries 6 and the check ends there. Listing fewer rows than the array's count is
        // caught as well, because the zeroed rows at the end carry the value 0 at an index that is
        // not 0.
        if (static_cast<std::size_t>(rows[i].text) != i) {
            return false;
        }
    }
    return true;
}
// Makes a table out of order a build error. Nothing at run time would notice it: the lookup would
// return the neighbouring message, and its placeholders would be filled with arguments meant for
// another sentence.
static_assert(rowsFollowEnumOrder());

} // namespace

// The form for callers that write their arguments in braces, as accessText does. It adds no
// behaviour of its own, so both forms treat counts, missing arguments and placeholders alike.
std::u16string cliText(CliText text, UiLanguage language,
                       std::initializer_list<std::u16string_view> arguments) {
    // Passing a span picks the other overload, so this does not call itself. The span copies
    // nothing: it looks at the array behind the braces, which lives until the caller's full
    // expression ends. That is long enough, because the text is built and returned as a string of
    // its own before then.
    return cliText(text, language, std::span<const std::u16string_view>(arguments.begin(), arguments.size()));
}

// Builds the text in one pass from left to right: ordinary characters are copied, and a brace, one
// digit from 1 to 9 and a closing brace are replaced by that argument. An argument may be used
// several times, as PlainSecret does with {1}, or not at all. The result owns its characters, so
// the arguments need to live only for the call.
std::u16string cliText(CliText text, UiLanguage language, std::span<const std::u16string_view> arguments) {
    // The arguments go in here as well, because one of them may be the count that decides between
    // singular and plural.
    const std::u16string_view pattern = patternOf(text, language, arguments);
    std::u16string out;
    // An index is used instead of a range loop because the test looks two characters ahead and a
    // placeholder moves the position on by more than one.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // The bound is tested before the characters after the brace are read, so a lone brace at
        // the end of a pattern stays within range. For the pattern "{1}" the size is 3 and i is 0,
        // so 0 + 2 < 3 holds and the last brace can still be read. Comparing single UTF-16 units
        // is enough: braces and digits take one unit each, and neither half of a surrogate pair
        // can equal them.
        const bool placeholder = pattern[i] == u'{' && i + 2 < pattern.size() && pattern[i + 2] == u'}' &&
                                 pattern[i + 1] >= u'1' && pattern[i + 1] <= u'9';
        // Whatever does not have the exact three-character form is ordinary text. There is no
        // escape for braces and no error for an odd one: "{0}", "{12}" and "{x}" would come out
        // just as they are written.
        if (!placeholder) {
            out += pattern[i];
            continue;
        }
        // Turns the digit into an index counted from 0: '1' gives 0 and '9' gives 8. The test
        // above admits only these digits, so the subtraction cannot go below 0. One digit also
        // sets the limit of nine arguments for a message, and LineReportHeading already uses all
        // nine.
        const auto index = static_cast<std::size_t>(pattern[i + 1] - u'1');
        // A placeholder without an argument leaves nothing behind and raises no error:
        // UnknownOption called with no arguments reads "unknown option ''." A caller that passes
        // too few arguments shows up only as a gap in the sentence, so compare the call with the
        // highest number in both wordings.
        if (index < arguments.size()) {
            // The argument goes straight to the output and is not searched for placeholders. A
            // file name or option that itself contains "{1}" therefore appears as typed and cannot
            // pull in another argument or start a loop.
            out += arguments[index];
        }
        // Skips the digit and the closing brace, and the loop's own step then passes the opening
        // one. In "unknown option '{1}'." the brace is at 16, so i becomes 18 here and 19 at the
        // next round, which is the closing quotation mark. It stands outside the test above so
        // that a placeholder with no argument is skipped too, and its digit and brace are not
        // printed.
        i += 2;
    }
    return out;
}

// Chooses the message from the remedy alone, then hands all four messages the same arguments in
// the same order: {1} the node, {2} its mode, {3} the group, {4} the user. A wording takes what it
// needs from them. Joining the group uses all four, while the message for something that is not a
// device uses the first two. This works because cliText ignores arguments that a pattern does not
// name.
std::u16string accessText(const AccessProblem& problem, UiLanguage language) {
    // The starting value is also the answer for JoinGroup, whose case only breaks. A remedy the
    // switch does not list would therefore get this message too.
    CliText text = CliText::AccessJoinGroup;
    // There is no default case, so a compiler that warns about enum values missing from a switch
    // can point here when a remedy is added. A new remedy needs its case, a row in the table, and
    // a wording that keeps to the four argument positions used below.
    switch (problem.remedy) {
    case AccessProblem::Remedy::JoinGroup:
        break;
    // Linux gives a session its groups at login, so someone added to the group later still lacks
    // the right in a session that was already open. Telling them to join again would not help, and
    // this wording leaves out the usermod command and the user's name.
    case AccessProblem::Remedy::LogInAgain:
        text = CliText::AccessLogInAgain;
        break;
    // Joining the group cannot help on its own here, because the group has no write access to the
    // node either. The order in the message matters for that reason: first the udev rule, then
    // joining the group.
    case AccessProblem::Remedy::AskForRule:
        text = CliText::AccessAskForRule;
        break;
    // Permissions are not the trouble in this case, so the wording names neither group nor user.
    // It asks for the file or link to be removed, since the path has to be a device node before
    // anything is written to it.
    case AccessProblem::Remedy::NotADevice:
        text = CliText::AccessNotADevice;
        break;
    }
    // The patterns are UTF-16, so the problem's UTF-8 text is converted before it can be inserted.
    // A conversion may give no value, and each of the four is kept as an optional so that one bad
    // text does not cost the reader the rest of the message.
    const std::optional<std::u16string> node = fromUtf8(problem.node);
    const std::optional<std::u16string> mode = fromUtf8(problem.mode);
    // In the JoinGroup wording the group appears four times, once of them inside the command the
    // reader is to run. If it could not be converted, the question mark shows up in that command
    // as well.
    const std::optional<std::u16string> group = fromUtf8(problem.group);
    const std::optional<std::u16string> user = fromUtf8(problem.user);
    // The order here is the numbering the patterns rely on, so swapping two values would garble
    // the messages without any error. value_or returns temporary strings and the list holds only
    // views of them. They live until this full expression ends, after cliText has copied them;
    // storing the views in a variable first would leave them pointing at destroyed strings. With a
    // node that has no value, the sentence begins "cannot write to the printer ?" and keeps its
    // other details.
    return cliText(text, language,
                   {node.value_or(u"?"), mode.value_or(u"?"), group.value_or(u"?"), user.value_or(u"?")});
}
