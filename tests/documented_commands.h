// The commands the README and the docs give, as a reader would copy them: from code blocks and
// `inline code`, up to a pipe, a redirection or a comment, so that a test can put each through the
// parser of the program it runs.
#pragma once

#include <string>
#include <vector>

namespace tunnel::testing_support {

struct DocumentedCommand {
    std::string where;                   // "README.md:113"
    std::vector<std::string> arguments;  // after the command's name
};

// The commands run as one of `commands` (a name such as "tunnelcap" or "glowtunnel", also with a
// folder before it or ".exe" after it, or a shell variable such as "$T") in README.md, docs/*.md
// and platforms/windows/README.txt. With `programs` given, only those whose first argument is one of
// them (tunnelcap's), without, any that has an option and stands first in its line of code or
// after "wine" (a program's own, not tunnelcap's recording of it). Commands with a placeholder
// (PROGRAM, N, WxH, ...) are left out.
std::vector<DocumentedCommand> DocumentedCommands(const std::vector<std::string>& commands,
                                                  const std::vector<std::string>& programs = {});

}  // namespace tunnel::testing_support
