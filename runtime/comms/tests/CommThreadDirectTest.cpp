// The communication thread's commands that use the link without host
// framing (dialling a modem, direct input and output, printing), on a serial
// line device whose far end is a pseudo-terminal the test holds: the modem,
// the scale or the printer.
#include "comms/TCommThread.h"
#include "comms/TDevSerialLine.h"

#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TPathAliases.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "platform/SerialPort.h"
#include "platform/Text.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// SetUp keeps a strict order: manual clock first, then the pseudo-terminal pair, then a serial
// port table entry naming its slave end as "COM5:", and only then the thread, its hooks, the LINE
// device on that port, the start and the open. TearDown joins the thread before it closes the far
// end and puts the real clock back.
struct DirectFixture : VekTest::TemporaryTerminalRoot {
    TPathAliases aliases;
    TLogicalFiles files { aliases };
    TCommCompletion completion;
    // Counts each call of the wake callback handed to the thread.
    std::atomic<int> wakes { 0 };
    std::unique_ptr<TCommThread> thread;
    std::unique_ptr<Platform::SerialPort> far; // the other end of the line

    void SetUp() override
    {
        VekTest::TemporaryTerminalRoot::SetUp();
        // From here on, time moves only through AdvanceClock, so the one-second gap between modem
        // commands passes only when a test moves it.
        Platform::UseManualClock(5000000);
        auto pair = Platform::SerialPort::OpenPseudoTerminal();
        ASSERT_TRUE(pair.Ok());
        far = std::move(pair.Value().Master);
        Platform::Registry registry;
        Platform::RegistryValue path;
        path.Text = Platform::Utf8ToWide(pair.Value().SlavePath);
        // The device opened by name later finds "COM5:" through this table and so reaches the
        // pseudo-terminal. "COM8:" below has no entry.
        ASSERT_TRUE(registry.SetValue(Platform::RegistryRoot::LocalMachine, Platform::kSerialPortTableKey, L"COM5:", path));
        thread = std::make_unique<TCommThread>(files, completion, [this] { wakes.fetch_add(1); });
        TCommHooks hooks;
        // "&A0" in the printed label resolves through this hook to "4711". Any other name gives no
        // value.
        hooks.GetVariable = [](std::string_view name) -> std::optional<std::string> {
            return name == "A0" ? std::optional<std::string>("4711") : std::nullopt;
        };
        thread->SetHooks(std::move(hooks));
        thread->AddDevice(L"LINE", kDeviceSerial, L"COM5:", L"9600;8;N;1;N");
        ASSERT_TRUE(thread->Start());
        ASSERT_EQ(thread->OpenAuxLinkDevice(L"LINE"), 0);
    }
    void TearDown() override
    {
        thread->PostQuit();
        EXPECT_EQ(thread->GetThreadHandle().Join(20000), Platform::WaitResult::Signaled);
        thread.reset();
        far.reset();
        Platform::UseRealClock();
        VekTest::TemporaryTerminalRoot::TearDown();
    }

    // Posts a command and waits for its result.
    int32_t Run(uint32_t code)
    {
        Post(code);
        return Result();
    }
    void Post(uint32_t code)
    {
        // The event is reset before the post, so a signal left from the previous command is not
        // taken as this command's result.
        completion.Event.Reset();
        thread->PostCommand(code);
    }
    int32_t Result()
    {
        // On a time-out the expectation fails, but Status is still read and returned.
        EXPECT_EQ(completion.Event.Wait(30000), Platform::WaitResult::Signaled);
        return completion.Status.load();
    }
    // Exactly n bytes from the far end.
    std::string FarReads(size_t n)
    {
        std::string text;
        // A read may return fewer bytes than asked, so the loop asks only for what is still
        // missing and never takes bytes past n. A time-out or read error ends the loop with the
        // bytes gathered so far.
        while (text.size() < n) {
            auto ready = far->WaitReadable(30000);
            if (!ready || !*ready)
                break;
            std::string piece(n - text.size(), '\0');
            auto got = far->ReadQueued(piece.data(), piece.size());
            if (!got)
                break;
            text += piece.substr(0, *got);
        }
        return text;
    }
    void FarWrites(const std::string& bytes) { ASSERT_EQ(far->Write(bytes.data(), bytes.size()).Value(), bytes.size()); }
};

TEST_F(DirectFixture, TheSerialLineTakesItsSettingsAndReadsOneByteAtATime)
{
    TDevSerialLine line(L"COM5:");
    struct Case {
        uint32_t Index;
        const char* Text;
        uint32_t Baud;
        uint8_t Parity;
    };
    // All cases set one line object in turn, so a kept value comes from the case before it.
    // "115201" is out of range and leaves the 1200 just set. "e" leaves parity 0.
    for (const Case& c : {
             Case { 1, "1199", 115200, 0 }, // out of range: kept
             Case { 1, "1200", 1200, 0 },
             Case { 1, "115201", 1200, 0 },
             Case { 1, "115200", 115200, 0 },
             Case { 3, "e", 115200, 0 }, // lower case: kept
             Case { 3, "Even", 115200, 2 },
             Case { 3, "Odd", 115200, 1 },
         }) {
        line.SetParam(c.Index, c.Text);
        EXPECT_EQ(line.GetSettings().BaudRate, c.Baud) << c.Text;
        EXPECT_EQ(line.GetSettings().Parity, c.Parity) << c.Text;
    }
    line.SetParam(5, "Hardware");
    EXPECT_TRUE(line.GetSettings().CtsFlow);
    EXPECT_EQ(line.GetTypeName(), L"SerialLine");
    EXPECT_EQ(line.GetReadChunk(), 1u);

    TDevSerialLine missing(L"COM8:");
    try {
        // Activate must throw, because no table entry names "COM8:".
        missing.Activate();
        ADD_FAILURE() << "a port the table does not name opened";
    } catch (const TXCeptNetwork& e) {
        EXPECT_EQ(e.GetCode(), TXCeptNetwork::kDeviceBusy);
    }
}

// The modem's answers: the first result in the table's order that stands at
// the start or right after a CR wins; its failure flag goes to the command's
// first byte and the answer from it on becomes the data.
TEST_F(DirectFixture, DiallingReadsTheModemsAnswerUpToAKnownResult)
{
    struct Case {
        const char* Answer;
        int8_t Failed;
        const char* Data;
    };
    for (const Case& c : {
             Case { "ATDT123\r\r\nCONNECT 9600\r\n", 0, "CONNECT 9600\r\n" },
             Case { "ATDT123\r\r\nNO CARRIER\r\n", 1, "NO CARRIER\r\n" },
             Case { "RING\r\nNO CARRIER\r\n", 0, "RING\r\nNO CARRIER\r\n" }, // RING stands earlier in the table
             Case { "\r\nBUSY\r\n", 1, "BUSY\r\n" },
             Case { "3\r", 1, "3\r" },
             Case { "88\r", 0, "88\r" },
             Case { "X0\r\nOK\r\n", 0, "OK\r\n" }, // "0" not after a CR is no result
         }) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.Answer)));
        // The frame's data is the command to dial. The far end then reads it with "\r\n" added,
        // nine bytes in all.
        thread->GetFrame().SetData("ATDT123");
        Post(TCommThread::kCmdModemDial);
        EXPECT_EQ(FarReads(9), "ATDT123\r\n");
        FarWrites(c.Answer);
        EXPECT_EQ(Result(), TCommThread::kResultDone);
        // For example, "3\r" is a result at the very start that counts as failed. Command[0] then
        // becomes 1 and Received keeps "3\r".
        EXPECT_EQ(static_cast<int>(thread->GetFrame().Command[0]), c.Failed);
        EXPECT_EQ(thread->GetExchangeResults().ModemResult, c.Failed);
        EXPECT_EQ(thread->GetExchangeResults().Received, c.Data);
    }
}

TEST_F(DirectFixture, ACommandListGoesOutASecondApartAndAnAbortEndsTheWait)
{
    thread->GetFrame().SetData(",ATZ,ATDT5");
    Post(TCommThread::kCmdModemDial);
    // Only "ATZ" arrives at first. The second command is held back.
    EXPECT_EQ(FarReads(3), "ATZ");
    // The second command waits for a second of the clock.
    EXPECT_FALSE(*far->WaitReadable(50));
    Platform::AdvanceClock(1000);
    EXPECT_EQ(FarReads(7), "ATDT5\r\n");
    // No known answer: the wait ends only with an abort.
    FarWrites("HELLO\r\n");
    thread->RequestAbort();
    EXPECT_EQ(Result(), TCommThread::kResultAborted);
}

TEST_F(DirectFixture, DirectInputFindsTheFramedMessage)
{
    struct Case {
        const char* Name;
        TDirectInputSettings Settings;
        std::vector<std::string> Input;
        const char* Message;
    };
    // Input comes in pieces, so the message must be put together across several reads. In the
    // first case, "xx" before the start byte is dropped and ten bytes are taken after it. "yy"
    // lies beyond that length and is left out.
    const Case cases[] = {
        { "start and fixed length", { "\x02", "", 10, 0 }, { "xx\x02" "0123", "456789yy" }, "0123456789" },
        { "start, end and trailing", { "\x02", "\x03", 1000, 3 }, { "noise\x02hel", "lo\x03" "a", "b" }, "hello" },
        { "end only", { "", "\r\n", 1000, 0 }, { "12.5 kg\r\n" }, "12.5 kg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        thread->SetDirectInputSettings(c.Settings);
        Post(TCommThread::kCmdDirectIn);
        for (const std::string& piece : c.Input)
            FarWrites(piece);
        EXPECT_EQ(Result(), TCommThread::kResultDone);
        EXPECT_EQ(thread->GetFrame().GetData(), c.Message);
        EXPECT_EQ(thread->GetExchangeResults().Received, c.Message);
    }
    // Nothing comes: an abort ends it.
    thread->SetDirectInputSettings({ "\x02", "", 4, 0 });
    Post(TCommThread::kCmdDirectIn);
    // The abort is sent only once the command is running, so it ends the wait and does not land
    // before the command starts.
    while (!thread->IsBusy())
        std::this_thread::yield();
    thread->RequestAbort();
    EXPECT_EQ(Result(), TCommThread::kResultAborted);
}

TEST_F(DirectFixture, DirectOutputAndPrintingWriteToTheLine)
{
    // The data goes out as it stands, '|' included, with no host framing.
    thread->GetFrame().SetData("raw|bytes");
    EXPECT_EQ(Run(TCommThread::kCmdDirectOut), TCommThread::kResultDone);
    EXPECT_EQ(FarReads(9), "raw|bytes");

    MakeFile("label.txt", "N=&A0\\41\r\nend\r\n");
    thread->SetPrintSettings(L"\\label.txt", { true, true, false, true });
    EXPECT_EQ(Run(TCommThread::kCmdFilePrint), TCommThread::kResultDone);
    // "&A0" becomes "4711" and "\41" becomes 'A', with each "\r\n" printed as "\n" under these
    // settings.
    EXPECT_EQ(FarReads(12), "N=4711A\nend\n");

    thread->SetPrintSettings(L"\\missing.txt", {});
    // A label file that does not exist makes the print command answer rejected.
    EXPECT_EQ(Run(TCommThread::kCmdFilePrint), TCommThread::kResultRejected);
}

} // namespace
