#include "DeviceTestTerminal.h"

#include "wlan/TWLanSymbol.h"

#include <cstring>

// The pairs sit on both sides of each step: 4/5, 8/9, 14/15, 20/21 and 26/27. Anything above 26,
// up to 65535, gives -50.
TEST(WLan, SignalQualityBecomesDbm)
{
    struct Case {
        uint16_t Quality;
        int Dbm;
    } cases[] = { { 0, -100 }, { 4, -100 }, { 5, -90 }, { 8, -90 }, { 9, -80 }, { 14, -80 }, { 15, -70 },
        { 20, -70 }, { 21, -60 }, { 26, -60 }, { 27, -50 }, { 65535, -50 } };
    for (const Case& c : cases)
        EXPECT_EQ(TWLanSymbol::QualityToDbm(c.Quality), c.Dbm) << c.Quality;
}

// The text is prefilled with 'x', so all 18 bytes, zero included, must be written. The signal
// follows each quality change on the next call. Once association is lost, the signal is 0.
TEST(WLan, AnswersFromTheRadio)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    LoadedLibrary library("VekWLanSBL.so");
    auto associated = library.Get<int (*)()>("VEKWLAN_IsAssociated");
    auto mac = library.Get<int (*)(char*)>("VEKWLAN_GetAdapterMacAddress");
    auto signal = library.Get<int (*)()>("VEKWLAN_GetSignalStrength");
    char text[18];
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(mac(text), 0);
    EXPECT_EQ(std::string(text, 18), std::string("00-A0-F8-12-34-56", 18));
    EXPECT_EQ(associated(), 1);
    EXPECT_EQ(signal(), -60);
    terminal.Control().SetWlanQuality(4);
    EXPECT_EQ(signal(), -100);
    terminal.Control().SetWlanAssociated(false);
    EXPECT_EQ(associated(), 0);
    EXPECT_EQ(signal(), 0); // not a dBm value
    EXPECT_EQ(mac(nullptr), 0);
}

// Without an adapter, every query answers 0 and the MAC buffer keeps its old text. GetDllVersion
// copies the version with its zero, 19 bytes in all.
TEST(WLan, WithoutAnAdapterNothingIsReady)
{
    DeviceTestTerminal terminal("[Wlan]\nPresent=0\n");
    LoadedLibrary library("VekWLanSBL.so");
    char text[18] = "unchanged";
    EXPECT_EQ(library.Get<int (*)()>("VEKWLAN_IsAssociated")(), 0);
    EXPECT_EQ(library.Get<int (*)()>("VEKWLAN_GetSignalStrength")(), 0);
    EXPECT_EQ(library.Get<int (*)(char*)>("VEKWLAN_GetAdapterMacAddress")(text), 0);
    EXPECT_STREQ(text, "unchanged");
    char version[19];
    library.Get<char* (*)(char*)>("GetDllVersion")(version);
    EXPECT_EQ(std::string(version, 19), std::string("3.30.00-001 w5 SBL", 19));
}
