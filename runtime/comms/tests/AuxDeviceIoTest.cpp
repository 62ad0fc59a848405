// What the auxiliary devices do with bytes: the pattern reads and the print
// conversion of the base over a scripted device, and the socket device over
// real loopback sockets.
#include "comms/CVekAuxDeviceList.h"
#include "comms/CVekAuxSocket.h"

#include "platform/Socket.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// Hands out scripted chunks (each read takes at most one, and only as much
// of it as fits); 0 (time-out) once they are used up, or -1 when told to
// fail there. Keeps every write.
class ScriptedDevice : public CVekAuxDevice {
public:
    // The chunks move into a deque so a read can consume the front chunk in place. The validity
    // flag of the base is set here, so the device counts as usable with no settings.
    explicit ScriptedDevice(std::vector<std::string> chunks, bool failAtEnd = false)
        : CVekAuxDevice(L"S", L"SCRIPTED", L"")
        , m_chunks(chunks.begin(), chunks.end())
        , m_failAtEnd(failAtEnd)
    {
        m_valid = true;
    }
    // When FailWrites is set, a write answers false and records nothing. Otherwise each call is
    // kept as its own entry, so a test can check both the joined text (Written) and the size of
    // every single write.
    bool Write(std::span<const uint8_t> data) override
    {
        if (FailWrites)
            return false;
        Writes.emplace_back(data.begin(), data.end());
        return true;
    }
    // The time-out argument is ignored: the script alone decides. A read never spans two chunks,
    // so a pattern search sees the input split exactly as scripted. For example, "xxAAB" with a
    // 2-byte buffer gives "xx", then "AA", then "B", and only then is the chunk popped. Once the
    // chunks run out, a read answers 0, or -1 when failAtEnd was given.
    int32_t Read(std::span<uint8_t> buffer, int32_t) override
    {
        if (m_chunks.empty())
            return m_failAtEnd ? -1 : 0;
        std::string& chunk = m_chunks.front();
        const size_t n = std::min(chunk.size(), buffer.size());
        std::copy_n(chunk.begin(), n, buffer.begin());
        chunk.erase(0, n);
        if (chunk.empty())
            m_chunks.pop_front();
        return static_cast<int32_t>(n);
    }
    // Joins the writes in the order they were made.
    [[nodiscard]] std::string Written() const
    {
        std::string all;
        for (const std::string& w : Writes)
            all += w;
        return all;
    }
    // The bytes no read has taken yet, including the rest of a chunk that was read in part.
    [[nodiscard]] std::string Left() const
    {
        std::string all;
        for (const std::string& c : m_chunks)
            all += c;
        return all;
    }

    std::vector<std::string> Writes;
    bool FailWrites = false;

private:
    std::deque<std::string> m_chunks;
    bool m_failAtEnd;
};

// A start pattern, then the data up to an end pattern or a maximum, then
// trailing bytes: what each step answers and what is collected and left.
TEST(AuxDevicePatterns, StartMatchEndSearchAndSkipTakeExactlyTheirBytes)
{
    struct Case {
        const char* Name;
        std::vector<std::string> Input;
        const char* Start;
        const char* End;
        size_t Maximum;
        size_t Trailing;
        int32_t Outcome; // of the first step that is not 1, else 1
        const char* Collected;
        const char* Left;
        bool FailAtEnd = false;
    };
    // For example, "sliding start" goes like this. The start search passes "xxA" and matches at
    // "AB". The data runs up to "#", and the "#" is not collected. Skip(2) then takes "cc", so
    // "rest" stays unread. In "start in pieces", "A" followed by "x" restarts the match. With an
    // empty end pattern, the maximum of 3 then stops collecting after "123". In "trailing cut
    // short", Skip(2) takes only "b" before the script ends and answers 0.
    const Case cases[] = {
        { "sliding start", { "xxAAB", "data#", "cc", "rest" }, "AB", "#", 100, 2, 1, "data", "rest" },
        { "start in pieces", { "A", "xA", "B123" }, "AB", "", 3, 0, 1, "123", "" },
        { "no start pattern", { "hello#world" }, "", "#", 100, 0, 1, "hello", "world" },
        { "maximum ends the data", { "abcdef" }, "", "#", 4, 0, 1, "abcd", "ef" },
        { "end pattern of two", { "ab*", "*cd" }, "", "**", 100, 0, 1, "ab", "cd" },
        { "start never comes", { "xyz" }, "AB", "", 10, 0, 0, "", "" },
        { "end never comes", { "abc" }, "", "#", 10, 0, 0, "abc", "" },
        { "trailing cut short", { "a#b" }, "", "#", 10, 2, 0, "a", "" },
        { "read fails", { "ab" }, "", "#", 10, 0, -1, "ab", "", true },
    };
    // Each case gets a fresh device and a 64-byte buffer. The three steps are chained, so the
    // first answer other than 1 stops the chain, and the bytes collected up to that point are
    // still checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedDevice device(c.Input, c.FailAtEnd);
        std::vector<uint8_t> buffer(64);
        // SetBuffer hands the device the receive buffer. GetCount is then the number of bytes
        // collected into it, counted from its start, which is how the collected text is sliced out
        // below.
        ASSERT_TRUE(device.SetBuffer(buffer));
        int32_t outcome = device.MatchPattern(c.Start, -1);
        if (outcome == 1)
            outcome = device.FindPattern(c.End, c.Maximum, -1);
        if (outcome == 1)
            outcome = device.Skip(c.Trailing, -1);
        EXPECT_EQ(outcome, c.Outcome);
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(device.GetCount())),
            c.Collected);
        EXPECT_EQ(device.Left(), c.Left);
    }
    // No SetBuffer call here, so FindPattern answers -1 without consuming the script.
    ScriptedDevice unbuffered({ "abc" });
    EXPECT_EQ(unbuffered.FindPattern("", 3, -1), -1) << "no receive buffer";
}

// File writes the content to print.txt under the temporary terminal root and returns the path as
// seen from that root. Lookup knows two variables. B1's value is 1500 bytes long, which is longer
// than the output block the next test checks.
class AuxDevicePrint : public VekTest::TemporaryTerminalRoot {
protected:
    std::wstring File(const std::string& content)
    {
        MakeFile("print.txt", content);
        return L"\\print.txt";
    }
    static std::optional<std::string> Lookup(std::string_view name)
    {
        if (name == "A0")
            return std::string("value");
        if (name == "B1")
            return std::string(1500, 'v');
        return std::nullopt;
    }
};

TEST_F(AuxDevicePrint, SwitchesConvertReferencesEscapesAndLineEnds)
{
    using Switches = CVekAuxDevice::PrintSwitches;
    struct Case {
        const char* Name;
        const char* Content;
        Switches On;
        uint32_t Offset;
        int64_t Length;
        const char* Sent;
    };
    // Traced from "all on": "&A0" becomes "value" and "\41" becomes "A". "\4g" loses its backslash
    // and stays "4g", because only two upper-case hex digits make an escape. An unknown name keeps
    // its text but loses the "&". A "&" or "\" too close to the end of the file is copied
    // unchanged. With all four switches false, the references and escapes stay as written and the
    // line ends are dropped. With only the third switch false, each CR LF becomes LF.
    const Case cases[] = {
        { "all on", "x&A0\\41\\4g\r\n", {}, 0, -1, "xvalueA4g\r\n" },
        { "unknown variable drops the &", "&Z9!", {}, 0, -1, "Z9!" },
        { "lower-case hex is no escape", "\\4a", {}, 0, -1, "4a" },
        { "at the end: copied as they are", "ab&A", {}, 0, -1, "ab&A" },
        { "escape at the end", "ab\\4", {}, 0, -1, "ab\\4" },
        { "all off", "&A0\\41\r\n", { false, false, false, false }, 0, -1, "&A0\\41" },
        { "CR off turns CR LF into LF", "a\r\nb\r\n", { true, true, false, true }, 0, -1, "a\nb\n" },
        { "a part of the file", "0123456789", {}, 2, 7, "2345678" },
        { "offset past the end sends nothing", "0123", {}, 9, -1, "" },
        { "length past the end", "0123", {}, 1, 99, "123" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ScriptedDevice device({});
        // The device has no chunks because printing only writes. Every case answers 1, including
        // an offset past the end, which sends nothing.
        EXPECT_EQ(device.PrintFile(File(c.Content), c.Offset, c.Length, c.On, Lookup, -1), 1);
        EXPECT_EQ(device.Written(), c.Sent);
    }
}

TEST_F(AuxDevicePrint, LongFilesAndLongValuesKeepTheirOrderAcrossBlocks)
{
    // An escape that straddles the first 1024-byte piece, and a value longer
    // than the output block: the buffered bytes go before the value.
    std::string content(1022, 'a');
    // The backslash sits at index 1022 and its "1" at 1024, so the escape spans the first
    // 1024-byte piece and the next one.
    content += "\\41&B1z";
    ScriptedDevice device({});
    ASSERT_EQ(device.PrintFile(File(content), 0, -1, {}, Lookup, -1), 1);
    EXPECT_EQ(device.Written(), std::string(1022, 'a') + "A" + std::string(1500, 'v') + "z");
    // No write may exceed 1500 bytes. The 1023 buffered bytes and the 1500-byte value therefore
    // cannot leave in a single write, yet their order must hold.
    for (const std::string& write : device.Writes)
        EXPECT_LE(write.size(), 1500u);

    ScriptedDevice failing({});
    failing.FailWrites = true;
    // A write that fails makes PrintFile answer -1. A file that does not exist answers -1 as well.
    EXPECT_EQ(failing.PrintFile(File("data"), 0, -1, {}, Lookup, -1), -1);
    EXPECT_EQ(failing.PrintFile(L"\\missing.txt", 0, -1, {}, Lookup, -1), -1);
}

// A loopback listener the socket device connects to.
struct Listener {
    // Binding port 0 lets the system pick a free port. Settings then builds the device's settings
    // text from it: the kind, 0 as the second field, and the address with that port.
    Listener()
    {
        Socket = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
        EXPECT_TRUE(Socket->Bind("127.0.0.1", 0).Ok());
        EXPECT_TRUE(Socket->Listen(1).Ok());
    }
    std::wstring Settings() const { return L"TCP;0;127.0.0.1:" + std::to_wstring(Socket->GetLocalPort()); }
    std::unique_ptr<Platform::Socket> Socket;
};

TEST(AuxSocket, SettingsAreCheckedAndRebuilt)
{
    struct Case {
        const wchar_t* Settings;
        bool Valid;
        const wchar_t* Rebuilt;
    };
    for (const Case& c : {
             // Traced from the first case: an empty second field comes back as 0, and a missing
             // port comes back as 601. The kind names are checked with case ("tcp" is refused) and
             // only known kinds pass. A second field that is not a number, a port above 65535, or
             // a missing address makes Create answer false.
             Case { L"TCP;;10.1.2.3", true, L"TCP;0;10.1.2.3:601" }, // no port: 601
             Case { L"UDP;5000;127.0.0.1:7", true, L"UDP;5000;127.0.0.1:7" },
             Case { L"TCPSERVER;5000;127.0.0.1", true, L"TCPSERVER;5000;127.0.0.1:601" },
             Case { L"TCP;0;localhost:80", true, L"TCP;0;localhost:80" },
             Case { L"tcp;0;10.1.2.3:80", false, L"" },
             Case { L"FTP;0;10.1.2.3:80", false, L"" },
             Case { L"TCP;x;10.1.2.3:80", false, L"" },
             Case { L"TCP;0;10.1.2.3:70000", false, L"" },
             Case { L"TCP;0;", false, L"" },
         }) {
        // SCOPED_TRACE takes a narrow string, so the wide settings text goes through PrintToString
        // first.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Settings)));
        CVekAuxDeviceList list;
        EXPECT_EQ(list.Create(L"D", L"SOCKET", c.Settings), c.Valid);
        if (c.Valid) {
            EXPECT_EQ(list.FindByName(L"D")->GetParamText(), c.Rebuilt);
        }
    }
}

TEST(AuxSocket, ATcpDeviceExchangesBytesAndEndsWhenThePeerCloses)
{
    Listener listener;
    CVekAuxDeviceList list;
    ASSERT_TRUE(list.Create(L"D", L"SOCKET", listener.Settings()));
    CVekAuxDevice& device = *list.FindByName(L"D");
    // Open connects to the listener, and Accept returns the connection's far end as the peer the
    // test talks through.
    ASSERT_TRUE(device.Open());
    auto peer = listener.Socket->Accept();
    ASSERT_TRUE(peer);
    const std::string out = "hello|host";
    ASSERT_TRUE(device.Write(std::span(reinterpret_cast<const uint8_t*>(out.data()), out.size())));
    std::string got(out.size(), '\0');
    ASSERT_TRUE((*peer)->ReceiveExact(got.data(), got.size(), 10000).Ok());
    EXPECT_EQ(got, out);

    ASSERT_TRUE((*peer)->SendAll("<abc>", 5).Ok());
    std::vector<uint8_t> buffer(16);
    ASSERT_TRUE(device.SetBuffer(buffer));
    // "<" is matched and consumed. FindPattern then collects up to ">", leaving "abc" at the start
    // of the buffer.
    EXPECT_EQ(device.MatchPattern("<", -1), 1);
    EXPECT_EQ(device.FindPattern(">", 16, -1), 1);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 3), "abc");

    // An abort wakes a read that waits without limit: it answers 0.
    device.Abort();
    std::array<uint8_t, 4> some {};
    // After Abort, a read with no time-out limit answers 0 instead of waiting, and the connection
    // stays open.
    EXPECT_EQ(device.Read(some, -1), 0);
    EXPECT_TRUE(device.IsActive());

    (*peer)->ShutdownBoth();
    peer->reset();
    // Once the peer has shut down and gone, a read answers -1. The device becomes inactive by
    // itself and leaves the list's open devices with no Close call.
    EXPECT_EQ(device.Read(some, -1), -1);
    EXPECT_FALSE(device.IsActive());
    EXPECT_TRUE(list.GetOpenDevices().empty());
}

TEST(AuxSocket, OpenFailsWithoutAPeerAndASecondDeviceOfTheSameSettingsTakesTheSocketOver)
{
    CVekAuxDeviceList list;
    std::wstring settings;
    {
        // The listener is destroyed when this scope ends, so the saved settings name a port where
        // nothing listens.
        Listener gone;
        settings = gone.Settings();
    }
    ASSERT_TRUE(list.Create(L"D", L"SOCKET", settings));
    EXPECT_FALSE(list.FindByName(L"D")->Open()) << "nothing listens";
    EXPECT_FALSE(list.FindByName(L"D")->IsActive());

    Listener listener;
    ASSERT_TRUE(list.Create(L"A", L"SOCKET", listener.Settings()));
    ASSERT_TRUE(list.Create(L"B", L"SOCKET", listener.Settings()));
    CVekAuxDevice& first = *list.FindByName(L"A");
    CVekAuxDevice& second = *list.FindByName(L"B");
    ASSERT_TRUE(first.Open());
    auto peer = listener.Socket->Accept();
    ASSERT_TRUE(peer);
    // Opening B with the same settings as the open A leaves A inactive and only B in the open
    // list. The single Accept above is enough, and the byte B writes reaches that same peer.
    ASSERT_TRUE(second.Open());
    EXPECT_FALSE(first.IsActive());
    EXPECT_EQ(list.GetOpenDevices(), std::vector<CVekAuxDevice*> { &second });
    ASSERT_TRUE(second.Write(std::span(reinterpret_cast<const uint8_t*>("x"), 1)));
    char got = 0;
    ASSERT_TRUE((*peer)->ReceiveExact(&got, 1, 10000).Ok());
    EXPECT_EQ(got, 'x') << "the same connection";
}

// A port that nothing listens on now.
uint16_t FreePort()
{
    // The probe socket is closed on return, so the port is free only until something else binds
    // it.
    auto probe = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    EXPECT_TRUE(probe->Bind("127.0.0.1", 0).Ok());
    return probe->GetLocalPort();
}

// A client of the test's own: connected once the device listens.
std::unique_ptr<Platform::Socket> ConnectClient(uint16_t port)
{
    auto client = std::move(*Platform::Socket::Create(Platform::Socket::Kind::Tcp));
    // Answers nullptr when the connection fails, which the last check relies on once the device is
    // closed.
    return client->Connect("127.0.0.1", port, 10000).Ok() ? std::move(client) : nullptr;
}

TEST(AuxSocket, AServerDeviceServesOneClientAfterAnotherWithItsPatterns)
{
    const uint16_t port = FreePort();
    CVekAuxDeviceList list;
    // As a server, the device listens on the given port at the given address.
    ASSERT_TRUE(list.Create(L"S", L"SOCKET", L"TCPSERVER;" + std::to_wstring(port) + L";127.0.0.1"));
    CVekAuxDevice& device = *list.FindByName(L"S");
    ASSERT_TRUE(device.Open());
    // Before any client has connected, there is nobody to write to, so Write answers false.
    EXPECT_FALSE(device.Write(std::span(reinterpret_cast<const uint8_t*>("x"), 1))) << "no client yet";
    std::vector<uint8_t> buffer(16);
    for (const std::string message : { "abc", "second" }) {
        SCOPED_TRACE(message);
        auto client = ConnectClient(port);
        ASSERT_TRUE(client);
        // The leading ".." is skipped by the start match, which slides until it finds "<".
        const std::string framed = "..<" + message + ">";
        ASSERT_TRUE(client->SendAll(framed.data(), framed.size()).Ok());
        // The read waits for the client's bytes, whenever it was accepted.
        ASSERT_TRUE(device.SetBuffer(buffer));
        EXPECT_EQ(device.MatchPattern("<", -1), 1);
        EXPECT_EQ(device.FindPattern(">", 16, -1), 1);
        // GetCount is the length of the message between "<" and ">".
        EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + device.GetCount()), message);
        device.DropBuffer();
        const std::string reply = "got " + message;
        ASSERT_TRUE(device.Write(std::span(reinterpret_cast<const uint8_t*>(reply.data()), reply.size())));
        std::string got(reply.size(), '\0');
        ASSERT_TRUE(client->ReceiveExact(got.data(), got.size(), 10000).Ok());
        EXPECT_EQ(got, reply);
        // After this client shuts down, the next turn's client is served by the same open device.
        client->ShutdownBoth(); // the client leaves; the device waits for the next
    }
    EXPECT_TRUE(device.IsActive());
    // An abort ends a read that waits for a client.
    device.Abort();
    std::array<uint8_t, 4> some {};
    // An aborted read that is waiting for a client answers 0. After Close, the port refuses
    // connections.
    EXPECT_EQ(device.Read(some, -1), 0);
    ASSERT_TRUE(device.Close());
    EXPECT_FALSE(ConnectClient(port)) << "closed, the device no longer listens";
}

} // namespace
