// The temporary name under which a file is written beside its destination (in the same folder, so
// that the rename into place cannot cross file systems) until it is complete: ".NAME.TOKEN", the
// token naming the program that writes it and the run, so that a temporary left behind says whose
// it is and no two runs write the same one. For tunnelcap's and tunnelicon's files and the
// windows' screenshots and recordings alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tunnel {

// A token that no other run uses at the same time: the writer's name (the program's, as
// "glowtunnel" or "tunnelcap"), the process id and some randomness: "tunnelcap-4711-0a1b2c3d".
std::string RunToken(std::string_view writer);

// The temporary of a file named `name` (no folder): ".NAME.TOKEN". Where that would be longer than
// `limit` bytes, the file system's longest name, NAME is cut short and marked with a hash of the
// whole of it, so that the temporary's name stays within the limit and still differs from that of
// any other name.
std::string TemporaryName(std::string_view name, std::string_view token, std::size_t limit);

}  // namespace tunnel
