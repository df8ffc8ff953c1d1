/*
 * Puts a journal refusal into words in the user's language. The switch picks the message, and each
 * message gets the journal's name and, in some cases, a line number or the reason text.
 */
#include "cli/journal_texts.h"

#include "cli/cli_messages.h"
#include "cli/message_values.h"
#include "config/text.h"

std::u16string journalRefusalText(JournalRefusal refusal, const std::u16string& journal,
                                  const std::string& reason, std::size_t line, UiLanguage language) {
    // The arguments are views, so the strings that number() and utf16() make must outlive the
    // call; as temporaries of the return expression they do.
    const auto text = [&](CliText message, std::initializer_list<std::u16string_view> arguments) {
        return cliText(message, language, arguments);
    };
    switch (refusal) {
    case JournalRefusal::NotARegularFile:
        return text(CliText::JournalNotAFile, {journal});
    case JournalRefusal::SymbolicLink:
        return text(CliText::JournalIsLink, {journal});
    case JournalRefusal::NotAJournal:
        return text(CliText::JournalNotAJournal, {journal});
    case JournalRefusal::Damaged:
        return text(CliText::JournalDamaged, {journal, number(line)});
    case JournalRefusal::Foreign:
        return text(CliText::JournalForeign, {journal, number(line)});
    case JournalRefusal::NewerFormat:
        return text(CliText::JournalNewerFormat, {journal});
    case JournalRefusal::OtherList:
        return text(CliText::JournalOtherList, {journal});
    case JournalRefusal::OtherSettings:
        return text(CliText::JournalOtherSettings, {journal});
    case JournalRefusal::CannotWrite:
        return text(CliText::JournalCannotWrite, {journal, utf16(reason)});
    // These have no message of their own: they leave the switch for the general text below, which
    // carries the reason.
    case JournalRefusal::Held:
    case JournalRefusal::OtherPage:
    case JournalRefusal::CannotOpen:
        break;
    }
    return text(CliText::JournalCannotOpen, {journal, utf16(reason)});
}
