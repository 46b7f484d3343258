// Long options as tunnelcap and the desktop programs take them: --name, --name=value or --name
// value, each at most once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "vga_mode.h"

namespace tunnel {

template <typename Option>
struct LongOption {
    std::string_view name;
    Option option;
    bool takesValue;
    std::string_view needs = {};  // what its value is, for a message when it has none
};

template <typename Option>
struct TakenOption {
    const LongOption<Option>* known = nullptr;
    std::string_view name;
    std::string_view value;  // "" when none was given: the last argument names an option that takes one
};

// Takes the option in arguments[a] (a "--" argument), and its value from the next argument when
// it is not given with "=", moving `a` past it. False with one line in `error` for an option that
// is not known (unknownHint after its name), that is given again (seen[option] counts), or that
// takes no value and has one.
template <typename Option, std::size_t N>
bool TakeLongOption(const std::vector<std::string_view>& arguments, std::size_t& a, const LongOption<Option> (&known)[N],
                    bool* seen, std::string_view unknownHint, TakenOption<Option>& taken, std::string& error) {
    const std::string_view argument = arguments[a];
    const std::size_t equals = argument.find('=');
    taken = {};
    taken.name = argument.substr(0, equals);
    for (const LongOption<Option>& candidate : known) {
        if (candidate.name == taken.name) taken.known = &candidate;
    }
    if (!taken.known) {
        error = "unknown option '" + std::string(taken.name) + "'" + std::string(unknownHint);
        return false;
    }
    bool& given = seen[static_cast<std::size_t>(taken.known->option)];
    if (given) {
        error = std::string(taken.name) + " is given more than once";
        return false;
    }
    given = true;
    if (!taken.known->takesValue) {
        if (equals == std::string_view::npos) return true;
        error = std::string(taken.name) + " takes no value";
        return false;
    }
    if (equals != std::string_view::npos) {
        taken.value = argument.substr(equals + 1);
    } else if (a + 1 < arguments.size()) {
        taken.value = arguments[++a];
    }
    return true;
}

// --aspect's value, as both take it: "4:3" or "square". False, with one line in `error`, for any
// other.
inline bool TakeAspect(std::string_view value, PixelAspect& aspect, std::string& error) {
    if (value == "4:3" || value == "square") {
        aspect = value == "4:3" ? PixelAspect::Monitor : PixelAspect::Square;
        return true;
    }
    error = "--aspect takes 4:3 or square" + (value.empty() ? std::string() : ", not '" + std::string(value) + "'");
    return false;
}

}  // namespace tunnel
