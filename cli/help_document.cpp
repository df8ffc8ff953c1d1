#include "cli/help_document.h"

#include <algorithm>
#include <utility>

namespace {

bool isSpace(char16_t unit) {
    return unit == u' ' || unit == u'\n' || unit == u'\t' || unit == u'\r';
}

} // namespace

// A group in brackets is one word, so that a synopsis is never broken inside an option and its value.
std::vector<std::u16string> helpWords(std::u16string_view text) {
    std::vector<std::u16string> found;
    std::u16string word;
    int depth = 0;
    for (const char16_t unit : text) {
        if (isSpace(unit) && depth == 0) {
            if (!word.empty()) {
                found.push_back(std::move(word));
                word.clear();
            }
            continue;
        }
        depth += unit == u'[' ? 1 : unit == u']' && depth > 0 ? -1 : 0;
        word += isSpace(unit) ? u' ' : unit;
    }
    if (!word.empty()) {
        found.push_back(std::move(word));
    }
    return found;
}

std::u16string_view commandPart(std::u16string_view line) {
    const auto isCommandUnit = [](char16_t unit) {
        return (unit >= u'a' && unit <= u'z') || (unit >= u'0' && unit <= u'9') || unit == u'-';
    };
    std::size_t end = 0;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t space = std::min(line.find(u' ', at), line.size());
        const std::u16string_view word = line.substr(at, space - at);
        if (word.empty() || word.front() == u'-' || !std::all_of(word.begin(), word.end(), isCommandUnit)) {
            break;
        }
        end = space;
        at = space + 1;
    }
    return line.substr(0, end);
}

namespace {

// The text broken into lines of at most `width` columns (a longer word stands alone on its line): the first
// line follows `first` (already `start` columns wide), the others start with `indent` spaces.
std::u16string wrapped(std::u16string first, std::size_t start, std::u16string_view text, std::size_t indent,
                       std::size_t width) {
    std::u16string out = std::move(first);
    std::size_t column = start;
    bool lineEmpty = true;
    for (const std::u16string& word : helpWords(text)) {
        if (!lineEmpty && column + 1 + word.size() > width) {
            out += u"\n" + std::u16string(indent, u' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += u' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out + u"\n";
}

// Each command line broken into lines of at most `width` columns, between its words: the rest of a long one
// starts under its first argument ("pelimor-cli batch PAGE ..." goes on under PAGE), or a little further in
// than the command line when that would leave too narrow a column.
std::u16string renderSynopsis(std::u16string_view lines, std::size_t indent, std::size_t width) {
    constexpr std::size_t narrowest = 32;
    std::u16string out;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = std::min(lines.find(u'\n', start), lines.size());
        const std::u16string_view line = lines.substr(start, end - start);
        std::size_t under = indent + commandPart(line).size() + 1;
        if (under + narrowest > width) {
            under = indent + 4;
        }
        out += wrapped(std::u16string(indent, u' '), indent, line, under, width);
        start = end + 1;
    }
    return out;
}

// Terms up to this long share one column; a longer one has its text on the next line.
constexpr std::size_t longestAlignedTerm = 24;

std::u16string renderEntries(const std::vector<HelpEntry>& list, bool stacked, std::size_t indent,
                             std::size_t width) {
    std::size_t termWidths[2] = {0, 0};
    for (const HelpEntry& entry : list) {
        std::size_t& widest = termWidths[entry.level > 0 ? 1 : 0];
        if (entry.term.size() <= longestAlignedTerm && !stacked) {
            widest = std::max(widest, entry.term.size());
        }
    }
    std::u16string out;
    for (const HelpEntry& entry : list) {
        const std::size_t termIndent = indent + (entry.level > 0 ? 2 : 0);
        const std::size_t column = termIndent + termWidths[entry.level > 0 ? 1 : 0] + 2;
        if (stacked) {
            // A term of its own, such as a command line, broken where it is too long; its text below it.
            out += renderSynopsis(entry.term, termIndent, width);
            if (!entry.text.empty()) {
                out += wrapped(std::u16string(column, u' '), column, entry.text, column, width);
            }
            continue;
        }
        std::u16string line = std::u16string(termIndent, u' ') + entry.term;
        if (entry.text.empty()) {
            out += line + u"\n";
            continue;
        }
        if (line.size() + 2 > column) {
            out += line + u"\n";
            line.clear();
        }
        line.resize(column, u' ');
        out += wrapped(std::move(line), column, entry.text, column, width);
    }
    return out;
}

std::u16string renderExample(std::u16string_view lines, std::size_t indent) {
    std::u16string out;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = std::min(lines.find(u'\n', start), lines.size());
        const std::u16string_view line = lines.substr(start, end - start);
        out += (line.empty() ? u"" : std::u16string(indent, u' ')) + std::u16string(line) + u"\n";
        start = end + 1;
    }
    return out;
}

std::u16string renderBlock(const HelpBlock& block, bool headed, std::size_t width) {
    switch (block.kind) {
    case HelpBlock::Kind::Paragraph: {
        const std::size_t indent = headed ? 2 : 0;
        return wrapped(std::u16string(indent, u' '), indent, block.text, indent, width);
    }
    case HelpBlock::Kind::Entries:
        return renderEntries(block.entries, block.stacked, 2, width);
    case HelpBlock::Kind::Example:
        return renderExample(block.text, 2);
    case HelpBlock::Kind::Synopsis:
        return renderSynopsis(block.text, 2, width);
    }
    return {};
}

// Leading and trailing line ends left out: an example may be written as a raw string starting on its own
// line.
std::u16string_view withoutOuterLineEnds(std::u16string_view text) {
    while (!text.empty() && text.front() == u'\n') {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == u'\n' || text.back() == u' ')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

HelpBlock paragraph(std::u16string_view text) {
    return {HelpBlock::Kind::Paragraph, reflowed(text), {}};
}

HelpBlock example(std::u16string_view lines) {
    return {HelpBlock::Kind::Example, std::u16string(withoutOuterLineEnds(lines)), {}};
}

HelpBlock synopsis(std::u16string_view lines) {
    return {HelpBlock::Kind::Synopsis, std::u16string(withoutOuterLineEnds(lines)), {}};
}

HelpBlock entries(std::vector<HelpEntry> list) {
    for (HelpEntry& entry : list) {
        entry.text = reflowed(entry.text);
    }
    return {HelpBlock::Kind::Entries, {}, std::move(list)};
}

HelpBlock stackedEntries(std::vector<HelpEntry> list) {
    HelpBlock block = entries(std::move(list));
    block.stacked = true;
    return block;
}

std::u16string optionTerm(const OptionHelp& option) {
    std::u16string term(option.name);
    if (!option.argument.empty()) {
        term += u" " + std::u16string(option.argument);
    }
    return term;
}

HelpBlock optionEntries(std::span<const OptionHelp> options) {
    std::vector<HelpEntry> list;
    for (const OptionHelp& option : options) {
        list.push_back({optionTerm(option), std::u16string(option.text)});
    }
    return entries(std::move(list));
}

std::u16string reflowed(std::u16string_view text) {
    std::u16string out;
    bool space = false;
    for (const char16_t unit : text) {
        if (isSpace(unit)) {
            space = !out.empty();
            continue;
        }
        if (space) {
            out += u' ';
            space = false;
        }
        out += unit;
    }
    return out;
}

std::u16string renderHelpText(const HelpDocument& document, std::size_t width) {
    std::u16string out;
    for (const HelpSection& section : document) {
        const bool headed = !section.heading.empty();
        if (!out.empty()) {
            out += u"\n";
        }
        if (headed) {
            out += section.heading + u":\n";
        }
        bool first = true;
        for (const HelpBlock& block : section.blocks) {
            out += first ? u"" : u"\n";
            out += renderBlock(block, headed, width);
            first = false;
        }
    }
    return out;
}
