/*
 * Checks Crc16Update against fixed values for "123456789" with two starting values, checks that
 * two chained calls give the same result as one call over the whole data, and checks the result
 * for no data. With Partial true, the final complement is not applied.
 */
#include "core/Crc16Update.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Crc16Update, CatalogueValuesOfTheCheckString)
{
    const std::string check = "123456789";
    const struct {
        uint16_t Running;
        bool Partial;
        uint16_t Expected;
    } cases[] = {
        {0xFFFF, false, 0xB4C8}, // CRC-16/USB
        {0x0000, true, 0xBB3D},  // CRC-16/ARC
    };
    for (const auto& c : cases)
        EXPECT_EQ(Crc16Update(check.data(), check.size(), c.Running, c.Partial), c.Expected);
}

TEST(Crc16Update, TwoHalvesChainToTheWhole)
{
    const std::string data = "the agent's frame bytes";
    // The first half's result is passed on without the complement, and only the second call
    // finishes it.
    const uint16_t first = Crc16Update(data.data(), 10, 0xFFFF, true);
    EXPECT_EQ(Crc16Update(data.data() + 10, data.size() - 10, first, false),
              Crc16Update(data.data(), data.size(), 0xFFFF, false));
}

TEST(Crc16Update, EmptyDataIsTheComplementOfTheRunningValue)
{
    // With no bytes, a finishing call returns the complement of the running value (0x1234 gives
    // 0xEDCB), and a partial call returns it unchanged.
    EXPECT_EQ(Crc16Update(nullptr, 0, 0x1234, false), 0xEDCB);
    EXPECT_EQ(Crc16Update(nullptr, 0, 0x1234, true), 0x1234);
}

} // namespace
