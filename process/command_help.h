// A command's help, written once as data: --help prints it as text (HelpText), and the build makes
// the man page and the bash completion from the same data (packaging/man_page.cpp), so that the
// three cannot disagree.
#pragma once

#include <string>
#include <vector>

namespace tunnel {

// An option with its text, or (no names) a paragraph between options.
struct HelpEntry {
    std::string names;  // "--size", or "-root, --root"; a key ("Ctrl+F5") in a section of keys
    std::string value;  // the value's name: "WxH", "fit|integer"; "" for an option without one
    std::string text;   // what it does, in plain words; paragraphs apart by "\n\n"
    std::vector<std::vector<std::string>> table = {};  // rows of cells, shown after the text
    // What a shell offers for the value: its words ("fit integer"), kFileValue for file names,
    // "" for nothing (a number, a time, a size of one's own).
    std::string offers = {};
};

inline constexpr const char* kFileValue = "FILE";

struct HelpSection {
    std::string heading;  // as --help shows it, before a colon; the man page's subsection of OPTIONS
    std::vector<HelpEntry> entries;
    // The man page's own section for it ("KEYS") rather than a subsection of OPTIONS.
    std::string manSection = {};
};

struct HelpExample {
    std::string command;  // as it is typed
    std::string gives;    // what it gives, in a few words
};

struct CommandHelp {
    std::string name;                   // "tunnelcap"
    std::vector<std::string> synopses;  // what follows the name on a usage line, one way to run it each
    std::string summary;                // one line: what it does
    std::vector<std::string> description;  // paragraphs after the summary
    std::vector<HelpSection> sections;
    std::vector<HelpExample> examples;
    std::string exitStatus;
    // The words a shell offers for the command's first argument that is no option (tunnelcap's
    // programs); none when it takes none.
    std::vector<std::string> arguments = {};
    int column = 24;  // where the options' text starts in --help
};

// The --help text: the usage, the summary and description, each section with its options (their
// text wrapped at 80 columns), the examples and the exit status.
std::string HelpText(const CommandHelp& help);

// Every option the help names, each spelling apart ("-root, --root" is two), in their order.
std::vector<std::string> HelpOptions(const CommandHelp& help);

}  // namespace tunnel
