// The programs in XScreenSaver's list of hacks, as a user's ~/.xscreensaver holds it: added to the
// list, or taken out of it, with every other line of the file kept.
//
// XScreenSaver 6 reads its settings from ~/.xscreensaver, one "name: value" a line (a line ending
// in a backslash goes on in the next one; names are matched whatever their case; "#" and "!" begin
// comments), over its built-in defaults. Its `programs` setting is the list of hacks, one command
// to each "\n" of the value, each as `[-] [VISUAL:] ["Title"] command args` ("-": not chosen at
// random). The list it offers is the user's own, in its order, followed by every built-in hack the
// user's list lacks, so taking a hack out of the user's list takes it out of XScreenSaver's.
// `selected` (the hack of the mode "one") counts in the user's list: a hack is added at its end,
// where it moves no index, and one taken out moves those after it back by one.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tunnel::xscreensaver {

// A program that runs as a hack, with the title XScreenSaver lists it under.
struct Hack {
    std::string_view program;
    std::string_view title;
};

// What a change to the file comes to: its new text, and the hacks added or taken out (none: the
// file stays as it is).
struct ListChange {
    std::string text;
    std::vector<Hack> changed;
};

// The file `text` (empty: there is none) with each of `hacks` that its list lacks added at the end
// of the list, under its title, run with --root; a file without a programs setting gets one at its
// end. A hack is in the list whatever its title, options or visual, enabled or not, by the name of
// the command. False, with one line in `error` (the line's number, and why), for a file that is not
// a settings file as XScreenSaver reads it: a line that is no setting, comment or blank line, two
// programs settings, NUL bytes.
bool AddHacks(std::string_view text, std::span<const Hack> hacks, ListChange& change, std::string& error);

// The file `text` with every entry of the list that runs one of `hacks` taken out.
bool RemoveHacks(std::string_view text, std::span<const Hack> hacks, ListChange& change, std::string& error);

// The program an entry of the list runs: the name of its command, without a folder
// ("- GL: \"Glow Tunnel\" /usr/bin/glowtunnel --root" runs "glowtunnel").
std::string_view EntryProgram(std::string_view entry);

}  // namespace tunnel::xscreensaver
