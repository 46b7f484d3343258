// Tests run once per program: each case is printed and named by its program's name, so that test
// names stay the same from one run to the next.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "config.h"

namespace tunnel {

inline void PrintTo(const TunnelConfig* program, std::ostream* out) { *out << program->name; }

inline std::string ProgramName(const testing::TestParamInfo<const TunnelConfig*>& info) { return info.param->name; }

}  // namespace tunnel
