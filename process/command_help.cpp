#include "command_help.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace tunnel {

namespace {

constexpr std::size_t kWidth = 79;  // the longest line --help writes but for a usage or an example

// Appends the words of `text`, wrapped into lines of at most `width` characters after their
// indent: the first line's `first`, every other's `indent`.
void AppendWrapped(std::string& out, std::string_view text, std::size_t width, std::string_view first,
                   std::string_view indent) {
    std::size_t line = 0;  // characters on the line so far, after its indent
    out.append(first);
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (line > 0 && line + 1 + word.size() > width) {
            out.append("\n").append(indent);
            line = 0;
        }
        if (line > 0) {
            out.push_back(' ');
            ++line;
        }
        out.append(word);
        line += word.size();
    }
    out.push_back('\n');
}

// Each paragraph of `text` (apart by "\n\n") wrapped, the first after `first`, the rest and every
// other line after `indent`.
void AppendParagraphs(std::string& out, std::string_view text, std::size_t width, std::string_view first,
                      std::string_view indent) {
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find("\n\n", start);
        if (end == std::string_view::npos) end = text.size();
        AppendWrapped(out, text.substr(start, end - start), width, first, indent);
        first = indent;
        start = end + 2;
    }
}

void AppendTable(std::string& out, std::span<const HelpRow> rows, std::string_view indent) {
    std::size_t widths[std::size(HelpRow{}.cells)] = {};
    for (const HelpRow& row : rows) {
        for (std::size_t i = 0; i < std::size(row.cells); ++i) widths[i] = std::max(widths[i], row.cells[i].size());
    }
    for (const HelpRow& row : rows) {
        out.append(indent);
        for (std::size_t i = 0; i < std::size(row.cells); ++i) {
            out.append(row.cells[i]);
            if (i + 1 < std::size(row.cells)) out.append(widths[i] - row.cells[i].size() + 2, ' ');
        }
        out.push_back('\n');
    }
}

void AppendEntry(std::string& out, const HelpEntry& entry, std::size_t column) {
    const std::string indent(column, ' ');
    if (entry.names.empty()) {
        AppendParagraphs(out, entry.text, kWidth - 2, "  ", "  ");
    } else {
        std::string first = "  ";
        first.append(entry.names);
        if (!entry.value.empty()) first.append(" ").append(entry.value);
        if (first.size() + 2 > column) {
            out.append(first).append("\n");
            first.clear();
        }
        first.resize(column, ' ');
        AppendParagraphs(out, entry.text, kWidth - column, first, indent);
    }
    if (!entry.table.empty()) AppendTable(out, entry.table, entry.names.empty() ? "    " : indent);
}

}  // namespace

std::string HelpText(const CommandHelp& help) {
    std::string out;
    for (std::size_t i = 0; i < help.synopses.size(); ++i) {
        out.append(i == 0 ? "usage: " : "   or: ").append(help.name).append(" ").append(help.synopses[i]).append("\n");
    }
    out.append(help.summary).append("\n");
    for (std::string_view paragraph : help.description) AppendWrapped(out, paragraph, kWidth, "", "");
    const auto column = static_cast<std::size_t>(help.column);
    for (const HelpSection& section : help.sections) {
        out.append("\n").append(section.heading).append(":\n");
        for (const HelpEntry& entry : section.entries) AppendEntry(out, entry, column);
    }
    if (!help.examples.empty()) {
        out.append("\nExamples:\n");
        for (const HelpExample& example : help.examples) {
            out.append("  ").append(example.command).append("\n");
            AppendWrapped(out, example.gives, kWidth - 6, "      ", "      ");
        }
    }
    if (!help.exitStatus.empty()) {
        out.append("\n");
        AppendWrapped(out, "Exit status: " + std::string(help.exitStatus), kWidth, "", "");
    }
    return out;
}

}  // namespace tunnel
