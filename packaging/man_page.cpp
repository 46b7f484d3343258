// tunnelmanpage: a program's man page and bash completion, made when it is built from the help that
// its --help prints (process/command_help.h), so that the three say the same.
//
//   tunnelmanpage man NAME SECTION DATE VERSION SUMMARY PARTS OUTPUT
//   tunnelmanpage completion NAME OUTPUT
//
// PARTS holds what the help has not, in help2man's include format: "[SECTION]" lines, each followed
// by roff. Its DESCRIPTION stands for the help's summary line; a section the help has too (EXIT
// STATUS) stands for the help's; the others (XSCREENSAVER, SEE ALSO, AUTHOR) are added, SEE ALSO
// and AUTHOR last.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "options.h"
#include "process/command_help.h"
#if defined(TUNNEL_MAN_PAGES_OF_PROGRAMS)
#include "desktop/desktop_options.h"
#endif

namespace {

using tunnel::CommandHelp;
using tunnel::HelpEntry;
using tunnel::HelpSection;

// Whether c may be part of an option's name, or of a word that a hyphen continues.
bool InWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

// Plain words as roff: backslashes and hyphens escaped (a hyphen is the ASCII one that commands
// are typed with), the options ("--size", "-root") bold, nothing that roff would take for a
// request at a line's start.
std::string Roff(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '-' && (i == 0 || !InWord(text[i - 1]))) {
            std::size_t j = i + 1;
            if (j < text.size() && text[j] == '-') ++j;
            if (j < text.size() && std::islower(static_cast<unsigned char>(text[j]))) {
                while (j < text.size() && (std::islower(static_cast<unsigned char>(text[j])) ||
                                           std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '-')) {
                    ++j;
                }
                out += "\\fB";
                for (char c : text.substr(i, j - i)) out += c == '-' ? std::string("\\-") : std::string(1, c);
                out += "\\fR";
                i = j;
                continue;
            }
        }
        out += text[i] == '\\' ? std::string("\\e") : text[i] == '-' ? std::string("\\-") : std::string(1, text[i]);
        ++i;
    }
    std::string lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && (line[0] == '.' || line[0] == '\'')) line = "\\&" + line;
        lines += line + "\n";
    }
    return lines;
}

std::vector<std::string_view> Paragraphs(std::string_view text) {
    std::vector<std::string_view> paragraphs;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find("\n\n", start);
        if (end == std::string_view::npos) end = text.size();
        paragraphs.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return paragraphs;
}

// "[--size WxH]" as roff: the options bold, their values and the arguments italic.
std::string Synopsis(const std::string& synopsis) {
    std::string out;
    std::istringstream in(synopsis);
    for (std::string word; in >> word;) {
        std::string open, close;
        while (!word.empty() && word.front() == '[') {
            open += '[';
            word.erase(0, 1);
        }
        while (!word.empty() && word.back() == ']') {
            close += ']';
            word.pop_back();
        }
        std::string inner;
        for (char c : word) inner += c == '-' ? std::string("\\-") : std::string(1, c);
        const bool option = !word.empty() && word[0] == '-';
        out += (out.empty() ? "" : " ") + open + (option ? "\\fB" : "\\fI") + inner + "\\fR" + close;
    }
    return out + "\n";
}

std::string Table(std::span<const tunnel::HelpRow> rows) {
    std::string out = ".RS\n.TS\ntab(@);\n";
    for (std::size_t i = 0; i < std::size(rows.front().cells); ++i) out += i ? " l" : "l";
    out += ".\n";
    for (const tunnel::HelpRow& row : rows) {
        std::string line;
        for (std::size_t i = 0; i < std::size(row.cells); ++i) {
            std::string cell = Roff(row.cells[i]);
            cell.pop_back();
            line += (i ? "@" : "") + cell;
        }
        out += line + "\n";
    }
    return out + ".TE\n.RE\n";
}

std::string Entries(const std::vector<HelpEntry>& entries) {
    std::string out;
    for (const HelpEntry& entry : entries) {
        if (entry.names.empty()) {
            for (std::string_view paragraph : Paragraphs(entry.text)) out += ".PP\n" + Roff(paragraph);
        } else {
            std::string tag;
            for (std::size_t start = 0; start < entry.names.size();) {
                std::size_t end = entry.names.find(", ", start);
                if (end == std::string_view::npos) end = entry.names.size();
                std::string name = Roff(entry.names.substr(start, end - start));
                name.pop_back();
                if (name.find("\\fB") == std::string::npos) name = "\\fB" + name + "\\fR";  // a key
                tag += (tag.empty() ? "" : ", ") + name;
                start = end + 2;
            }
            if (!entry.value.empty()) {
                std::string value = Roff(entry.value);
                value.pop_back();
                tag += " \\fI" + value + "\\fR";
            }
            out += ".TP\n" + tag + "\n";
            bool first = true;
            for (std::string_view paragraph : Paragraphs(entry.text)) {
                out += std::string(first ? "" : ".IP\n") + Roff(paragraph);
                first = false;
            }
        }
        if (!entry.table.empty()) out += Table(entry.table);
    }
    return out;
}

// The sections of a PARTS file, by name, in their order.
std::vector<std::pair<std::string, std::string>> ReadParts(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> parts;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            parts.push_back({line.substr(1, line.size() - 2), ""});
        } else if (!parts.empty()) {
            parts.back().second += line + "\n";
        }
    }
    for (auto& [name, text] : parts) {
        while (text.size() >= 2 && text.substr(text.size() - 2) == "\n\n") text.pop_back();
        if (!text.empty() && text.back() != '\n') text += '\n';
    }
    return parts;
}

std::string Uppercase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string ManPage(const CommandHelp& help, const std::string& section, const std::string& date,
                    const std::string& version, const std::string& summary, const std::string& partsPath) {
    std::vector<std::pair<std::string, std::string>> parts = ReadParts(partsPath);
    const auto take = [&](const std::string& name) {
        for (auto it = parts.begin(); it != parts.end(); ++it) {
            if (it->first == name) {
                std::string text = it->second;
                parts.erase(it);
                return text;
            }
        }
        return std::string();
    };
    std::string out = "'\\\" t\n";
    out += ".\\\" Made from the help of " + help.name + " (" + help.name + " --help) when it was built.\n";
    out += ".TH " + Uppercase(help.name) + " " + section + " " + date + " \"tunnel " + version + "\" \"" +
           (section == "6" ? "Games" : "User Commands") + "\"\n";
    // Ragged right, and no word broken at a line's end: an option or a page's name stays whole.
    out += ".ad l\n.nh\n";
    std::string name = Roff(help.name + " - " + summary);
    out += ".SH NAME\n" + name;
    out += ".SH SYNOPSIS\n";
    for (std::size_t i = 0; i < help.synopses.size(); ++i) {
        if (i) out += ".br\n";
        out += ".B " + help.name + "\n" + Synopsis(help.synopses[i]);
    }
    out += ".SH DESCRIPTION\n";
    const std::string description = take("DESCRIPTION");
    out += description.empty() ? Roff(help.summary) : description;
    for (std::string_view paragraph : help.description) out += ".PP\n" + Roff(paragraph);

    out += ".SH OPTIONS\n";
    std::string own;  // the sections of their own, after the options
    for (const HelpSection& part : help.sections) {
        if (!part.manSection.empty()) {
            own += ".SH " + std::string(part.manSection) + "\n" + Entries(part.entries);
            continue;
        }
        // "Frames (one frame unless said)": a subsection "Frames" that says "One frame unless said."
        std::string heading(part.heading), note;
        const std::size_t bracket = heading.find(" (");
        if (bracket != std::string::npos && heading.back() == ')') {
            note = heading.substr(bracket + 2, heading.size() - bracket - 3);
            heading.resize(bracket);
            note[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(note[0])));
            note += ".";
        }
        if (heading != "Options") out += ".SS " + heading + "\n";
        if (!note.empty()) out += ".PP\n" + Roff(note);
        out += Entries(part.entries);
    }
    out += own;
    const std::string seeAlso = take("SEE ALSO"), author = take("AUTHOR"), exitStatus = take("EXIT STATUS");
    for (const auto& [part, text] : parts) out += ".SH " + part + "\n" + text;
    if (!help.examples.empty()) {
        out += ".SH EXAMPLES\n";
        for (const tunnel::HelpExample& example : help.examples) {
            std::string gives(example.gives);
            gives[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(gives[0])));
            std::string command;
            for (char c : example.command) command += c == '-' ? std::string("\\-") : c == '\\' ? std::string("\\e") : std::string(1, c);
            out += ".PP\n" + Roff(gives + ":") + ".RS 4\n.nf\n" + command + "\n.fi\n.RE\n";
        }
    }
    out += ".SH EXIT STATUS\n" + (exitStatus.empty() ? Roff(help.exitStatus) : exitStatus);
    if (!seeAlso.empty()) out += ".SH SEE ALSO\n" + seeAlso;
    if (!author.empty()) out += ".SH AUTHOR\n" + author;
    return out;
}

std::string Completion(const CommandHelp& help) {
    std::string options, files, plain, cases;
    for (const HelpSection& section : help.sections) {
        if (!section.manSection.empty()) continue;  // keys
        for (const HelpEntry& entry : section.entries) {
            if (entry.names.empty()) continue;
            std::string names;
            for (std::size_t start = 0; start < entry.names.size();) {
                std::size_t end = entry.names.find(", ", start);
                if (end == std::string_view::npos) end = entry.names.size();
                const std::string name(entry.names.substr(start, end - start));
                options += (options.empty() ? "" : " ") + name;
                names += (names.empty() ? "" : "|") + name;
                start = end + 2;
            }
            if (entry.offers == tunnel::kFileValue) {
                files += (files.empty() ? "" : "|") + names;
            } else if (!entry.offers.empty()) {
                cases += "        " + names + ") COMPREPLY=($(compgen -W \"" + std::string(entry.offers) +
                         "\" -- \"$cur\")); return ;;\n";
            } else if (!entry.value.empty()) {
                plain += (plain.empty() ? "" : "|") + names;
            }
        }
    }
    if (!files.empty()) {
        cases = "        " + files + ")\n            compopt -o filenames 2>/dev/null\n"
                "            COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n" + cases;
    }
    // A value of the option's own (a number, a time, a size): nothing to offer.
    if (!plain.empty()) cases += "        " + plain + ") COMPREPLY=(); return ;;\n";
    std::string arguments;
    for (std::string_view argument : help.arguments) arguments += (arguments.empty() ? "" : " ") + std::string(argument);
    std::string function;
    for (char c : help.name) function += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return "# bash completion for " + help.name + ", made from its help when it was built.\n"
           "_" + function + "_complete() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    local prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    case $prev in\n" + cases +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"" + options + "\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -W \"" + arguments + "\" -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -F _" + function + "_complete " + help.name + "\n";
}

bool HelpOf(const std::string& name, CommandHelp& help) {
    if (name == "tunnelcap") {
        help = tunnel::capture::TunnelcapHelp();
        return true;
    }
#if defined(TUNNEL_MAN_PAGES_OF_PROGRAMS)
    help = tunnel::desktop::DesktopHelp(name);
    return true;
#else
    return false;
#endif
}

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) std::fprintf(stderr, "tunnelmanpage: cannot write '%s'\n", path.c_str());
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CommandHelp help;
    if (arguments.size() == 8 && arguments[0] == "man" && HelpOf(arguments[1], help)) {
        return Write(arguments[7], ManPage(help, arguments[2], arguments[3], arguments[4], arguments[5], arguments[6])) ? 0
                                                                                                                   : 1;
    }
    if (arguments.size() == 3 && arguments[0] == "completion" && HelpOf(arguments[1], help)) {
        return Write(arguments[2], Completion(help)) ? 0 : 1;
    }
    std::fprintf(stderr,
                 "usage: tunnelmanpage man NAME SECTION DATE VERSION SUMMARY PARTS OUTPUT\n"
                 "       tunnelmanpage completion NAME OUTPUT\n");
    return 2;
}
