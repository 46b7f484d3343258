#include "command_help.h"

#include <algorithm>
#include <cstddef>

namespace tunnel {

namespace {

constexpr std::size_t kWidth = 79;  // the longest line --help writes but for a usage or an example

// The words of `text`, wrapped into lines of at most `width` characters; the first line after
// `first`, every other after `indent`.
std::string Wrapped(const std::string& text, std::size_t width, const std::string& first, const std::string& indent) {
    std::string out = first, line;
    std::size_t start = 0;
    bool firstLine = true;
    const auto flush = [&] {
        out += (firstLine ? "" : indent) + line + "\n";
        firstLine = false;
        line.clear();
    };
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        if (!line.empty() && line.size() + 1 + word.size() > width) flush();
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty() || firstLine) flush();
    return out;
}

std::vector<std::string> Paragraphs(const std::string& text) {
    std::vector<std::string> paragraphs;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find("\n\n", start);
        if (end == std::string::npos) end = text.size();
        paragraphs.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return paragraphs;
}

std::string Table(const std::vector<std::vector<std::string>>& rows, const std::string& indent) {
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (widths.size() <= i) widths.push_back(0);
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line = indent;
        for (std::size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        out += line + "\n";
    }
    return out;
}

std::string Entry(const HelpEntry& entry, std::size_t column) {
    const std::string indent(column, ' ');
    std::string out;
    if (entry.names.empty()) {
        for (const std::string& paragraph : Paragraphs(entry.text)) out += Wrapped(paragraph, kWidth - 2, "  ", "  ");
    } else {
        const std::string tag = "  " + entry.names + (entry.value.empty() ? "" : " " + entry.value);
        std::string first = tag + "  ";
        if (first.size() > column) {
            out += tag + "\n";
            first = indent;
        }
        first.resize(column, ' ');
        for (const std::string& paragraph : Paragraphs(entry.text)) {
            out += Wrapped(paragraph, kWidth - column, first, indent);
            first = indent;
        }
    }
    if (!entry.table.empty()) out += Table(entry.table, entry.names.empty() ? "    " : indent);
    return out;
}

}  // namespace

std::string HelpText(const CommandHelp& help) {
    std::string out;
    for (std::size_t i = 0; i < help.synopses.size(); ++i) {
        out += std::string(i == 0 ? "usage: " : "   or: ") + help.name + " " + help.synopses[i] + "\n";
    }
    out += help.summary + "\n";
    for (const std::string& paragraph : help.description) out += Wrapped(paragraph, kWidth, "", "");
    const auto column = static_cast<std::size_t>(help.column);
    for (const HelpSection& section : help.sections) {
        out += "\n" + section.heading + ":\n";
        for (const HelpEntry& entry : section.entries) out += Entry(entry, column);
    }
    if (!help.examples.empty()) {
        out += "\nExamples:\n";
        for (const HelpExample& example : help.examples) {
            out += "  " + example.command + "\n" + Wrapped(example.gives, kWidth - 6, "      ", "      ");
        }
    }
    if (!help.exitStatus.empty()) out += "\n" + Wrapped("Exit status: " + help.exitStatus, kWidth, "", "");
    return out;
}

std::vector<std::string> HelpOptions(const CommandHelp& help) {
    std::vector<std::string> options;
    for (const HelpSection& section : help.sections) {
        if (!section.manSection.empty()) continue;  // keys, not options
        for (const HelpEntry& entry : section.entries) {
            for (std::size_t start = 0; start < entry.names.size();) {
                std::size_t end = entry.names.find(", ", start);
                if (end == std::string::npos) end = entry.names.size();
                const std::string name = entry.names.substr(start, end - start);
                if (name.size() > 1 && name[0] == '-') options.push_back(name);
                start = end + 2;
            }
        }
    }
    return options;
}

}  // namespace tunnel
