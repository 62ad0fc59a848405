/*
 * Tests the scanner library VekScanSBL.so through its exported VEKSCAN_ functions on a simulated
 * MC9090 terminal, and the adcsvcapi.so scanning service. A read takes this path: Initialize,
 * SubmitRead with a window handle, a label injected through the simulator control, a UM_SCAN
 * message posted to that window and pumped by ScanWindow::WaitForScan, then OnScanDone followed by
 * GetDataLength and GetData to fetch the label. The library returns char strings the caller must
 * release with free; Text() copies and frees them. Other tests check parameter texts, decoder and
 * check masks, type names, AIM codes and the trigger.
 */
#include "DeviceTestTerminal.h"

#include "platform/MessageQueue.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The message number treated as UM_SCAN; HandleMessage counts only this number and answers every
// message with 0.
constexpr uint32_t kScanMessage = 0x0500;

// A window of the test thread that counts UM_SCAN messages.
class ScanWindow : public Platform::MessageHandler {
public:
    // Registers at construction and unregisters in the destructor, so each test keeps the window
    // alive across its whole read.
    ScanWindow() : m_handle(Platform::RegisterWindow(*this)) {}
    ~ScanWindow() override { Platform::UnregisterWindow(m_handle); }
    intptr_t HandleMessage(const Platform::Message& message) override
    {
        if (message.Number == kScanMessage)
            ++Scans;
        return 0;
    }
    [[nodiscard]] uintptr_t Handle() const { return static_cast<uintptr_t>(m_handle); }

    // Handles messages until one UM_SCAN arrived (bounded wait, not a sleep).
    bool WaitForScan()
    {
        // Up to 100 rounds, each waiting at most 5000 ms for a message and then dispatching every
        // queued one; the loop stops once Scans has grown. A wait that ends without a signal
        // returns false at once, and other messages simply use up a round.
        int before = Scans;
        for (int round = 0; round < 100 && Scans == before; ++round) {
            if (Platform::WaitMessage(5000) != Platform::WaitResult::Signaled)
                return false;
            Platform::Message message;
            while (Platform::PeekMessage(message, Platform::PeekMode::Remove))
                Platform::DispatchMessage(message);
        }
        return Scans > before;
    }
    bool AnyMessageWaiting()
    {
        // Keep leaves the message queued, so checking does not consume a UM_SCAN a later wait
        // needs.
        Platform::Message message;
        return Platform::PeekMessage(message, Platform::PeekMode::Keep);
    }

    // Public so tests can assert how many UM_SCAN messages arrived.
    int Scans = 0;

private:
    Platform::WindowHandle m_handle;
};

class Scanner : public ::testing::Test {
protected:
    Scanner() : m_terminal(kMc9090Profile), m_library("VekScanSBL.so")
    {
        // Every entry point is resolved once, before any test body calls it.
        Initialize = m_library.Get<int (*)(int)>("VEKSCAN_Initialize");
        SubmitRead = m_library.Get<int (*)(uintptr_t)>("VEKSCAN_SubmitRead");
        CancelRead = m_library.Get<int (*)()>("VEKSCAN_CancelRead");
        OnScanDone = m_library.Get<int (*)(uintptr_t, intptr_t)>("VEKSCAN_OnScanDone");
        GetDataLength = m_library.Get<int (*)()>("VEKSCAN_GetDataLength");
        GetData = m_library.Get<int (*)(wchar_t*, int)>("VEKSCAN_GetData");
        GetDataType = m_library.Get<int (*)()>("VEKSCAN_GetDataType");
        SetBarcodeParams = m_library.Get<int (*)(const char*, const char*)>("VEKSCAN_SetBarcodeParams");
        GetBarcodeParams = m_library.Get<char* (*)(const char*)>("VEKSCAN_GetBarcodeParams");
        GetEnabledDecoders = m_library.Get<char* (*)()>("VEKSCAN_GetEnabledDecoders");
        SetEnabledDecoders = m_library.Get<int (*)(const char*, int)>("VEKSCAN_SetEnabledDecoders");
        EnableSymbology = m_library.Get<int (*)(const char*, int)>("VEKSCAN_EnableSymbology");
        Trigger = m_library.Get<int (*)(int)>("VEKSCAN_Trigger");
    }

    // The label as the runtime reads it after UM_SCAN.
    std::wstring ReadLabel()
    {
        // The label is readable only after OnScanDone returns 1. The buffer holds length + 1
        // characters, '#'-filled, so the terminator fits; e.g. "ABC-123" needs 8, and resizing to
        // 7 drops the terminator.
        EXPECT_EQ(OnScanDone(0, 0), 1);
        int length = GetDataLength();
        std::wstring text(static_cast<size_t>(length) + 1, L'#');
        EXPECT_EQ(GetData(text.data(), length + 1), 1);
        text.resize(static_cast<size_t>(length));
        return text;
    }

    std::string Text(char* text)
    {
        // A null result becomes "(null)", which the cases compare against; free of a null pointer
        // does nothing.
        std::string copy = text ? text : "(null)";
        std::free(text);
        return copy;
    }

    DeviceTestTerminal m_terminal;
    LoadedLibrary m_library;
    int (*Initialize)(int);
    int (*SubmitRead)(uintptr_t);
    int (*CancelRead)();
    int (*OnScanDone)(uintptr_t, intptr_t);
    int (*GetDataLength)();
    int (*GetData)(wchar_t*, int);
    int (*GetDataType)();
    int (*SetBarcodeParams)(const char*, const char*);
    char* (*GetBarcodeParams)(const char*);
    char* (*GetEnabledDecoders)();
    int (*SetEnabledDecoders)(const char*, int);
    int (*EnableSymbology)(const char*, int);
    int (*Trigger)(int);
};

} // namespace

TEST_F(Scanner, InjectedLabelReachesTheWindowWithItsTypeAndData)
{
    ScanWindow window;
    ASSERT_EQ(Initialize(0), 1);
    // Type 255 is reported before any label; after the label injected with '7' the type is 7.
    EXPECT_EQ(GetDataType(), 255);
    ASSERT_EQ(SubmitRead(window.Handle()), 1);
    ASSERT_TRUE(m_terminal.Control().InjectLabel('7', "ABC-123").Ok());
    ASSERT_TRUE(window.WaitForScan());
    EXPECT_EQ(ReadLabel(), L"ABC-123");
    EXPECT_EQ(GetDataType(), 7);
    EXPECT_FALSE(m_terminal.Control().IsTriggerPressed());
}

TEST_F(Scanner, UpcAIsDeliveredAsEan13WhenAsked)
{
    ScanWindow window;
    ASSERT_EQ(Initialize(0), 1);
    // SetBarcodeParams returns 0 for accepted text, unlike the other setters here, which return 1.
    EXPECT_EQ(SetBarcodeParams("UPA", "Y;S;Y;"), 0);
    EXPECT_EQ(Text(GetBarcodeParams("UPA")), "Y;S;Y;");
    ASSERT_EQ(SubmitRead(window.Handle()), 1);
    ASSERT_TRUE(m_terminal.Control().InjectLabel('2', "12345678901").Ok());
    ASSERT_TRUE(window.WaitForScan());
    // The 11 injected digits come back with a leading 0 as 12, and type 3, which BarcodeTypeToText
    // names E13.
    EXPECT_EQ(ReadLabel(), L"012345678901");
    EXPECT_EQ(GetDataType(), 3);
}

TEST_F(Scanner, CancelledReadPostsNothing)
{
    ScanWindow window;
    ASSERT_EQ(Initialize(0), 1);
    ASSERT_EQ(SubmitRead(window.Handle()), 1);
    ASSERT_EQ(CancelRead(), 1);
    ASSERT_TRUE(m_terminal.Control().InjectLabel('5', "4006381333931").Ok());
    // No read is pending: the label waits in the simulator and nothing is posted.
    EXPECT_EQ(m_terminal.Control().GetQueuedLabelCount(), 1u);
    EXPECT_FALSE(window.AnyMessageWaiting());
    // With no delivered label, OnScanDone returns 0.
    EXPECT_EQ(OnScanDone(0, 0), 0);
    // The next read takes it: exactly one message.
    ASSERT_EQ(SubmitRead(window.Handle()), 1);
    ASSERT_TRUE(window.WaitForScan());
    EXPECT_EQ(window.Scans, 1);
    EXPECT_EQ(ReadLabel(), L"4006381333931");
}

TEST_F(Scanner, SecondSubmitKeepsOnePendingRead)
{
    ScanWindow window;
    ASSERT_EQ(Initialize(0), 1);
    EXPECT_EQ(SubmitRead(window.Handle()), 1);
    // The second submit does not add a read, so only ONE is delivered and TWO stays queued in the
    // simulator.
    EXPECT_EQ(SubmitRead(window.Handle()), 1);
    ASSERT_TRUE(m_terminal.Control().InjectLabel('7', "ONE").Ok());
    ASSERT_TRUE(m_terminal.Control().InjectLabel('7', "TWO").Ok());
    ASSERT_TRUE(window.WaitForScan());
    EXPECT_EQ(ReadLabel(), L"ONE");
    EXPECT_EQ(m_terminal.Control().GetQueuedLabelCount(), 1u);
}

TEST_F(Scanner, GetDataNeedsRoomForTheZero)
{
    ScanWindow window;
    ASSERT_EQ(Initialize(0), 1);
    ASSERT_EQ(SubmitRead(window.Handle()), 1);
    ASSERT_TRUE(m_terminal.Control().InjectLabel('7', "12345").Ok());
    ASSERT_TRUE(window.WaitForScan());
    ASSERT_EQ(OnScanDone(0, 0), 1);
    wchar_t buffer[8];
    // Five characters need a size of 6: 5 refuses, 6 copies with the terminator.
    EXPECT_EQ(GetData(buffer, 5), 0);
    EXPECT_EQ(GetData(buffer, 6), 1);
    EXPECT_STREQ(buffer, L"12345");
}

TEST_F(Scanner, TriggerPressesAndReleases)
{
    ASSERT_EQ(Initialize(0), 1);
    // Argument 0 presses the trigger and 1 releases it.
    EXPECT_EQ(Trigger(0), 1);
    EXPECT_TRUE(m_terminal.Control().IsTriggerPressed());
    EXPECT_EQ(Trigger(1), 1);
    EXPECT_FALSE(m_terminal.Control().IsTriggerPressed());
}

TEST_F(Scanner, EnabledDecodersFollowTheTextAndKeepQuestionMarks)
{
    ASSERT_EQ(Initialize(0), 1);
    // Profile: UPC-E0, UPC-E1, UPC-A and EAN-8 enabled.
    EXPECT_EQ(Text(GetEnabledDecoders()), "YYYNYNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN");
    // Each character sets one position: 'Y' at 0 keeps Y, '?' leaves position 1 as it was, 'N'
    // turns position 2 off; positions past the length keep their values.
    EXPECT_EQ(SetEnabledDecoders("Y?N", 3), 1);
    EXPECT_EQ(Text(GetEnabledDecoders()), "YYNNYNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN");
    // Code 39 and Trioptic 39 share one decoder; RSS enables the supported reduced-space decoder only.
    EXPECT_EQ(EnableSymbology("C39", 1), 1);
    EXPECT_EQ(EnableSymbology("T39", 1), 1);
    EXPECT_EQ(EnableSymbology("RSS", 1), 1);
    std::string enabled = Text(GetEnabledDecoders());
    // C39 and T39 both land on position 7.
    EXPECT_EQ(enabled[7], 'Y');
    EXPECT_EQ(enabled[40], 'Y'); // "L" alone: the profile supports no "M" or "N"
    EXPECT_EQ(enabled[41], 'N');
    EXPECT_EQ(EnableSymbology("XYZ", 1), 0);
}

// The cases run in order on shared state, so each row sees what the rows before it set. D25 with R
// returns the two lengths smallest first, with D largest first; with S an unreadable second length
// repeats the first, and V with empty lengths gives 0;0. Empty fields keep the current value, as
// the second MSI row (2 becomes 3, the rest kept) and the second UPCEAN row show. PDF is accepted
// but has no text; RSS and POST are refused like an unknown name.
TEST_F(Scanner, ParameterTextsOfTheSymbologies)
{
    ASSERT_EQ(Initialize(0), 1);
    struct Case {
        const char* Name;
        const char* Set;
        int Result;
        const char* Get;
    } cases[] = {
        { "D25", "Y;R;20;4;", 0, "Y;R;4;20;?;?;" },
        { "D25", "N;D;4;20;", 0, "N;D;20;4;?;?;" },
        { "D25", "Y;S;12;x;", 0, "Y;S;12;12;?;?;" },
        { "D25", "Y;V;;;", 0, "Y;V;0;0;?;?;" },
        { "I25", "Y;R;6;10;?;Y;O;N;", 0, "Y;R;6;10;?;Y;O;N;" },
        { "C39", "N;R;1;30;M;Y;?;?;N;Y;", 0, "N;R;1;30;M;Y;?;?;N;Y;" },
        { "MSI", "Y;S;8;8;2;Y;", 0, "Y;S;8;8;2;Y;" },
        { "MSI", ";;;;3;", 0, "Y;S;8;8;3;Y;" },
        { "C11", "N;R;4;55;1;Y;", 0, "N;R;4;55;1;Y;" },
        { "UE0", "Y;0;Y;?;", 0, "Y;0;Y;?;" },
        { "CC-AB", "A;", 0, "A;" },
        { "UPCEAN", "A;3;1;Y;N;Y;", 0, "A;3;1;Y;N;Y;" },
        { "UPCEAN", "5;;3;;;;", 0, "5;3;3;Y;N;Y;" },
        { "PDF", "Y;", 0, "(null)" }, // known, without a parameter text
        { "RSS", "Y;", 1, "(null)" },
        { "POST", "Y;", 1, "(null)" },
        { "NOPE", "Y;", 1, "(null)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " " + c.Set);
        EXPECT_EQ(SetBarcodeParams(c.Name, c.Set), c.Result);
        EXPECT_EQ(Text(GetBarcodeParams(c.Name)), c.Get);
    }
}

TEST_F(Scanner, CheckMaskMirrorsTheCheckFlags)
{
    ASSERT_EQ(Initialize(0), 1);
    auto setMask = m_library.Get<int (*)(const char*, int)>("VEKSCAN_SetCodeCheckMask");
    auto getMask = m_library.Get<char* (*)()>("VEKSCAN_GetCodeCheckMask");
    // Positions 13 onwards read N in the getter's longer mask.
    EXPECT_EQ(setMask("YNYNNNYYNNNNY", 13), 1);
    EXPECT_EQ(Text(getMask()), "YNYNNNYYNNNNYNNNNNNNNNNNNNNNNNNN");
    EXPECT_EQ(setMask("N", 1), 1); // only position 0 lies within the length
    EXPECT_EQ(Text(getMask()), "NNYNNNYYNNNNYNNNNNNNNNNNNNNNNNNN");
}

TEST_F(Scanner, ReaderParametersAndBeepTime)
{
    auto getParam = m_library.Get<char* (*)()>("VEKSCAN_GetDecoderParam");
    auto setParam = m_library.Get<int (*)(const char*, int)>("VEKSCAN_SetDecoderParam");
    auto getBeep = m_library.Get<int (*)()>("VEKSCAN_GetDecodeBeepTime");
    auto setBeep = m_library.Get<int (*)(int)>("VEKSCAN_SetDecodeBeepTime");
    // The middle field is 0 before Initialize and 1 after; SetDecodeBeepTime also fails before
    // Initialize.
    EXPECT_EQ(Text(getParam()), "200;0;N"); // no service handle yet
    EXPECT_EQ(setBeep(150), 0);
    ASSERT_EQ(Initialize(0), 1);
    EXPECT_EQ(Text(getParam()), "200;1;N");
    EXPECT_EQ(setParam("200;3;Y", 7), 1);
    EXPECT_EQ(Text(getParam()), "200;3;Y");
    EXPECT_EQ(setParam("200;9;Q", 7), 1); // out-of-range fields change nothing
    EXPECT_EQ(Text(getParam()), "200;3;Y");
    EXPECT_EQ(setBeep(150), 1);
    EXPECT_EQ(getBeep(), 150);
}

TEST(ScannerTypes, TypeTextsAndAimCodes)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    LoadedLibrary library("VekScanSBL.so");
    auto toText = library.Get<int (*)(int, char*)>("VEKSCAN_BarcodeTypeToText");
    auto toAim = library.Get<int (*)(int, char*)>("VEKSCAN_BarcodeTypeToAIMCode");
    struct Case {
        int Type;
        const char* Text;
        const char* Aim;
    } cases[] = {
        { 0, "UPCA", "E0" }, { 3, "E13", "E0" }, { 4, "E08", "E4" }, { 8, "CODABAR", "F0" }, { 11, "C11", "H3" },
        { 15, "E128", "C1" }, { 18, "DMX", "d1" }, { 20, "mPDF", "L2" }, { 28, "RSS", "e0" }, { 31, "UNKNOWN", "X0" },
        { 41, "RSSLIM", "e0" }, { 47, "E32", "X0" }, { 254, "UPC/EAN", "E0" }, { 255, "UNKNOWN", "X0" },
        { -1, "UNKNOWN", "X0" },
    };
    for (const Case& c : cases) {
        // text has room for the longest names, seven characters such as CODABAR or UPC/EAN, plus a
        // terminator; aim has room for two characters plus one.
        char text[8] = {}, aim[3] = {};
        EXPECT_EQ(toText(c.Type, text), 1);
        EXPECT_EQ(toAim(c.Type, aim), 1);
        // Types with no name, such as 31, 255 and -1, give UNKNOWN and X0, while 47 has a name yet
        // still gives X0.
        EXPECT_STREQ(text, c.Text) << c.Type;
        EXPECT_STREQ(aim, c.Aim) << c.Type;
    }
}

TEST(ScannerTypes, VersionText)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    LoadedLibrary library("VekScanSBL.so");
    char buffer[22];
    // Filling with 'x' and comparing all 22 bytes shows that exactly 21 characters and a
    // terminator were written.
    std::memset(buffer, 'x', sizeof buffer);
    library.Get<char* (*)(char*)>("GetDllVersion")(buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string("3.30.05-005 w5 SBLADC", 22));
}

// The scanning service keeps the simulator's scan flag as its sessions ask,
// at the call: a flag an ended process left is cleared when the first session
// opens, and it follows the sessions that enable scanning, before any label.
TEST(ScanService, TheScanFlagFollowsTheSessionsAtOnce)
{
    DeviceTestTerminal terminal(kMc9090Profile);
    // Set before any session opens, so opening the first session must clear it.
    terminal.Control().SetScanEnabled(true); // what an ended process left
    LoadedLibrary service("adcsvcapi.so");
    const auto open = service.Get<uint32_t (*)(uint32_t, const char*)>("ADCAPI_Open");
    const auto enable = service.Get<int32_t (*)(uint32_t, uint32_t)>("ADCAPI_ScanEnable");
    const auto close = service.Get<int32_t (*)(uint32_t)>("ADCAPI_Close");
    const uint32_t first = open(0, "first");
    ASSERT_NE(first, 0u);
    EXPECT_FALSE(terminal.Control().IsScanEnabled());
    const uint32_t second = open(0, "second");
    ASSERT_NE(second, 0u);

    struct Step {
        uint32_t Handle;
        uint32_t On;
        bool Expected;
    } steps[] = {
        {first, 1, true}, {second, 1, true}, {first, 0, true}, {second, 0, false}, {second, 1, true},
    };
    for (const Step& step : steps) {
        // ScanEnable returns 0 on success, and so does Close below.
        EXPECT_EQ(enable(step.Handle, step.On), 0);
        EXPECT_EQ(terminal.Control().IsScanEnabled(), step.Expected) << step.Handle << " " << step.On;
    }
    EXPECT_EQ(close(first), 0);
    EXPECT_EQ(close(second), 0);
}
