// A command's help, written once as data: --help prints it as text (HelpText), and the build makes
// the man page and the bash completion from the same data (packaging/man_page.cpp), so that the
// three cannot disagree.
//
// The texts are views, most of them of string literals; those made at run time (with the program's
// name in them) are kept by the CommandHelp itself (Keep), which can be moved but not copied.
#pragma once

#include <list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tunnel {

// A row of a table in an option's text (tunnelcap's named sizes).
struct HelpRow {
    std::string_view cells[3];
};

// An option with its text, or (no names) a paragraph between options.
struct HelpEntry {
    std::string_view names;  // "--size", or "-root, --root"; a key ("Ctrl+F5") in a section of keys
    std::string_view value;  // the value's name: "WxH", "fit|integer"; "" for an option without one
    std::string_view text;   // what it does, in plain words; paragraphs apart by "\n\n"
    // What a shell offers for the value: its words ("fit integer"), kFileValue for file names,
    // "" for nothing (a number, a time, a size of one's own).
    std::string_view offers = {};
    std::span<const HelpRow> table = {};  // shown after the text
};

inline constexpr std::string_view kFileValue = "FILE";

struct HelpSection {
    std::string_view heading;  // as --help shows it, before a colon; the man page's subsection of OPTIONS
    std::vector<HelpEntry> entries;
    // The man page's own section for it ("KEYS") rather than a subsection of OPTIONS.
    std::string_view manSection = {};
};

struct HelpExample {
    std::string_view command;  // as it is typed
    std::string_view gives;    // what it gives, in a few words
};

struct CommandHelp {
    CommandHelp() = default;
    CommandHelp(CommandHelp&&) = default;
    CommandHelp& operator=(CommandHelp&&) = default;
    CommandHelp(const CommandHelp&) = delete;  // its views of what it keeps would see the original's
    CommandHelp& operator=(const CommandHelp&) = delete;

    // A text or a table made at run time, kept as long as the help.
    std::string_view Keep(std::string text) { return kept_.emplace_back(std::move(text)); }
    std::span<const HelpRow> Keep(std::vector<HelpRow> rows) { return keptRows_.emplace_back(std::move(rows)); }

    std::string name;                   // "tunnelcap"
    std::vector<std::string> synopses;  // what follows the name on a usage line, one way to run it each
    std::string_view summary;           // one line: what it does
    std::vector<std::string_view> description;  // paragraphs after the summary
    std::vector<HelpSection> sections;
    std::vector<HelpExample> examples;
    std::string_view exitStatus;
    // The words a shell offers for the command's first argument that is no option (tunnelcap's
    // programs); none when it takes none.
    std::vector<std::string_view> arguments;
    int column = 24;  // where the options' text starts in --help

private:
    std::list<std::string> kept_;
    std::list<std::vector<HelpRow>> keptRows_;
};

// The --help text: the usage, the summary and description, each section with its options (their
// text wrapped at 80 columns), the examples and the exit status.
std::string HelpText(const CommandHelp& help);

}  // namespace tunnel
