// What the classic PCX, PCH, PCP and PCD store in the configured lists and
// read back.
#include "comms/ClassicCommParameters.h"
#include "comms/TCommThread.h"

#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"

#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

// The comm thread owns the configured lists that the tests read and change. TearDown starts it
// only at the end and tells it to quit at once, so the tests use its lists and setters while it is
// not running.
struct Parameters : ::testing::Test {
    TPathAliases aliases;
    TLogicalFiles files { aliases };
    TCommCompletion completion;
    TCommThread thread { files, completion, {} };
    TCommLists& lists = thread.GetLists();
    void TearDown() override
    {
        thread.Start();
        thread.PostQuit();
    }
};

TEST_F(Parameters, ProtocolTypesTakeTheirDefaultOrGivenVersion)
{
    struct Case {
        std::wstring_view Set;
        bool Stored;
        uint32_t Kind, Version;
        std::wstring_view ReadBack;
    } cases[] = {
        { L"VekNetTCP", true, 3, 20, L"VekNetTCP;20" },
        { L"VekNetTCP;11", true, 3, 11, L"VekNetTCP;11" },
        { L"veknetudpl", true, 1, 31, L"VekNetUDP;31" },
        { L"VekNetUDPW;30", true, 2, 30, L"VekNetUDPW;30" },
        { L"VekLink;10", true, 0, 10, L"VekLink;10" },
        { L"FTP", true, 4, 0, L"FTP" },
        { L"Telnet", false, 0, 0, L"" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetClassicProtocol(lists, L"Host", c.Set, L"512;2;800"), c.Stored) << c.Set.data();
        if (!c.Stored)
            continue;
        const TProtocolEntry* entry = lists.Protocols.Find(L"Host");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->Kind, c.Kind);
        EXPECT_EQ(entry->Version, c.Version);
        auto text = GetClassicProtocol(lists, L"Host");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->Type, c.ReadBack);
        EXPECT_EQ(text->Settings, L"512;2;800");
    }
    // A host with no protocol entry reads back as an empty optional.
    EXPECT_FALSE(GetClassicProtocol(lists, L"nobody"));
}

TEST_F(Parameters, ConnectionTypesMatchWithoutCaseAndWLanByPrefix)
{
    struct Case {
        std::wstring_view Type;
        bool Stored;
        uint32_t Kind;
        std::optional<std::wstring> ReadBack;
    } cases[] = {
        { L"direct", true, 0, L"Direct" },
        { L"PPP", true, 1, L"PPP" },
        { L"Gprs", true, 2, L"GPRS" },
        { L"wlan0", true, 3, std::nullopt },
        { L"LanCard", true, 4, std::nullopt },
        { L"Modem", false, 0, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetClassicConnection(lists, L"MyLink", c.Type, L"Dev", L"p"), c.Stored);
        if (!c.Stored)
            continue;
        EXPECT_EQ(lists.Connections.Find(L"MyLink")->Kind, c.Kind);
        auto text = GetClassicConnection(lists, L"MyLink");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->Type, c.ReadBack);
        EXPECT_EQ(text->Device, L"Dev");
    }
    EXPECT_EQ(lists.Connections.GetCount(), 2u) << "one entry, updated";
}

TEST_F(Parameters, HostAddressPairsFallBackToTheThreadsSubNetwork)
{
    // The thread's sub-network of 7 takes the place of a missing, empty or 0 sub-network in the
    // pair. For example, "5" becomes "007;005", while a given "2" stays. Both halves read back as
    // three zero-padded digits.
    thread.SetSubNetID(7);
    struct Case {
        std::wstring_view Pair;
        std::wstring_view ReadBack;
    } cases[] = {
        { L"5", L"007;005" },
        { L"2;99", L"002;099" },
        { L"0;12", L"007;012" },
        { L";12", L"007;012" },
    };
    for (const Case& c : cases) {
        SetClassicHost(thread, L"H", c.Pair, L"P", L"C", L"10.0.0.1:601", L"x");
        auto text = GetClassicHost(lists, L"H");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->AddressPair, c.ReadBack);
        EXPECT_EQ(text->Protocol, L"P");
        EXPECT_EQ(text->Connection, L"C");
        EXPECT_EQ(text->Address, L"10.0.0.1:601");
        EXPECT_EQ(text->Extra, L"x");
    }
}

TEST_F(Parameters, DevicesReadBackTheirTypeTextCutAtTheColon)
{
    // The type reads back from the device code, with the port cut at its colon. For example, port
    // "COM1:" gives "COM1", an IrCOMM device reads "IrCOMM" whatever its port, and a UDP socket
    // reads "SOCKET".
    thread.AddDevice(L"Port", kDeviceSerial, L"COM1:", L"9600");
    thread.AddDevice(L"Ir", kDeviceIrCOMM, L"COM3:", L"");
    thread.AddDevice(L"Sock", kDeviceSockUDP, L"", L"");
    EXPECT_EQ(GetClassicDevice(lists, L"Port")->Type, L"COM1");
    EXPECT_EQ(GetClassicDevice(lists, L"Port")->Parameters, L"9600");
    EXPECT_EQ(GetClassicDevice(lists, L"Ir")->Type, L"IrCOMM");
    EXPECT_EQ(GetClassicDevice(lists, L"Sock")->Type, L"SOCKET");
    EXPECT_FALSE(GetClassicDevice(lists, L"none"));
}

// What PCD records for a link reads back as it was given.
TEST_F(Parameters, DevicesRecordedByTheirTypeTextReadBackTheSame)
{
    struct Case {
        std::wstring_view Type;
        bool Stored;
        uint32_t Code;
        std::wstring_view Port;
    };
    // "COM" needs a number from 1 up with at most two digits ("COM0", "COM", "COM1x" and "COM1234"
    // are refused), and a serial port is stored with a trailing colon. The other names match with
    // case. "SOCKET" is refused here even though it reads back for socket devices.
    const Case cases[] = {
        { L"COM1", true, kDeviceSerial, L"COM1:" },
        { L"COM12", true, kDeviceSerial, L"COM12:" },
        { L"RawIR", true, kDeviceRawIR, L"RawIR" },
        { L"IrCOMM", true, kDeviceIrCOMM, L"IrCOMM" },
        { L"IrLPT", true, kDeviceIrLPT, L"IrLPT" },
        { L"BTVCOMM", true, kDeviceBluetooth, L"BTVCOMM" },
        { L"USB", true, kDeviceSerialUSB, L"USB" },
        { L"ADC", true, kDeviceRawScan, L"ADC" },
        { L"COM0", false, 0, L"" },
        { L"COM", false, 0, L"" },
        { L"COM1x", false, 0, L"" },
        { L"COM1234", false, 0, L"" },
        { L"btvcomm", false, 0, L"" },
        { L"SOCKET", false, 0, L"" },
    };
    for (const Case& c : cases) {
        const std::wstring name = L"D" + std::wstring(c.Type);
        EXPECT_EQ(SetClassicDevice(lists, name, c.Type, L"9600;8"), c.Stored) << Platform::WideToUtf8(c.Type);
        const TDeviceEntry* entry = lists.Devices.Find(name);
        // An entry exists exactly when the text was stored, so a refused text adds nothing to the
        // list.
        ASSERT_EQ(entry != nullptr, c.Stored) << Platform::WideToUtf8(c.Type);
        if (!c.Stored)
            continue;
        EXPECT_EQ(entry->Type, c.Code);
        EXPECT_EQ(entry->Port, c.Port);
        EXPECT_EQ(GetClassicDevice(lists, name)->Type, c.Type);
        EXPECT_EQ(GetClassicDevice(lists, name)->Parameters, L"9600;8");
    }
}

} // namespace
