/*
 * Exercises host name resolution with a fallback to a registry host table, reverse lookup,
 * ANSI/wide text conversion, host route creation and deletion, and echo-based pinging. Each
 * fixture owns a RecordingStack, which installs itself as the platform network stack when it is
 * built and removes itself when it is destroyed. The code under test therefore sees only the
 * names, adapters, routes and echo outcomes the test sets, and every call it makes is recorded for
 * the test to check afterward. Most tests walk a table of cases and clear the recorded lists
 * before each one. The last test makes a real route inside a private network namespace in a forked
 * child and reports each step through the child's exit code.
 */
#include "links/NameResolution.h"

#include "platform/NetStack.h"
#include "platform/Registry.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace VekAgent;

// A stand-in IP stack: names resolve from a table (dotted texts through the
// system's resolver, numerically, so no test touches the network), adapters
// and routes are what the test says, and every change is recorded.
class RecordingStack : public Platform::NetStack {
public:
    // Because installation happens in the constructor, the stack is active for the whole life of
    // any fixture that holds one; a test that needs the system resolver must unset it and then
    // restore it.
    RecordingStack() { Platform::SetNetStack(this); }
    ~RecordingStack() override { Platform::SetNetStack(nullptr); }

    int GetAddressInfo(
        const char* host, const char* service, const addrinfo* hints, addrinfo** result) override
    {
        Asked.push_back(host ? host : "(none)");
        std::string dotted = host ? host : "";
        if (auto known = Names.find(dotted); known != Names.end())
            dotted = known->second;
        uint32_t address = 0;
        if (host && !Platform::ParseDottedAddress(dotted, address))
            return 10014;
        // Copies the caller's hints and forces a numeric host and service, so the base resolver
        // never goes to the network; a null host is sent as the loopback text.
        addrinfo numeric = hints ? *hints : addrinfo {};
        numeric.ai_flags |= AI_NUMERICHOST | AI_NUMERICSERV;
        return NetStack::GetAddressInfo(host ? dotted.c_str() : "127.0.0.1", service, &numeric, result);
    }

    // Returns the adapter list exactly as the test set it.
    Platform::Result<std::vector<Platform::NetAdapter>> GetAdapters() override { return Adapters; }

    // Only names present in Indexes have an interface index; any other name gives FileNotFound,
    // which is how the wlan9 adapter is left without an index.
    Platform::Result<uint32_t> GetAdapterIndex(std::string_view name) override
    {
        auto found = Indexes.find(std::string(name));
        if (found == Indexes.end())
            return Platform::Error::FileNotFound;
        return found->second;
    }

    // The route is recorded before the result is chosen, so a refused create still appears in
    // Created.
    Platform::Status CreateRoute(const Platform::NetRoute& route) override
    {
        Created.push_back(route);
        return CreateFails ? Platform::Status(Platform::Error::AccessDenied) : Platform::Status();
    }

    // Ignores the destination and returns whatever Best the test set.
    Platform::Result<Platform::NetRoute> GetBestRoute(uint32_t) override { return Best; }

    Platform::Status DeleteRoute(const Platform::NetRoute& route) override
    {
        Deleted.push_back(route);
        return {};
    }

    // Records each destination and the payload, then hands out the queued outcomes in order; once
    // the queue is empty, every further echo reports Failed.
    Platform::EchoOutcome SendEcho(
        uint32_t destination, const std::vector<uint8_t>& payload, uint32_t) override
    {
        Echoes.push_back(destination);
        LastPayload = std::string(payload.begin(), payload.end());
        if (Outcomes.empty())
            return Platform::EchoOutcome::Failed;
        const Platform::EchoOutcome outcome = Outcomes.front();
        Outcomes.pop_front();
        return outcome;
    }

    std::map<std::string, std::string> Names; // name -> dotted address
    std::vector<std::string> Asked;
    std::vector<Platform::NetAdapter> Adapters;
    std::map<std::string, uint32_t> Indexes;
    std::vector<Platform::NetRoute> Created;
    std::vector<Platform::NetRoute> Deleted;
    Platform::NetRoute Best;
    bool CreateFails = false;
    std::deque<Platform::EchoOutcome> Outcomes;
    std::vector<uint32_t> Echoes;
    std::string LastPayload;
};

// Parses a dotted text into the stack's address form; a parse failure is reported as a test
// failure that names the text.
uint32_t Address(const char* dotted)
{
    uint32_t address = 0;
    EXPECT_TRUE(Platform::ParseDottedAddress(dotted, address)) << dotted;
    return address;
}

// Walks the result list to its first IPv4 entry and formats that entry's address; an empty string
// means there is no such entry or the list is null.
std::string FirstAddress(const addrinfo* list)
{
    for (; list; list = list->ai_next) {
        if (list->ai_family == AF_INET) {
            sockaddr_in in {};
            // Copies the address out of ai_addr into a local rather than casting the pointer to
            // sockaddr_in.
            std::memcpy(&in, list->ai_addr, sizeof in);
            return Platform::FormatDottedAddress(in.sin_addr.s_addr);
        }
    }
    return "";
}

class NameResolutionTest : public VekTest::TemporaryTerminalRoot {
protected:
    // Writes the value "ipaddr" under the host table key joined with the host name. The ASSERT
    // inside this void helper ends only the helper, not the test that called it.
    void SetHostTableValue(const std::wstring& host, const Platform::RegistryValue& value)
    {
        Platform::Registry registry;
        ASSERT_TRUE(
            registry.SetValue(Platform::RegistryRoot::LocalMachine, kHostTableKey + host, L"ipaddr", value)
                .Ok());
    }

    RecordingStack m_stack;
};

TEST_F(NameResolutionTest, UnknownNamesFallBackToTheRegistryHostTable)
{
    // A four-byte binary value; this is the form the host table fallback reads.
    Platform::RegistryValue address;
    address.Type = Platform::RegistryType::Binary;
    address.Bytes = { 192, 168, 1, 20 };
    SetHostTableValue(L"scanner-host", address);
    Platform::RegistryValue text;
    text.Type = Platform::RegistryType::Text;
    text.Text = L"192.168.1.21";
    SetHostTableValue(L"text-host", text);
    // Only known-host is in the stack's own table, so every other name has to come through the
    // registry.
    m_stack.Names["known-host"] = "10.1.2.3";

    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // The Asked lists show how a registry hit resolves: through a second call carrying the stored
    // dotted text. The SCANNER-HOST case shows the table lookup ignores case, and a Text-typed
    // value is not used.
    const struct {
        const wchar_t* Host;
        int Code;
        const char* Address;
        std::vector<std::string> Asked;
    } cases[] = {
        { L"known-host", 0, "10.1.2.3", { "known-host" } },
        { L"scanner-host", 0, "192.168.1.20", { "scanner-host", "192.168.1.20" } },
        { L"SCANNER-HOST", 0, "192.168.1.20", { "SCANNER-HOST", "192.168.1.20" } },
        { L"text-host", 10014, "", { "text-host" } }, // "ipaddr" must be binary
        { L"missing-host", 10014, "", { "missing-host" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Host)));
        // Cleared so that Asked holds only this case's calls.
        m_stack.Asked.clear();
        addrinfo* list = nullptr;
        ASSERT_EQ(ResolveHost(c.Host, L"5000", &hints, &list), c.Code);
        EXPECT_EQ(FirstAddress(list), c.Address);
        // A resolved entry must carry the port from the service text "5000".
        if (list) {
            sockaddr_in in {};
            std::memcpy(&in, list->ai_addr, sizeof in);
            EXPECT_EQ(ntohs(in.sin_port), 5000);
        }
        // Called on the null list of a failing case as well.
        FreeHostList(list);
        EXPECT_EQ(m_stack.Asked, c.Asked);
    }

    addrinfo* list = nullptr;
    // A 1100-character host and a 40-character service are both refused with 10022.
    EXPECT_EQ(ResolveHost(std::wstring(1100, L'h').c_str(), nullptr, &hints, &list), 10022)
        << "host too long";
    EXPECT_EQ(ResolveHost(L"known-host", std::wstring(40, L'9').c_str(), &hints, &list), 10022);
}

TEST_F(NameResolutionTest, AReverseLookupWritesWideTextsWithinTheCallersSizes)
{
    Platform::SetNetStack(nullptr); // the system's resolver, numerically only
    sockaddr_in in {};
    in.sin_family = AF_INET;
    in.sin_port = htons(5000);
    in.sin_addr.s_addr = Address("127.0.0.1");
    wchar_t host[64] = {};
    wchar_t service[16] = {};
    // The host and service sizes are passed in characters: 64 and 16.
    ASSERT_EQ(ReverseLookup(reinterpret_cast<sockaddr*>(&in), sizeof in, host, 64, service, 16,
                  NI_NUMERICHOST | NI_NUMERICSERV),
        0);
    EXPECT_STREQ(host, L"127.0.0.1");
    EXPECT_STREQ(service, L"5000");
    // The resolver gets half of each size: 16 characters leave 8 bytes,
    // too few for the address text.
    EXPECT_NE(
        ReverseLookup(reinterpret_cast<sockaddr*>(&in), sizeof in, host, 16, nullptr, 0, NI_NUMERICHOST), 0);
    // Restores the fixture's stack, which its destructor clears again at the end.
    Platform::SetNetStack(&m_stack);
}

// Each case must convert to wide text and back unchanged; the third case includes bytes above
// 0x7F.
TEST(TextConversion, TextsRoundTripThroughTheAnsiCodePage)
{
    const struct {
        const char* Narrow;
        const wchar_t* Wide;
    } cases[] = {
        { "", L"" },
        { "host-01.example", L"host-01.example" },
        { "Gr\xFC\xDF"
          "e \x80",
            L"Gr\u00fc\u00dfe \u20ac" },
    };
    for (const auto& c : cases) {
        wchar_t wide[32];
        char narrow[32];
        // On success, both conversions return their destination pointer.
        ASSERT_EQ(MultiByteToWide(wide, 32, c.Narrow), wide);
        EXPECT_STREQ(wide, c.Wide);
        ASSERT_EQ(WideToMultiByte(narrow, 32, wide), narrow);
        EXPECT_STREQ(narrow, c.Narrow);
    }
    // The buffer is preset to 'x' to show that a refused conversion writes nothing: "abcd" needs
    // five characters including the terminator, one more than the four given.
    wchar_t wide[4] = { L'x', L'x', L'x', L'x' };
    EXPECT_EQ(MultiByteToWide(wide, 4, "abcd"), nullptr) << "the terminator must fit too";
    EXPECT_EQ(wide[0], L'x');
    char narrow[4] = {};
    // "abc" fits in four bytes with its terminator, "abcd" does not, and a null source gives null.
    EXPECT_NE(WideToMultiByte(narrow, 4, L"abc"), nullptr);
    EXPECT_EQ(WideToMultiByte(narrow, 4, L"abcd"), nullptr);
    EXPECT_EQ(WideToMultiByte(narrow, 4, nullptr), nullptr);
}

// --- Host routes -------------------------------------------------------------------

class HostRouteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // eth0 holds two addresses and has a gateway, ppp0 is a PPP adapter, eth1 has no gateway,
        // and wlan9 is missing from Indexes.
        m_stack.Adapters = {
            { "eth0", Platform::kAdapterTypeEthernet, { "192.168.1.5", "192.168.2.5" }, "192.168.1.1" },
            { "ppp0", Platform::kAdapterTypePpp, { "10.64.0.7" }, "" },
            { "eth1", Platform::kAdapterTypeEthernet, { "172.16.0.9" }, "" },
            { "wlan9", Platform::kAdapterTypeEthernet, { "172.17.0.9" }, "" },
        };
        m_stack.Indexes = { { "eth0", 2 }, { "ppp0", 7 }, { "eth1", 3 } };
        m_stack.Names["host.example"] = "10.9.8.7";
    }

    RecordingStack m_stack;
};

TEST_F(HostRouteTest, RoutesGoThroughTheAdapterThatHoldsTheLocalAddress)
{
    // Each case gives a local address and a destination, and the interface index, type and next
    // hop of the one route expected; a null Expected means no route at all.
    const struct {
        const wchar_t* Local;
        const wchar_t* Destination;
        const char* Expected; // destination of the route made; null: none
        uint32_t Interface;
        uint32_t Type;
        const char* NextHop;
    } cases[] = {
        { L"192.168.2.5", L"10.0.0.5:5000", "10.0.0.5", 2, 4, "192.168.1.1" }, // Ethernet: via its gateway
        { L"10.64.0.7", L"10.0.0.5", "10.0.0.5", 7, 3, "0.0.0.0" }, // PPP: direct
        { L"172.16.0.9", L"host.example", "10.9.8.7", 3, 4, "0.0.0.0" }, // a name; no gateway
        { L"192.168.9.9", L"10.0.0.5", nullptr, 0, 0, nullptr }, // no adapter holds it
        { L"192.168.1", L"10.0.0.5", nullptr, 0, 0, nullptr }, // not an exact address
        { L"172.17.0.9", L"10.0.0.5", nullptr, 0, 0, nullptr }, // no interface index
        { L"192.168.1.5", L"unknown.example", nullptr, 0, 0, nullptr }, // destination not found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.Local) + L" -> " + c.Destination));
        m_stack.Created.clear();
        // AddHostRoute returns true only in the cases where a route was made.
        EXPECT_EQ(AddHostRoute(c.Local, c.Destination), c.Expected != nullptr);
        if (!c.Expected) {
            EXPECT_TRUE(m_stack.Created.empty());
            continue;
        }
        ASSERT_EQ(m_stack.Created.size(), 1u);
        const Platform::NetRoute& route = m_stack.Created[0];
        EXPECT_EQ(Platform::FormatDottedAddress(route.Destination), c.Expected);
        // Every route made is a host route: mask all ones, protocol 3 and every metric -1.
        EXPECT_EQ(route.Mask, 0xFFFFFFFFu);
        EXPECT_EQ(route.InterfaceIndex, c.Interface);
        EXPECT_EQ(route.Type, c.Type);
        EXPECT_EQ(Platform::FormatDottedAddress(route.NextHop), c.NextHop);
        EXPECT_EQ(route.Protocol, 3u);
        for (int32_t metric : route.Metrics)
            EXPECT_EQ(metric, -1);
    }
    m_stack.CreateFails = true; // a process without the privilege
    // A refused create makes AddHostRoute fail even though the route was asked for.
    EXPECT_FALSE(AddHostRoute(L"10.64.0.7", L"10.0.0.5"));
}

TEST_F(HostRouteTest, OnlyAHostRouteIsDeleted)
{
    // Best is a host route to the same address, so it is deleted; the port suffix on the text is
    // ignored.
    m_stack.Best.Destination = Address("10.0.0.5");
    m_stack.Best.Mask = 0xFFFFFFFFu;
    EXPECT_TRUE(DeleteHostRoute(L"10.0.0.5:5000"));
    ASSERT_EQ(m_stack.Deleted.size(), 1u);
    EXPECT_EQ(m_stack.Deleted[0].Destination, Address("10.0.0.5"));

    m_stack.Best.Destination = Address("10.0.0.0");
    m_stack.Best.Mask = Address("255.0.0.0");
    EXPECT_FALSE(DeleteHostRoute(L"10.0.0.5")) << "the network's route stays";
    EXPECT_FALSE(DeleteHostRoute(L"unknown.example"));
    EXPECT_EQ(m_stack.Deleted.size(), 1u);
}

TEST_F(HostRouteTest, PingTriesUntilAnAnswerOrTheAttemptsAreUsed)
{
    using Platform::EchoOutcome;
    // Only TimedOut leads to another attempt, and Attempts caps how many echoes are sent. With two
    // attempts, the queued Reply is never reached, and Failed stops at once.
    const struct {
        std::deque<EchoOutcome> Outcomes;
        int Attempts;
        bool Answered;
        size_t Sent;
    } cases[] = {
        { { EchoOutcome::Reply }, 3, true, 1 },
        { { EchoOutcome::TimedOut, EchoOutcome::TimedOut, EchoOutcome::Reply }, 3, true, 3 },
        { { EchoOutcome::TimedOut, EchoOutcome::TimedOut, EchoOutcome::Reply }, 2, false, 2 },
        { { EchoOutcome::Failed, EchoOutcome::Reply }, 3, false, 1 }, // any other failure ends it
    };
    for (const auto& c : cases) {
        m_stack.Outcomes = c.Outcomes;
        m_stack.Echoes.clear();
        // Sends a 30-byte payload to the resolved address with a 500 timeout.
        EXPECT_EQ(PingHost(L"host.example", 30, c.Attempts, 500), c.Answered);
        EXPECT_EQ(m_stack.Echoes.size(), c.Sent);
        // Checked after each case's echoes are counted; every case sends at least one echo.
        EXPECT_EQ(m_stack.Echoes.front(), Address("10.9.8.7"));
    }
    // The 30 bytes are the letters a through w (23 of them) followed by a through g again (7).
    EXPECT_EQ(m_stack.LastPayload, "abcdefghijklmnopqrstuvwabcdefg");
    m_stack.Echoes.clear();
    // An unresolvable name sends no echo at all.
    EXPECT_FALSE(PingHost(L"unknown.example", 32, 3, 500));
    EXPECT_TRUE(m_stack.Echoes.empty());
}

// A real host route, made in a network namespace of the test's own (in a
// child process): the loopback adapter holds 127.0.0.1, so a route to
// 127.0.0.9 goes through it. Where namespaces cannot be made, it is skipped.
TEST(HostRouteInNamespace, AddsAndDeletesARealHostRoute)
{
    // Step codes for the child's exit status; 77 means the namespace could not be made, and the
    // test is skipped.
    enum : int {
        kPassed = 0,
        kNoNamespace = 77,
        kNoLoopback = 78,
        kAddFailed = 79,
        kNotInTable = 80,
        kDeleteFailed = 81,
        kStillThere = 82
    };
    // The namespace change and the route happen in a forked child, so the test process keeps its
    // own network view.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit with a step code, which skips the exit-time handlers and
    // stdio buffers it copied from the parent.
    if (child == 0) {
        // A plain unshare needs privilege; the second try adds a user namespace so that an
        // unprivileged process can still get its own network namespace.
        if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            ::_exit(kNoNamespace);
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq request {};
        std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
        request.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        if (fd < 0 || ::ioctl(fd, SIOCSIFFLAGS, &request) != 0)
            ::_exit(kNoLoopback);
        ::close(fd);
        // Scans the kernel route table for a line that begins with adapter lo and the host route's
        // destination column.
        auto routed = [] {
            std::ifstream table("/proc/net/route");
            std::string line;
            while (std::getline(table, line))
                if (line.rfind("lo\t0900007F", 0) == 0)
                    return true;
            return false;
        };
        if (!AddHostRoute(L"127.0.0.1", L"127.0.0.9:5000"))
            ::_exit(kAddFailed);
        if (!routed())
            ::_exit(kNotInTable);
        if (!DeleteHostRoute(L"127.0.0.9"))
            ::_exit(kDeleteFailed);
        ::_exit(routed() ? kStillThere : kPassed);
    }
    // The parent requires a normal exit; the no-namespace code turns into a skip, and any other
    // code is reported against the step list.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kNoNamespace)
        GTEST_SKIP() << "no network namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), kPassed) << "step that failed: 79 add, 80 table, 81 delete, 82 left over, "
                                               "78 loopback";
}

} // namespace
