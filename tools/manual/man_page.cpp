#include "tools/manual/man_page.h"

#include "config/text.h"

#include <cstdio>
#include <string>

namespace {

std::string codePointEscape(char32_t codePoint) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\[u%04X]", static_cast<unsigned>(codePoint));
    return buffer;
}

std::string upperCase(std::u16string_view text) {
    std::string out = roffText(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

// Each line of the text as a line of roff input.
std::string literalLines(std::u16string_view text) {
    std::string out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(u'\n', start), text.size());
        out += roffText(text.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return out;
}

std::string renderEntries(const HelpBlock& block) {
    std::string out;
    int level = 0;
    bool termOnly = false; // the entry before had no text: this term belongs to the same paragraph
    for (const HelpEntry& entry : block.entries) {
        if (entry.level > level) {
            out += ".RS\n";
        } else if (entry.level < level) {
            out += ".RE\n";
        }
        level = entry.level;
        out += termOnly ? ".TQ\n" : ".TP\n";
        out += "\\fB" + roffText(entry.term) + "\\fR\n";
        termOnly = entry.text.empty();
        if (!termOnly) {
            out += roffText(entry.text) + "\n";
        }
    }
    if (level > 0) {
        out += ".RE\n";
    }
    return out;
}

// Each command line as a synopsis: its command in bold, its arguments indented under their start when they
// take more than a line, never broken inside a group in brackets.
std::string renderSynopsis(std::u16string_view lines) {
    std::string out;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = std::min(lines.find(u'\n', start), lines.size());
        const std::u16string_view line = lines.substr(start, end - start);
        const std::u16string_view command = commandPart(line);
        std::string arguments;
        for (const std::u16string& word : helpWords(line.substr(command.size()))) {
            std::string shown = roffText(word);
            // Spaces inside a group that does not break.
            for (std::size_t at = shown.find(' '); at != std::string::npos; at = shown.find(' ', at + 2)) {
                shown.replace(at, 1, "\\ ");
            }
            arguments += (arguments.empty() ? "" : " ") + shown;
        }
        out += ".SY \"" + roffText(command) + "\"\n" + (arguments.empty() ? "" : arguments + "\n") + ".YS\n";
        start = end + 1;
    }
    return out;
}

std::string renderBlock(const HelpBlock& block, bool first) {
    switch (block.kind) {
    case HelpBlock::Kind::Paragraph:
        return (first ? "" : ".PP\n") + roffText(block.text) + "\n";
    case HelpBlock::Kind::Entries:
        return renderEntries(block);
    case HelpBlock::Kind::Example:
        return (first ? "" : ".PP\n") + std::string(".RS 4\n.nf\n") + literalLines(block.text) + ".fi\n.RE\n";
    case HelpBlock::Kind::Synopsis:
        return renderSynopsis(block.text);
    }
    return {};
}

} // namespace

std::string roffText(std::u16string_view text) {
    std::string out;
    const std::string utf8 = toUtf8(text);
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0x80) {
            const std::size_t length = std::max<std::size_t>(utf8SequenceLength(utf8, i), 1);
            const std::u16string unit = fromUtf8(utf8.substr(i, length)).value_or(u"\uFFFD");
            char32_t codePoint = unit[0];
            if (unit.size() == 2) {
                codePoint = 0x10000 + ((unit[0] - 0xD800) << 10) + (unit[1] - 0xDC00);
            }
            out += codePointEscape(codePoint);
            i += length;
            continue;
        }
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            if ((c == '.' || c == '\'') && (out.empty() || out.back() == '\n')) {
                out += "\\&";
            }
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

std::string manPage(const ManualPage& page, std::u16string_view version, std::string_view source) {
    std::string out = ".\\\" Made by make_manual from " + std::string(source) + ": do not edit.\n";
    out += ".TH " + upperCase(page.name) + " " + std::to_string(page.section) + " \"\" \"Pelimor " +
           roffText(version) + "\" \"User Commands\"\n";
    out += ".SH NAME\n" + roffText(page.name) + " \\- " + roffText(page.summary) + "\n";
    for (const HelpSection& section : page.document) {
        out += ".SH \"" + upperCase(section.heading) + "\"\n";
        bool first = true;
        for (const HelpBlock& block : section.blocks) {
            out += renderBlock(block, first);
            first = false;
        }
    }
    return out;
}
