// Every frame 1..600 of every program, run through the real main program on the headless
// platform by tunnelcap, has the screen page of the reference lists, printed in their exact format;
// and the palette is the reference one. A program without reference frames is skipped, saying so;
// every reference is of a program.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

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
    if (!std::filesystem::exists(DataPath("crc-" + program + ".txt"))) GTEST_SKIP() << "no reference frames of " << program;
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

TEST(ReferenceFrames, AreOfTheProgramsOnly) {
    const std::regex reference("crc-(.+)\\.txt|palette-(.+)\\.bin|(.+)-frame[0-9]{4}\\.png|README\\.md");
    for (const auto& entry : std::filesystem::directory_iterator(DataPath(""))) {
        const std::string name = entry.path().filename();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(name, match, reference)) << name << " is none of the reference files";
        const std::string program = match[1].str() + match[2].str() + match[3].str();
        EXPECT_TRUE(name == "README.md" || FindProgram(program)) << name << ": no program " << program;
    }
}

}  // namespace
}  // namespace tunnel
