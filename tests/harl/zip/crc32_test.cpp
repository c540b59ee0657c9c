// The archive CRC-32: the standard check value, and a running CRC over pieces.
#include "harl/zip/crc32.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using Harl::Zip::Crc32;

// Each case starts from 0, the CRC of no data. The length is passed separately, so the single zero
// byte counts as data and does not end the string.
TEST(Crc32Test, KnownValues) {
    const struct {
        const char* description;
        std::string data;
        uint32_t expected;
    } cases[] = {
        {"nothing", "", 0x00000000u},
        {"check value", "123456789", 0xCBF43926u},
        {"one zero byte", std::string(1, '\0'), 0xD202EF8Du},
        {"pangram", "The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        EXPECT_EQ(Crc32(0, c.data.data(), c.data.size()), c.expected);
    }
}

TEST(Crc32Test, RunningCrcOverPiecesEqualsCrcOfTheWhole) {
    const std::string data = "The quick brown fox jumps over the lazy dog";
    // Cuts run from 0 to 43 inclusive, so each piece is empty once. An empty second piece must
    // hand back the CRC it was given unchanged.
    for (size_t cut = 0; cut <= data.size(); ++cut) {
        SCOPED_TRACE(cut);
        const uint32_t first = Crc32(0, data.data(), cut);
        EXPECT_EQ(Crc32(first, data.data() + cut, data.size() - cut), 0x414FA339u);
    }
}

} // namespace
