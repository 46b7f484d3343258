// The temporary names of files being written (process/temporary_name.h), which tunnelcap's files,
// tunnelicon's icons and the windows' screenshots and recordings share: beside the destination,
// hidden, naming the writer and the run, and within the file system's longest name.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "process/temporary_name.h"

namespace tunnel {
namespace {

TEST(TemporaryName, NamesTheWriterAndTheRun) {
    const std::string token = RunToken("glowtunnel");
    EXPECT_EQ(token.rfind("glowtunnel-" + std::to_string(getpid()) + "-", 0), 0u) << token;
    EXPECT_NE(RunToken("glowtunnel"), token) << "two runs of one process share a token";
    EXPECT_EQ(TemporaryName("glowtunnel-1234.png", token, 255), ".glowtunnel-1234.png." + token);
}

// Where ".NAME.TOKEN" is longer than the limit, the name is cut short (never inside a UTF-8
// character) and marked with a hash of the whole of it: within the limit, and apart from the
// temporary of any other name.
TEST(TemporaryName, KeepsWithinTheLongestNameAndApartFromOthers) {
    const std::string token = "tunnelcap-4711-0a1b2c3d";
    constexpr std::size_t kLimit = 255;
    const std::size_t fits = kLimit - 2 - token.size();  // the two dots
    EXPECT_EQ(TemporaryName(std::string(fits, 'x'), token, kLimit), "." + std::string(fits, 'x') + "." + token);
    const std::string cutA = TemporaryName(std::string(fits, 'x') + "a", token, kLimit);
    const std::string cutB = TemporaryName(std::string(fits, 'x') + "b", token, kLimit);
    EXPECT_LE(cutA.size(), kLimit);
    EXPECT_LE(cutB.size(), kLimit);
    EXPECT_NE(cutA, cutB);
    EXPECT_EQ(cutA.substr(cutA.size() - token.size() - 1), "." + token);
    // A name of two-byte characters (é), cut where the second byte of one would be the last kept.
    std::string accents;
    while (accents.size() < 300) accents += "\xc3\xa9";
    for (std::size_t limit = 100; limit < 104; ++limit) {
        const std::string cut = TemporaryName(accents, token, limit);
        EXPECT_LE(cut.size(), limit);
        const std::size_t mark = cut.find('~');
        ASSERT_NE(mark, std::string::npos) << cut;
        EXPECT_EQ((mark - 1) % 2, 0u) << "a character split at limit " << limit;
    }
}

}  // namespace
}  // namespace tunnel
