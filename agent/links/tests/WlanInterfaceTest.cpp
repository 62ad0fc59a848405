#include "links/TInterface80211.h"
#include "links/TInterfaceNDIS.h"
#include "links/TInterfaceWirelessZeroConfig.h"
#include "links/WlanAdapters.h"

#include "platform/tests/TemporaryTerminalRoot.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/terminal/WlanAdapter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// A terminal whose WLAN radio is the simulated adapter: associated with
// "VEKNET" unless a test changes it.
class WlanInterface : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        auto control = Platform::SimulatorControl::ForCurrentTerminal();
        ASSERT_TRUE(control.Ok());
        m_control = *control;
    }

    void SetAdapter(const std::string& name, uint32_t type)
    {
        Platform::WlanAdapterSettings settings = Platform::LoadWlanAdapter();
        settings.Name = name;
        settings.InterfaceType = type;
        ASSERT_TRUE(Platform::SaveWlanAdapter(settings).Ok());
    }

    std::shared_ptr<Platform::SimulatorControl> m_control;
};

// The link check only looks: the radio stays on its network and keeps its
// network name (an older check disassociated it and set a fixed name).
TEST_F(WlanInterface, TheLinkCheckOfAn80211InterfaceLeavesTheRadioOnItsNetwork)
{
    VekAgent::TInterface80211 wlan(L"Wlan", L"");
    EXPECT_EQ(wlan.GetAdapterName(), L"WLAN1"); // found in the interface table
    ASSERT_TRUE(wlan.Connect());
    EXPECT_TRUE(wlan.IsConnected());
    EXPECT_TRUE(wlan.CheckLink());
    EXPECT_TRUE(wlan.Connect()); // open already: only the check
    EXPECT_EQ(wlan.GetNetworkName(), "VEKNET");
    EXPECT_TRUE(m_control->IsWlanAssociated());
    EXPECT_EQ(Platform::LoadWlanAdapter().Ssid, "VEKNET");
    EXPECT_FALSE(wlan.OnActivity());
    EXPECT_FALSE(wlan.HasIdleTimer());
}

TEST_F(WlanInterface, ARadioOffItsNetworkFailsTheCheckAndADisassociateTakesItOff)
{
    VekAgent::TInterface80211 wlan(L"Wlan", L"WLAN1");
    ASSERT_TRUE(wlan.Connect());
    ASSERT_TRUE(wlan.Disassociate());
    EXPECT_FALSE(m_control->IsWlanAssociated());
    EXPECT_FALSE(wlan.CheckLink());
    EXPECT_EQ(wlan.GetNetworkName(), ""); // on no network
    EXPECT_TRUE(wlan.IsConnected()); // the driver stays open
    m_control->SetWlanAssociated(true);
    EXPECT_TRUE(wlan.CheckLink());
}

TEST_F(WlanInterface, TheDriverIsHeldByOneInterfaceAtATime)
{
    VekAgent::TInterfaceNDIS first(L"First", L"WLAN1");
    VekAgent::TInterfaceNDIS second(L"Second", L"WLAN1");
    ASSERT_TRUE(first.Connect());
    EXPECT_FALSE(second.Connect()); // opened without sharing
    EXPECT_FALSE(second.IsConnected());
    EXPECT_TRUE(first.Disconnect());
    EXPECT_FALSE(first.Disconnect()); // not open any more
    EXPECT_TRUE(second.Connect());
}

TEST_F(WlanInterface, RequestsForAnotherAdapterOrWithoutOneFail)
{
    VekAgent::TInterfaceNDIS other(L"Other", L"ETH0");
    EXPECT_FALSE(other.Connect()); // the driver opens, the check fails
    EXPECT_TRUE(other.Disconnect());
    VekAgent::TInterfaceNDIS none(L"None", L"");
    EXPECT_FALSE(none.Connect());
}

TEST_F(WlanInterface, FindsTheAdapterByInterfaceTypeOrByAKnownName)
{
    struct Case {
        const char* Profile; // the terminal's profile
        std::string Adapter;
        uint32_t Type;
        const wchar_t* Found; // null: none
    };
    const Case cases[] = {
        { "", "WLAN1", Platform::kInterfaceTypeIeee80211, L"WLAN1" },
        { "", "Radio0", Platform::kInterfaceTypeIeee80211, L"Radio0" },
        // Not listed as 802.11: a known name only, compared in any case.
        { "", "bcmcf", Platform::kInterfaceTypeEthernet, L"BCMCF" },
        { "", "PCCARD\\Photon1", Platform::kInterfaceTypeEthernet, L"PCCARD\\PHOTON1" },
        { "", "BCMCF1", Platform::kInterfaceTypeEthernet, nullptr },
        { "[Network]\nAdapters=RNDISFN:USB Cable,Sdccf:SD radio\n", "ETH9", Platform::kInterfaceTypeEthernet, L"SDCCF" },
        { "[Wlan]\nPresent=0\n[Network]\nAdapters=RNDISFN:USB Cable\n", "WLAN1", Platform::kInterfaceTypeIeee80211,
            nullptr },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Adapter + " " + test.Profile);
        MakeFile("terminal.ini", test.Profile);
        SetAdapter(test.Adapter, test.Type);
        wchar_t name[40] = { L'?' };
        ASSERT_EQ(VekAgent::FindWlanAdapter(name, std::size(name)), test.Found != nullptr);
        if (test.Found) {
            EXPECT_EQ(std::wstring(name), test.Found);
        }
    }
    // A name cut to the room given, terminated.
    MakeFile("terminal.ini", "");
    SetAdapter("WLAN1", Platform::kInterfaceTypeIeee80211);
    wchar_t shortName[4] = {};
    ASSERT_TRUE(VekAgent::FindWlanAdapter(shortName, std::size(shortName)));
    EXPECT_EQ(std::wstring(shortName), L"WLA");
}

TEST_F(WlanInterface, WirelessZeroConfigListsAndQueriesTheRadioButHoldsNoLink)
{
    VekAgent::TInterfaceWirelessZeroConfig wzc(L"Wzc");
    EXPECT_TRUE(wzc.Connect());
    EXPECT_FALSE(wzc.IsConnected());
    EXPECT_FALSE(wzc.CheckLink());
    EXPECT_FALSE(wzc.Disconnect());

    WzcInterfaceKeyTable table {};
    ASSERT_EQ(wzc.EnumInterfaces(table), 0u);
    ASSERT_EQ(table.Count, 1u);
    WzcInterfaceEntry entry {};
    entry.Guid = table.Keys[0].Guid;
    uint32_t outFlags = 0;
    m_control->SetWlanQuality(17);
    ASSERT_EQ(wzc.QueryInterface(0, entry, outFlags), 0u);
    EXPECT_EQ(entry.MediaState, 0u);
    EXPECT_EQ(entry.Quality, 17u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry.Ssid), entry.SsidLength), "VEKNET");
    std::free(entry.Description);
    std::free(table.Keys[0].Guid);
    std::free(table.Keys[0].Description);
    std::free(table.Keys);

    // A terminal without a radio lists nothing, and the listing still succeeds.
    MakeFile("terminal.ini", "[Wlan]\nPresent=0\n");
    ASSERT_EQ(wzc.EnumInterfaces(table), 0u);
    EXPECT_EQ(table.Count, 0u);
    EXPECT_TRUE(wzc.Connect());
}

} // namespace
