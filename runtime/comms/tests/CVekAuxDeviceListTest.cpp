/*
 * Checks the list of auxiliary devices. It covers which type texts Create accepts, lookup by exact
 * name, replacing a device that has the same name, the newest-first list of open devices, and
 * freeing owned devices. It also covers which type texts make ReleaseForType offer open devices.
 * ProbeDevice writes its destruction and each ReleaseFor call into a log the test owns, so their
 * order can be checked. AddProbe hands ownership to the list and returns a reference that stays
 * good while the list holds the device. The last tests cover the label channel without a session
 * and the raw channel's baud code and mode.
 */
#include "comms/CVekAuxADCRaw.h"
#include "comms/CVekAuxADCScan.h"
#include "comms/CVekAuxDevice.h"
#include "comms/CVekAuxDeviceList.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

// A device that opens without hardware and records what it is offered and
// when it ends.
class ProbeDevice : public CVekAuxDevice {
public:
    ProbeDevice(std::wstring_view name, std::vector<std::wstring>& log)
        : CVekAuxDevice(name, L"PROBE", L""), m_log(log)
    {
        m_valid = true;
    }
    // The log entry is how the tests see when and in what order the list frees a device.
    ~ProbeDevice() override { m_log.push_back(L"gone " + GetName()); }
    // Records the type of the device it is asked to give way to. In the ReleaseForType test that
    // type is ADC whatever type text was passed.
    void ReleaseFor(CVekAuxDevice& other) override { m_log.push_back(GetName() + L" offered " + other.GetType()); }

private:
    // A reference, so the log must outlive every probe, including probes the list frees when it is
    // destroyed.
    std::vector<std::wstring>& m_log;
};

ProbeDevice& AddProbe(CVekAuxDeviceList& list, std::wstring_view name, std::vector<std::wstring>& log)
{
    // The reference is taken before the move, because the unique_ptr is empty once the list owns
    // the device.
    auto device = std::make_unique<ProbeDevice>(name, log);
    ProbeDevice& held = *device;
    list.Add(std::move(device));
    return held;
}

TEST(AuxDeviceList, CreateKeepsOnlyKnownTypesAndFindsByExactName)
{
    CVekAuxDeviceList list;
    EXPECT_TRUE(list.Create(L"SCANSVC", L"SCANSVC", L""));
    const struct {
        const wchar_t* Type;
    } refused[] = {{L"scansvc"}, {L"PRINTER"}, {L""}};
    for (const auto& c : refused)
        EXPECT_FALSE(list.Create(L"Other", c.Type, L"")) << c.Type;
    EXPECT_EQ(list.GetCount(), 1u);

    CVekAuxDevice* device = list.FindByName(L"SCANSVC");
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetType(), L"SCANSVC");
    EXPECT_EQ(device->GetParamText(), L"");
    EXPECT_TRUE(device->IsValid());
    EXPECT_FALSE(device->IsActive());
    EXPECT_EQ(device->GetOwner(), &list);
    EXPECT_EQ(list.FindByName(L"scansvc"), nullptr); // case counts
    EXPECT_EQ(list.FindByName(L"Other"), nullptr);
}

TEST(AuxDeviceList, ANewDeviceReplacesOneOfTheSameNameEvenWhenRefused)
{
    std::vector<std::wstring> log;
    CVekAuxDeviceList list;
    ProbeDevice& old = AddProbe(list, L"S1", log);
    ASSERT_TRUE(old.Open());

    // Creating a device under an existing name frees the old device first (the "gone S1" entry)
    // and takes it out of the open list, even though it was open.
    EXPECT_TRUE(list.Create(L"S1", L"SCANSVC", L""));
    EXPECT_EQ(log, std::vector<std::wstring>{L"gone S1"});
    EXPECT_TRUE(list.GetOpenDevices().empty()); // the open one left the open list
    ASSERT_NE(list.FindByName(L"S1"), nullptr);
    EXPECT_EQ(list.FindByName(L"S1")->GetType(), L"SCANSVC");

    // The old device goes first, so an unusable replacement leaves none.
    EXPECT_FALSE(list.Create(L"S1", L"NOSUCH", L""));
    EXPECT_EQ(list.FindByName(L"S1"), nullptr);
    EXPECT_EQ(list.GetCount(), 0u);
}

TEST(AuxDeviceList, OpenDevicesAreListedNewestFirstAndCloseLeavesTheList)
{
    std::vector<std::wstring> log;
    CVekAuxDeviceList list;
    ProbeDevice& a = AddProbe(list, L"A", log);
    ProbeDevice& b = AddProbe(list, L"B", log);
    ASSERT_TRUE(a.Open());
    ASSERT_TRUE(b.Open());
    ASSERT_TRUE(a.Open()); // opened again: newest again, listed once
    // A reopened device moves to the front rather than appearing twice, so A now comes before B.
    EXPECT_EQ(list.GetOpenDevices(), (std::vector<CVekAuxDevice*>{&a, &b}));
    EXPECT_TRUE(a.IsActive());

    ASSERT_TRUE(a.Close());
    EXPECT_FALSE(a.IsActive());
    EXPECT_EQ(list.GetOpenDevices(), (std::vector<CVekAuxDevice*>{&b}));
}

TEST(AuxDeviceList, TheListFreesEveryDeviceWhenItEnds)
{
    std::vector<std::wstring> log;
    {
        CVekAuxDeviceList list;
        AddProbe(list, L"A", log);
        ASSERT_TRUE(AddProbe(list, L"B", log).Open());
    }
    // B, added second and the only one opened, is freed before A.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"gone B", L"gone A"}));
}

TEST(AuxDeviceList, ReleaseForTypeOffersTheAgentsDeviceToOpenDevicesOnly)
{
    const struct {
        const wchar_t* Type;
        bool Offered;
    } cases[] = {{L"COM1", true}, {L"ADC", true}, {L"SOCKET", false}, {L"adc", false}};
    for (const auto& c : cases) {
        std::vector<std::wstring> log;
        CVekAuxDeviceList list;
        ASSERT_TRUE(AddProbe(list, L"Open", log).Open());
        AddProbe(list, L"Closed", log);
        list.ReleaseForType(c.Type);
        const std::vector<std::wstring> expected =
            c.Offered ? std::vector<std::wstring>{L"Open offered ADC"} : std::vector<std::wstring>{};
        EXPECT_EQ(log, expected) << c.Type;
    }
}

TEST(AuxDeviceList, TheLabelChannelWithoutASessionReadsNothingAndCannotWrite)
{
    CVekAuxDeviceList list;
    ASSERT_TRUE(list.Create(L"SCANSVC", L"SCANSVC", L""));
    CVekAuxDevice& device = *list.FindByName(L"SCANSVC");
    const uint8_t label[] = {'K', 'B', '|', '1', '2', '3'};
    // The label channel has not been opened, so Write answers false and Read answers 0 within its
    // time-out of 10.
    EXPECT_FALSE(device.Write(label));
    uint8_t buffer[8];
    EXPECT_EQ(device.Read(buffer, 10), 0);
}

// A type beginning "COM" makes the scan service's raw-channel device: the
// baud rate gives the service's rate code (one it has none for keeps
// 115200's), the sixth field the mode; a mode other than 0 to 3 makes none.
TEST(AuxDeviceList, TheRawChannelDeviceReadsItsBaudRateAndMode)
{
    const struct {
        const wchar_t* Type;
        const wchar_t* Settings;
        bool Made;
        uint8_t BaudCode;
        int Mode;
    } cases[] = {
        { L"COM1", L"", true, 10, 2 },
        { L"COM1", L"9600", true, 0, 2 },
        { L"COM7", L"1200;;;;;3", true, 5, 3 },
        { L"COMX", L"2400;8;N;1;N;0", true, 5, 0 },
        { L"COM1", L"600", true, 3, 2 },
        { L"COM1", L"57600;;;;;1", true, 9, 1 },
        { L"COM1", L"1199", true, 10, 2 },
        { L"COM1", L"fast", true, 10, 2 },
        { L"COM1", L"9600;;;;;4", false, 0, 0 },
        { L"COM1", L"9600;;;;;22", false, 0, 0 },
        { L"COM1", L"9600;;;;3", true, 0, 2 }, // the fifth field is not the mode
        { L"com1", L"9600", false, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.Type, c.Type + std::wcslen(c.Type)) << " "
                                        << std::string(c.Settings, c.Settings + std::wcslen(c.Settings)));
        CVekAuxDeviceList list;
        // Modes 4 and 22 and the lower-case "com1" make no device, so Create answers false and the
        // case ends there.
        ASSERT_EQ(list.Create(L"AR", c.Type, c.Settings), c.Made);
        if (!c.Made)
            continue;
        auto* device = dynamic_cast<CVekAuxADCRaw*>(list.FindByName(L"AR"));
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->GetBaudCode(), c.BaudCode);
        EXPECT_EQ(device->GetMode(), c.Mode);
        uint8_t buffer[8];
        // The device was never opened: a read answers -1 and a write answers false.
        EXPECT_EQ(device->Read(buffer, 0), -1); // not open
        EXPECT_FALSE(device->Write(std::span<const uint8_t>(buffer, 1)));
    }
}

} // namespace
