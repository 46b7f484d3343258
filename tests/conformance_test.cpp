// Every frame 1..600 of every program, run through the real main program on the headless
// platform by tunnelcap, has the screen page of the reference lists, printed in their exact format;
// and the palette is the reference one. A program without reference frames is skipped, saying so;
// every reference is of a program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "program_param.h"
#include "programs.h"
#include "tool_run.h"

namespace tunnel {
namespace {

using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::ScratchFolder;

std::string DataPath(const std::string& name) { return std::string(TUNNEL_TEST_DATA) + "/conformance/" + name; }

class Conformance : public testing::TestWithParam<const TunnelConfig*> {};

TEST_P(Conformance, FramesAndPaletteMatchTheReference) {
    const std::string program = GetParam()->name;
    if (!std::filesystem::exists(DataPath("crc-" + program + ".txt"))) {
        GTEST_SKIP() << "no reference frames of " << program;
    }
    ScratchFolder folder;
    const auto result = RunTool({program, "--frames", "600", "--crc", "--palette", "palette.bin"}, {folder.Path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");

    const std::string expected = ReadFile(DataPath("crc-" + program + ".txt"));
    ASSERT_FALSE(expected.empty());
    if (result.out != expected) {
        // Name the first frame that differs.
        std::size_t line = 1;
        for (std::size_t i = 0; i < std::min(expected.size(), result.out.size()) && expected[i] == result.out[i]; ++i) {
            line += expected[i] == '\n';
        }
        FAIL() << program << ": the CRC list differs from the reference from line " << line << " on";
    }
    EXPECT_EQ(ReadFile(folder / "palette.bin"), ReadFile(DataPath("palette-" + program + ".bin")));
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, Conformance, testing::ValuesIn(kPrograms), ProgramName);

// The program a reference file is of: crc-<program>.txt, palette-<program>.bin or
// <program>-frameNNNN.png; empty for a file of none of those names.
std::string ProgramOfReference(const std::string& name) {
    const auto between = [&](std::string_view start, std::string_view end) {
        const bool fits = name.size() > start.size() + end.size() && name.starts_with(start) && name.ends_with(end);
        return fits ? name.substr(start.size(), name.size() - start.size() - end.size()) : std::string();
    };
    if (name.starts_with("crc-")) return between("crc-", ".txt");
    if (name.starts_with("palette-")) return between("palette-", ".bin");
    const std::size_t frame = name.rfind("-frame");
    const bool png = frame != std::string::npos && name.size() == frame + std::string_view("-frameNNNN.png").size() &&
                     name.ends_with(".png");
    return png ? name.substr(0, frame) : std::string();
}

TEST(ReferenceFrames, AreOfTheProgramsOnly) {
    for (const auto& entry : std::filesystem::directory_iterator(DataPath(""))) {
        const std::string name = entry.path().filename();
        if (name == "README.md") continue;
        const std::string program = ProgramOfReference(name);
        EXPECT_TRUE(FindProgram(program)) << name << " is the reference of no program";
    }
}

}  // namespace
}  // namespace tunnel
