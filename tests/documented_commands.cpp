#include "documented_commands.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tunnel::testing_support {

namespace {

struct Snippet {
    std::string where;
    std::string text;
};

// The code of a Markdown file: each line of its code blocks (a line ending in a backslash joined
// to the next), and each `span` of its prose, wherever its lines break.
std::vector<Snippet> CodeOf(const std::string& path, const std::string& name, bool plain) {
    std::ifstream in(path);
    std::vector<Snippet> snippets;
    std::string line, span, spanWhere, continued;
    bool fenced = false, inSpan = false;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = name + ":" + std::to_string(number);
        if (plain) {
            snippets.push_back({where, line});
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        if (fenced) {
            if (!line.empty() && line.back() == '\\') {
                continued += line.substr(0, line.size() - 1) + " ";
                continue;
            }
            snippets.push_back({where, continued + line});
            continued.clear();
            continue;
        }
        if (line.empty() && inSpan) {  // a span ends with its paragraph
            inSpan = false;
            span.clear();
        }
        for (char c : line) {
            if (c == '`') {
                if (inSpan) snippets.push_back({spanWhere, span});
                inSpan = !inSpan;
                span.clear();
                spanWhere = where;
            } else if (inSpan) {
                span += c;
            }
        }
        if (inSpan) span += ' ';
    }
    return snippets;
}

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word.size() >= 2 && (word.front() == '\'' || word.front() == '"') && word.back() == word.front()) {
            word = word.substr(1, word.size() - 2);
        }
        words.push_back(word);
    }
    return words;
}

bool Ends(const std::string& word) {
    for (const char* end : {"|", ">", ">>", "<", "&&", "||", ";", "&", "2>", "2>&1", "2>/dev/null"}) {
        if (word == end) return true;
    }
    return word[0] == '#' || word[0] == '>' || word.rfind("2>", 0) == 0;
}

bool Placeholder(const std::string& word) {
    if (word.find("WxH") != std::string::npos || word.find("...") != std::string::npos ||
        word.find("\u2026") != std::string::npos) {
        return true;
    }
    std::string letters;
    for (char c : word) {
        if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
    }
    return !letters.empty() && std::all_of(letters.begin(), letters.end(), [](char c) { return std::isupper(c); }) &&
           word.find('.') == std::string::npos;
}

// "build-programs/bin/glowtunnel" and "glowtunnel.exe" are glowtunnel.
std::string CommandName(const std::string& word) {
    std::string name = word.substr(word.rfind('/') == std::string::npos ? 0 : word.rfind('/') + 1);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".exe") name.resize(name.size() - 4);
    return name;
}

}  // namespace

std::vector<DocumentedCommand> DocumentedCommands(const std::vector<std::string>& commands,
                                                  const std::vector<std::string>& programs) {
    const std::filesystem::path source = TUNNEL_SOURCE_DIR;
    std::vector<std::pair<std::filesystem::path, bool>> files = {{source / "README.md", false},
                                                                 {source / "platforms/windows/README.txt", true}};
    for (const auto& entry : std::filesystem::directory_iterator(source / "docs")) {
        if (entry.path().extension() == ".md") files.push_back({entry.path(), false});
    }
    std::sort(files.begin(), files.end());
    std::vector<DocumentedCommand> found;
    for (const auto& [path, plain] : files) {
        const std::string name = std::filesystem::relative(path, source).string();
        for (const Snippet& snippet : CodeOf(path.string(), name, plain)) {
            const std::vector<std::string> words = Words(snippet.text);
            for (std::size_t i = 0; i < words.size(); ++i) {
                const std::string command = CommandName(words[i]);
                const bool known = std::find(commands.begin(), commands.end(), words[i]) != commands.end() ||
                                   std::find(commands.begin(), commands.end(), command) != commands.end();
                const bool first = i == 0 || words[i - 1] == "wine";
                if (!known || (programs.empty() && !first)) continue;
                DocumentedCommand found1{snippet.where, {}};
                bool placeholder = false;
                for (std::size_t j = i + 1; j < words.size() && !Ends(words[j]); ++j) {
                    placeholder = placeholder || Placeholder(words[j]);
                    found1.arguments.push_back(words[j]);
                }
                const bool ofProgram = !found1.arguments.empty() &&
                                       std::find(programs.begin(), programs.end(), found1.arguments[0]) != programs.end();
                const bool withOption = std::any_of(found1.arguments.begin(), found1.arguments.end(),
                                                    [](const std::string& word) { return word[0] == '-'; });
                if (placeholder || !withOption || (!programs.empty() && !ofProgram)) continue;
                found.push_back(found1);
            }
        }
    }
    return found;
}

}  // namespace tunnel::testing_support
