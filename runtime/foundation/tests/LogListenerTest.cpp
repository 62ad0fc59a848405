// The logger's listener end to end: a reader on 127.0.0.1 logs in (OPEN and
// CHAP), receives the header and live lines, and sends one-byte commands.
//
// The logger thread runs on the manual clock: the reader pumps it (advancing
// the clock a few milliseconds at a time) while it waits for bytes, so the
// 25 ms passes run without real time passing. The one-second limit of the
// challenge's answer runs on real time, whatever the clock does. Each test
// listens on a port that was free a moment before.
#include "foundation/CVekLogger.h"

#include "foundation/Checksums.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

namespace {

using Authentication = CVekLogger::Authentication;

// Far beyond what a loaded machine needs: reaching it means a hang.
constexpr auto kRealTimeBound = std::chrono::seconds(30);

// Runs the logger's passes until done() holds; false after a generous bound
// of real time (a dropped challenge takes a second of it).
bool Pump(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kRealTimeBound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        Platform::AdvanceClock(5);
        std::this_thread::yield();
    }
    return done();
}

// Waits for done() with the clock standing still; false after the bound.
bool WaitWithoutTheClock(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + kRealTimeBound;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Like Pump, but the clock moves at most clockMs in all; after that it only
// waits (real time) for the logger thread to finish what is due.
bool PumpWithin(uint32_t clockMs, const std::function<bool()>& done)
{
    uint32_t advanced = 0;
    for (int i = 0; i < 100000; ++i) {
        if (done())
            return true;
        if (advanced < clockMs) {
            Platform::AdvanceClock(5);
            advanced += 5;
            // A real pause per step: a thread that waits on the clock gets to
            // start its next wait before the clock has run past it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    return done();
}

uint16_t FreePort()
{
    auto socket = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
    if (!socket || !socket.Value()->Bind("127.0.0.1", 0))
        return 0;
    return socket.Value()->GetLocalPort();
}

class Reader {
public:
    explicit Reader(uint16_t port)
    {
        auto created = Platform::Socket::Create(Platform::Socket::Kind::Tcp);
        if (created && created.Value()->Connect("127.0.0.1", port))
            m_socket = std::move(created.Value());
    }

    [[nodiscard]] bool Connected() const { return m_socket != nullptr; }
    [[nodiscard]] const std::string& Received() const { return m_received; }
    void Clear() { m_received.clear(); }

    void Send(std::string_view bytes)
    {
        ASSERT_TRUE(m_socket->SendAll(bytes.data(), bytes.size()).Ok());
    }

    // Takes what has arrived; false once the logger closed the stream.
    bool Drain()
    {
        while (!m_closed) {
            const auto ready = m_socket->PollReadable(0);
            if (!ready || !ready.Value())
                return true;
            char bytes[4096];
            const auto got = m_socket->Receive(bytes, sizeof bytes, 0);
            if (!got || got.Value() == 0)
                m_closed = true;
            else
                m_received.append(bytes, got.Value());
        }
        return false;
    }

    bool WaitFor(std::string_view text)
    {
        return Pump([&] {
            Drain();
            return m_received.find(text) != std::string::npos;
        });
    }

    bool WaitClosed()
    {
        return Pump([&] { return !Drain(); });
    }

    // Answers the challenge: the right digest for password, then spoil()
    // may change the 21 bytes before they go.
    bool AnswerChallenge(const std::string& password,
                         const std::function<void(std::string&)>& spoil = nullptr)
    {
        if (!Pump([&] {
                const auto ready = m_socket->PollReadable(0);
                return ready && ready.Value();
            }))
            return false;
        uint8_t head[3];
        if (!m_socket->ReceiveExact(head, 3).Ok())
            return false;
        EXPECT_EQ(head[0], 0x06);
        EXPECT_EQ(head[2], 0x02);
        EXPECT_GE(head[1], 16);
        EXPECT_LE(head[1], 64);
        uint8_t challenge[64];
        if (!m_socket->ReceiveExact(challenge, head[1]).Ok())
            return false;
        uint8_t key[64] = {};
        std::memcpy(key, password.data(), std::min<size_t>(password.size(), 64));
        uint8_t digest[20];
        HmacSha1(key, challenge, head[1], digest);
        std::string response(1, '\x02');
        response.append(reinterpret_cast<const char*>(digest), 20);
        if (spoil)
            spoil(response);
        Send(response);
        return true;
    }

private:
    std::unique_ptr<Platform::Socket> m_socket;
    std::string m_received;
    bool m_closed = false;
};

class LogListener : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        Platform::UseManualClock(5000);
        m_port = FreePort();
        ASSERT_NE(m_port, 0);
        m_logger = std::make_unique<CVekLogger>();
        m_logger->SaveListenerSettings(m_port, false);
    }
    void TearDown() override
    {
        m_logger.reset();
        Platform::UseRealClock();
        TemporaryTerminalRoot::TearDown();
    }

    void StartListening()
    {
        ASSERT_TRUE(m_logger->Start());
        ASSERT_TRUE(Pump([&] { return m_logger->GetListeningPort() == m_port; }));
    }

    // A reader let in with the default password.
    std::unique_ptr<Reader> LogIn()
    {
        auto reader = std::make_unique<Reader>(m_port);
        EXPECT_TRUE(reader->Connected());
        EXPECT_TRUE(reader->AnswerChallenge(CVekLogger::kDefaultPassword));
        EXPECT_TRUE(reader->WaitFor("\tVER\tLOG\t\t1\r\n"));
        return reader;
    }

    uint16_t m_port = 0;
    std::unique_ptr<CVekLogger> m_logger;
};

TEST_F(LogListener, AnOpenReaderGetsTheHeaderAndThenOnlyLinesLoggedWhileConnected)
{
    ASSERT_TRUE(m_logger->SaveAuthenticationSettings(Authentication::Open, L"", false));
    m_logger->SetComponentVersion(L"RES", L"VekRes.dll", L"1.2");
    m_logger->SetComponentVersion(L"res", L"VekRes.dll", L"1.3"); // same record, any case
    m_logger->SetInfoA(L"VEK_PLATFORM", "Linux");
    m_logger->SetInfo(L"OEM_PLATFORM", L"Sim\u00e9");
    m_logger->SetModeBits(CVekLogger::kModeWriteFiles);
    m_logger->Log("LOG", "before");
    StartListening();

    Reader reader(m_port);
    ASSERT_TRUE(reader.Connected());
    ASSERT_TRUE(reader.WaitFor("OEM_PLATFORM\tSim\xe9\r\n"));
    const std::regex header(
        "\\d{10}\tNOW\t\\d{17}\r\n"
        "\\d{10}\tVER\tLOG\t\t1\r\n"
        "\\d{10}\tVER\tRES\tVekRes.dll\t1.3\r\n"
        "\\d{10}\tINF\tVEK_PLATFORM\tLinux\r\n"
        "\\d{10}\tINF\tOEM_PLATFORM\tSim\xe9\r\n");
    EXPECT_TRUE(std::regex_match(reader.Received(), header)) << reader.Received();
    EXPECT_NE(m_logger->GetMode() & CVekLogger::kModeListenerClient, 0u);

    m_logger->Log("LOG", "live %d", 7);
    ASSERT_TRUE(reader.WaitFor("\tLOG\tlive 7\r\n"));
    EXPECT_EQ(reader.Received().find("before"), std::string::npos);
}

TEST_F(LogListener, ChapLetsInOnlyAReaderThatProvesThePassword)
{
    struct Case {
        const char* Name;
        std::string Password;
        std::function<void(std::string&)> Spoil;
        bool LetIn;
    };
    const Case cases[] = {
        {"right digest", CVekLogger::kDefaultPassword, nullptr, true},
        {"one digest byte wrong", CVekLogger::kDefaultPassword, [](std::string& r) { r[20] ^= 1; }, false},
        {"first byte not 0x02", CVekLogger::kDefaultPassword, [](std::string& r) { r[0] = 0x03; }, false},
        {"another password", "secret", nullptr, false},
        {"answer cut short and then silence", CVekLogger::kDefaultPassword,
         [](std::string& r) { r.resize(10); }, false},
    };
    StartListening();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Reader reader(m_port);
        ASSERT_TRUE(reader.Connected());
        ASSERT_TRUE(reader.AnswerChallenge(c.Password, c.Spoil));
        if (c.LetIn) {
            EXPECT_TRUE(reader.WaitFor("\tVER\tLOG\t\t1\r\n"));
        } else {
            EXPECT_TRUE(reader.WaitClosed());
            EXPECT_EQ(reader.Received(), ""); // dropped without a word
        }
    }
}

TEST_F(LogListener, APeerSilentAfterTheChallengeIsDroppedAfterASecondOfRealTimeThoughTheClockStandsStill)
{
    StartListening();
    const uint64_t clock = Platform::ClockNowMs();
    const auto connected = std::chrono::steady_clock::now();
    Reader silent(m_port);
    Reader next(m_port); // waits behind the silent one
    ASSERT_TRUE(silent.Connected());
    ASSERT_TRUE(next.Connected());
    ASSERT_TRUE(WaitWithoutTheClock([&] { return !silent.Drain(); })) << "the silent peer was never dropped";
    // The challenge and nothing more, after the peer's whole second.
    ASSERT_GE(silent.Received().size(), 3u);
    EXPECT_EQ(silent.Received().size(), 3u + uint8_t(silent.Received()[1]));
    EXPECT_GE(std::chrono::steady_clock::now() - connected, std::chrono::milliseconds(1000));
    EXPECT_EQ(m_logger->GetMode() & CVekLogger::kModeListenerClient, 0u);
    // The next peer is challenged in turn, still without the clock.
    ASSERT_TRUE(WaitWithoutTheClock([&] {
        next.Drain();
        return next.Received().size() >= 3;
    }));
    EXPECT_EQ(Platform::ClockNowMs(), clock);
}

TEST_F(LogListener, AChallengeWaitingForItsAnswerDoesNotHoldUpTheFiles)
{
    m_logger->SetModeBits(CVekLogger::kModeWriteFiles);
    StartListening();
    Reader silent(m_port);
    ASSERT_TRUE(Pump([&] {
        silent.Drain();
        return silent.Received().size() >= 3; // challenged, and never answers
    }));
    m_logger->Log("LOG", "while challenging");
    // Inside the one-second challenge limit, however slowly the thread runs.
    ASSERT_TRUE(PumpWithin(900, [&] {
        return ReadHost("My Documents/Vek.log/VekClient001.log").find("while challenging") != std::string::npos;
    }));
    EXPECT_TRUE(silent.Drain()); // written while the challenge still waits
}

TEST_F(LogListener, AReaderThatStopsReadingNeverHoldsUpTheFiles)
{
    ASSERT_TRUE(m_logger->SaveAuthenticationSettings(Authentication::Open, L"", false));
    m_logger->SetModeBits(CVekLogger::kModeWriteFiles);
    StartListening();
    Reader reader(m_port);
    ASSERT_TRUE(reader.WaitFor("\tVER\tLOG\t\t1\r\n"));

    // Far more than the socket buffers and the reader's queue hold, written
    // out by this thread while the reader reads nothing.
    const std::string filler(200, 'x');
    constexpr int kLines = 80000;
    for (int line = 1; line <= kLines; ++line) {
        m_logger->Log("LOG", "line %d %s", line, filler.c_str());
        if (line % 100 == 0) {
            ASSERT_TRUE(m_logger->ResetBuffer()) << line;
        }
    }
    const std::string file = ReadHost("My Documents/Vek.log/VekClient001.log");
    EXPECT_NE(file.find("\tLOG\tline 80000 x"), std::string::npos);
    EXPECT_EQ(file.find("Buffer Overrun"), std::string::npos);
    EXPECT_EQ(m_logger->GetLostLineTotal(), 0u);
    const uint64_t dropped = m_logger->GetReaderLostLineTotal();
    EXPECT_GT(dropped, 0u);

    // Reading again, the reader gets what was queued, and a note of what it
    // missed before the next lines it gets.
    ASSERT_TRUE(Pump([&] {
        reader.Drain();
        m_logger->Log("LOG", "after");
        static_cast<void>(m_logger->ResetBuffer());
        return reader.Received().find("\tLOG\tafter\r\n") != std::string::npos;
    }));
    const std::string& received = reader.Received();
    const size_t after = received.find("\tLOG\tafter\r\n");
    const std::regex note("\\.\\.\\.\r\nWarning: Buffer Overrun \\((\\d+) lines missing from log\\)\r\n");
    uint64_t noted = 0;
    size_t firstNote = std::string::npos;
    for (auto it = std::sregex_iterator(received.begin(), received.end(), note); it != std::sregex_iterator(); ++it) {
        firstNote = std::min<size_t>(firstNote, static_cast<size_t>(it->position()));
        noted += std::stoull((*it)[1].str());
    }
    EXPECT_LT(firstNote, after);
    EXPECT_GE(noted, dropped); // every line dropped while it was not reading
    EXPECT_LE(noted, m_logger->GetReaderLostLineTotal());
}

TEST_F(LogListener, ANewReaderReplacesTheConnectedOneOnlyOnceItIsLetIn)
{
    StartListening();
    std::unique_ptr<Reader> first = LogIn();

    // A failed log-in leaves the first reader connected.
    Reader intruder(m_port);
    ASSERT_TRUE(intruder.AnswerChallenge("guess"));
    ASSERT_TRUE(intruder.WaitClosed());
    m_logger->Log("LOG", "still first");
    ASSERT_TRUE(first->WaitFor("\tLOG\tstill first\r\n"));

    std::unique_ptr<Reader> second = LogIn();
    EXPECT_TRUE(first->WaitClosed());
    m_logger->Log("LOG", "to second");
    EXPECT_TRUE(second->WaitFor("\tLOG\tto second\r\n"));
    EXPECT_EQ(first->Received().find("to second"), std::string::npos);
}

TEST_F(LogListener, OneByteCommandsToggleTracesSwitchTheCodeFormatAndResendTheHeader)
{
    StartListening();
    std::unique_ptr<Reader> reader = LogIn();

    struct Toggle {
        char Command;
        char Flag;
    };
    const Toggle toggles[] = {{'c', 'C'}, {'C', 'C'}, {'v', 'V'}, {'V', 'V'},
                              {'r', 'R'}, {'R', 'R'}, {'e', 'E'}, {'E', 'E'}};
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.Command);
        const bool before = m_logger->GetTraceFlag(t.Flag);
        reader->Send(std::string(1, t.Command));
        EXPECT_TRUE(Pump([&] { return m_logger->GetTraceFlag(t.Flag) != before; }));
    }
    EXPECT_TRUE(m_logger->GetTraceFlag('C')); // twice restores it
    EXPECT_FALSE(m_logger->GetTraceFlag('R'));

    // Code trace off: no COD line reaches the reader.
    reader->Send("c");
    ASSERT_TRUE(Pump([&] { return !m_logger->GetTraceFlag('C'); }));
    m_logger->LogSourceLine(1, "MAIN", 4, "SKIPPED", 7);
    m_logger->Log("LOG", "marker one");
    ASSERT_TRUE(reader->WaitFor("marker one\r\n"));
    EXPECT_EQ(reader->Received().find("SKIPPED"), std::string::npos);

    // Back on, in the long format.
    reader->Send("c2");
    ASSERT_TRUE(Pump([&] {
        return m_logger->GetTraceFlag('C')
            && m_logger->GetCodeTraceFormat() == CVekLogger::CodeTraceFormat::Long;
    }));
    m_logger->LogSourceLine(1, "MAIN", 5, "DSP|1|Hello", 11);
    EXPECT_TRUE(reader->WaitFor("\tCOD\t1\tMAIN\t5\tDSP|1|Hello\r\n"));
    reader->Send("1");
    ASSERT_TRUE(Pump([&] { return m_logger->GetCodeTraceFormat() == CVekLogger::CodeTraceFormat::Short; }));
    m_logger->LogSourceLine(1, "MAIN", 6, "DSP|2|Bye", 9);
    EXPECT_TRUE(reader->WaitFor("\tCOD\t1\tMAIN\t6\tDSP\r\n"));

    // Variable trace off.
    reader->Send("v");
    ASSERT_TRUE(Pump([&] { return !m_logger->GetTraceFlag('V'); }));
    m_logger->LogHexDump("HIDDEN", "x", 1);
    m_logger->Log("LOG", "marker two");
    ASSERT_TRUE(reader->WaitFor("marker two\r\n"));
    EXPECT_EQ(reader->Received().find("HIDDEN"), std::string::npos);

    // Ignored bytes, then the header again.
    reader->Clear();
    reader->Send("xh");
    EXPECT_TRUE(reader->WaitFor("\tVER\tLOG\t\t1\r\n"));
    EXPECT_NE(reader->Received().find("\tNOW\t"), std::string::npos);
}

TEST_F(LogListener, AClosedReaderIsDroppedAtTheNextFailedSend)
{
    StartListening();
    {
        std::unique_ptr<Reader> reader = LogIn();
    }
    EXPECT_TRUE(Pump([&] {
        m_logger->Log("LOG", "anyone there?");
        return (m_logger->GetMode() & CVekLogger::kModeListenerClient) == 0;
    }));
    EXPECT_FALSE(m_logger->IsActive());
}

TEST_F(LogListener, WithoutAListenerPortTheThreadStillWritesTheFiles)
{
    m_logger->SaveListenerSettings(0, false);
    m_logger->SetModeBits(CVekLogger::kModeWriteFiles);
    ASSERT_TRUE(m_logger->Start());
    m_logger->Log("LOG", "to the file");
    ASSERT_TRUE(Pump([&] { return HostExists("My Documents/Vek.log/VekClient001.log"); }));
    EXPECT_EQ(m_logger->GetListeningPort(), 0);
    Reader reader(m_port);
    EXPECT_FALSE(reader.Connected());
    m_logger.reset();
    EXPECT_NE(ReadHost("My Documents/Vek.log/VekClient001.log").find("\tLOG\tto the file\r\n"),
              std::string::npos);
}

TEST_F(LogListener, ANewPortRestartsTheListenerAndClosesTheOldReader)
{
    StartListening();
    std::unique_ptr<Reader> old = LogIn();
    // The same port again changes nothing: the reader stays.
    EXPECT_TRUE(m_logger->SaveListenerSettings(m_port, false));
    m_logger->Log("LOG", "same port");
    ASSERT_TRUE(old->WaitFor("same port\r\n"));

    const uint16_t newPort = FreePort();
    ASSERT_NE(newPort, 0);
    EXPECT_TRUE(m_logger->SaveListenerSettings(newPort, false));
    EXPECT_TRUE(old->WaitClosed());
    ASSERT_TRUE(Pump([&] { return m_logger->GetListeningPort() == newPort; }));
    m_port = newPort;
    std::unique_ptr<Reader> reader = LogIn();
    m_logger->Log("LOG", "new port");
    EXPECT_TRUE(reader->WaitFor("new port\r\n"));
}

TEST_F(LogListener, ChangingThePasswordRestartsTheListenerWithTheNewOne)
{
    StartListening();
    std::unique_ptr<Reader> old = LogIn();
    ASSERT_TRUE(m_logger->SaveAuthenticationSettings(Authentication::Chap, L"n3w", false));
    EXPECT_TRUE(old->WaitClosed());
    ASSERT_TRUE(Pump([&] { return m_logger->GetListeningPort() == m_port; }));
    Reader reader(m_port);
    ASSERT_TRUE(reader.AnswerChallenge("n3w"));
    EXPECT_TRUE(reader.WaitFor("\tVER\tLOG\t\t1\r\n"));
}

} // namespace
