#include "hack_list.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace tunnel::xscreensaver {

namespace {

constexpr std::string_view kBlanks = " \t";
// What ends an entry of the list: a backslash and an n, as two characters.
constexpr std::string_view kEntryEnd = "\\n";
// How xscreensaver-settings lays out the list, which a list made or laid out again here follows.
constexpr std::string_view kListStart = "\t\t\t\t\t\t\t\t      ";
constexpr std::string_view kEntryIndent = "\t\t\t\t";
constexpr std::string_view kEntryPadding = "\t\t\t    ";

std::string_view TrimLeft(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimRight(std::string_view text) {
    const std::size_t last = text.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text) { return TrimLeft(TrimRight(text)); }

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A physical line goes on in the next when it ends in a backslash.
bool Continues(std::string_view line) { return !line.empty() && line.back() == '\\'; }
std::string_view WithoutContinuation(std::string_view line) {
    return Continues(line) ? line.substr(0, line.size() - 1) : line;
}

// A setting: its physical lines, first to last, and its name and value as XScreenSaver reads them
// (the lines joined, each continuation's backslash and line end taken out).
struct Setting {
    std::size_t first = 0;
    std::size_t last = 0;
    std::string name;
    std::string value;
};

struct SettingsFile {
    std::vector<std::string_view> lines;  // without their ends
    bool endsWithLineEnd = false;
    std::optional<Setting> programs;
    std::optional<Setting> selected;
};

std::string Quoted(std::string_view text) {
    constexpr std::size_t kLongest = 60;
    return "'" + std::string(text.substr(0, kLongest)) + (text.size() > kLongest ? "...'" : "'");
}

bool ReadSettings(std::string_view text, SettingsFile& file, std::string& error) {
    if (text.find('\0') != std::string_view::npos) {
        error = "it holds NUL bytes: it is no text file";
        return false;
    }
    file.endsWithLineEnd = !text.empty() && text.back() == '\n';
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        file.lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    for (std::size_t first = 0; first < file.lines.size();) {
        Setting setting;
        setting.first = first;
        std::string joined;
        std::size_t last = first;
        for (;; ++last) {
            joined += WithoutContinuation(file.lines[last]);
            if (!Continues(file.lines[last]) || last + 1 == file.lines.size()) break;
        }
        setting.last = last;
        first = last + 1;
        const std::string_view line = TrimLeft(joined);
        if (line.empty() || line.front() == '#' || line.front() == '!') continue;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = "line " + std::to_string(setting.first + 1) + " is no setting (NAME: VALUE), comment or blank line: " +
                    Quoted(line);
            return false;
        }
        // XScreenSaver takes the name as it stands before the colon, whatever its case.
        setting.name = line.substr(0, colon);
        setting.value = line.substr(colon + 1);
        std::optional<Setting>* kept = SameWord(setting.name, "programs")   ? &file.programs
                                       : SameWord(setting.name, "selected") ? &file.selected
                                                                            : nullptr;
        if (!kept) continue;
        if (*kept) {
            error = "lines " + std::to_string((*kept)->first + 1) + " and " + std::to_string(setting.first + 1) +
                    " both set " + setting.name + ", of which XScreenSaver takes the second";
            return false;
        }
        *kept = setting;
    }
    return true;
}

// A physical line of the programs setting after its first: what it holds without its
// continuation's backslash, and its entry, if it is one.
struct Row {
    std::string text;
    bool entry = false;
    bool ended = false;  // the entry ends in "\n" (the last one of the list need not)
    std::string_view Entry() const {
        const std::string_view trimmed = Trim(text);
        return Trim(ended ? trimmed.substr(0, trimmed.size() - kEntryEnd.size()) : trimmed);
    }
};

// The programs setting as lines: its first line (the name, and no entry) and a row for each line
// after it. A list laid out otherwise (entries on the name's line, two on a line, one over two
// lines) is laid out again, one entry a line, as xscreensaver-settings writes it.
struct ProgramsLines {
    std::string first;
    std::vector<Row> rows;

    std::size_t Entries() const {
        return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.entry; }));
    }
};

Row EntryRow(std::string_view entry) {
    return Row{std::string(kEntryIndent) + std::string(entry) + std::string(kEntryPadding) + std::string(kEntryEnd),
               true, true};
}

ProgramsLines ReadProgramsLines(const SettingsFile& file, const Setting& setting) {
    ProgramsLines list;
    const std::string_view first = WithoutContinuation(file.lines[setting.first]);
    list.first = first;
    bool regular = Trim(first.substr(first.find(':') + 1)).empty();
    for (std::size_t i = setting.first + 1; regular && i <= setting.last; ++i) {
        Row row;
        row.text = WithoutContinuation(file.lines[i]);
        const std::string_view trimmed = Trim(row.text);
        std::size_t ends = 0;
        for (std::size_t at = trimmed.find(kEntryEnd); at != std::string_view::npos; at = trimmed.find(kEntryEnd, at + 1)) {
            ++ends;
        }
        row.ended = ends == 1 && trimmed.ends_with(kEntryEnd);
        row.entry = row.ended || (ends == 0 && !trimmed.empty() && i == setting.last);
        regular = trimmed.empty() || row.entry;
        // A "\n" alone ends no entry: XScreenSaver skips it, and so it is kept as a blank line is.
        if (row.entry && row.Entry().empty()) row.entry = false;
        list.rows.push_back(row);
    }
    if (regular) return list;

    // One entry a line, and the empty line that ends the list.
    list = ProgramsLines{};
    list.first = std::string(setting.name) + ":" + std::string(kListStart);
    std::string_view value = setting.value;
    for (;;) {
        const std::size_t end = value.find(kEntryEnd);
        const std::string_view entry = Trim(value.substr(0, end));
        if (!entry.empty()) list.rows.push_back(EntryRow(entry));
        if (end == std::string_view::npos) break;
        value.remove_prefix(end + kEntryEnd.size());
    }
    list.rows.push_back(Row{});
    return list;
}

std::vector<std::string> WriteProgramsLines(const ProgramsLines& list) {
    std::vector<std::string> lines{list.first + (list.rows.empty() ? "" : "\\")};
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        lines.push_back(list.rows[i].text + (i + 1 < list.rows.size() ? "\\" : ""));
    }
    return lines;
}

bool IsOneOf(std::string_view program, std::span<const Hack> hacks) {
    return std::any_of(hacks.begin(), hacks.end(), [&](const Hack& hack) { return hack.program == program; });
}

// Whether an entry of the list runs the program.
bool Lists(const ProgramsLines& list, std::string_view program) {
    return std::any_of(list.rows.begin(), list.rows.end(),
                       [&](const Row& row) { return row.entry && EntryProgram(row.Entry()) == program; });
}

// `selected` moved by `move(index)`, in its line as it was written; nothing when it is no number
// on a line of its own.
std::optional<std::string> MovedSelection(const SettingsFile& file, const auto& move) {
    if (!file.selected || file.selected->first != file.selected->last) return std::nullopt;
    const std::string_view line = file.lines[file.selected->first];
    const std::size_t colon = line.find(':');
    const std::size_t start = line.find_first_not_of(kBlanks, colon + 1);
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t index = 0;
    const auto [end, result] = std::from_chars(line.data() + start, line.data() + line.size(), index);
    if (result != std::errc() || !Trim(std::string_view(end, line.data() + line.size() - end)).empty()) {
        return std::nullopt;
    }
    const std::size_t moved = move(index);
    if (moved == index) return std::nullopt;
    return std::string(line.substr(0, start)) + std::to_string(moved) + std::string(end, line.data() + line.size() - end);
}

// The file with the programs setting's lines (if any, else added at its end) and `selected`'s line
// replaced.
std::string Rewrite(const SettingsFile& file, const std::optional<std::vector<std::string>>& programs,
                    const std::optional<std::string>& selected) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < file.lines.size(); ++i) {
        if (programs && file.programs && i == file.programs->first) {
            lines.insert(lines.end(), programs->begin(), programs->end());
            i = file.programs->last;
        } else if (selected && i == file.selected->first) {
            lines.push_back(*selected);
        } else {
            lines.emplace_back(file.lines[i]);
        }
    }
    const bool added = programs && !file.programs;
    if (added) lines.insert(lines.end(), programs->begin(), programs->end());
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || file.endsWithLineEnd || added) text += '\n';
    }
    return text;
}

}  // namespace

std::string_view EntryProgram(std::string_view entry) {
    std::string_view rest = Trim(entry);
    if (rest.starts_with('-')) rest = TrimLeft(rest.substr(1));
    // A visual: "GL:", "TrueColor:", "default-n:".
    const std::size_t word = std::find_if(rest.begin(), rest.end(), [](char c) {
                                 return !(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_');
                             }) - rest.begin();
    if (word > 0 && word < rest.size() && rest[word] == ':') rest = TrimLeft(rest.substr(word + 1));
    if (rest.starts_with('"')) {
        const std::size_t close = rest.find('"', 1);
        if (close != std::string_view::npos) rest = TrimLeft(rest.substr(close + 1));
    }
    std::string_view command = rest.substr(0, rest.find_first_of(kBlanks));
    if (const std::size_t slash = command.rfind('/'); slash != std::string_view::npos) command.remove_prefix(slash + 1);
    return command;
}

bool AddHacks(std::string_view text, std::span<const Hack> hacks, ListChange& change, std::string& error) {
    SettingsFile file;
    if (!ReadSettings(text, file, error)) return false;
    ProgramsLines list;
    if (file.programs) list = ReadProgramsLines(file, *file.programs);
    change = ListChange{std::string(text), {}};
    std::vector<Row> added;
    for (const Hack& hack : hacks) {
        if (Lists(list, hack.program)) continue;
        added.push_back(Row{"\t\t \"" + std::string(hack.title) + "\" \t" + std::string(hack.program) + " --root" +
                                std::string(kEntryPadding) + std::string(kEntryEnd),
                            true, true});
        change.changed.push_back(hack);
    }
    if (added.empty()) return true;

    if (!file.programs) list.first = "programs:" + std::string(kListStart);
    // After the last entry, before the blank lines that end the list.
    std::size_t at = list.rows.size();
    while (at > 0 && !list.rows[at - 1].entry) --at;
    if (at > 0 && !list.rows[at - 1].ended) {
        Row& last = list.rows[at - 1];
        last.text = std::string(TrimRight(last.text)) + " " + std::string(kEntryEnd);
        last.ended = true;
    }
    list.rows.insert(list.rows.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    change.text = Rewrite(file, WriteProgramsLines(list), std::nullopt);
    return true;
}

bool RemoveHacks(std::string_view text, std::span<const Hack> hacks, ListChange& change, std::string& error) {
    SettingsFile file;
    if (!ReadSettings(text, file, error)) return false;
    change = ListChange{std::string(text), {}};
    if (!file.programs) return true;
    ProgramsLines list = ReadProgramsLines(file, *file.programs);
    std::vector<std::size_t> removed;  // the places in the list of the entries taken out
    std::vector<Row> kept;
    std::size_t entry = 0;
    for (const Row& row : list.rows) {
        if (row.entry && IsOneOf(EntryProgram(row.Entry()), hacks)) {
            removed.push_back(entry++);
            continue;
        }
        if (row.entry) ++entry;
        kept.push_back(row);
    }
    if (removed.empty()) return true;
    for (const Hack& hack : hacks) {
        if (Lists(list, hack.program)) change.changed.push_back(hack);
    }
    list.rows = kept;
    // A list of none but those is no list of the user's: the setting goes, as XScreenSaver then
    // offers its defaults alone all the same.
    const bool none = list.Entries() == 0;
    // `selected` after an entry taken out counts one fewer; where it named one of them, it names the
    // entry that came after it. Past the list's end it named none, and is left so.
    const auto selected = MovedSelection(file, [&](std::size_t index) {
        if (index >= entry) return index;
        return index - static_cast<std::size_t>(std::count_if(removed.begin(), removed.end(),
                                                              [&](std::size_t at) { return at < index; }));
    });
    change.text = Rewrite(file, none ? std::vector<std::string>{} : WriteProgramsLines(list), selected);
    return true;
}

}  // namespace tunnel::xscreensaver
