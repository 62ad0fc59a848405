// The device-library wrappers and their loads: defaults for what a library
// lacks, the scanner's kind, and a wrapper replaced while another thread uses it.
#include "input/CVekDeviceWrappers.h"
#include "input/CVekRuntimeKeys.h"

#include "foundation/MainWindow.h"
#include "platform/MessageQueue.h"
#include "platform/terminal/ImagerControl.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/ui/gfx/BmpCodec.h"
#include "platform/ui/gfx/ImageDecoders.h"
#include "platform/ui/Window.h"

#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Each test gets a terminal root in the temporary directory, named by process id, and collects
// every row the wrappers record as "component|file|version".
class DeviceWrappers : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() / ("vek-wrappers-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root);
        Platform::SetTerminalRoot(m_root);
        // The recorder is called for each load attempt, failed ones included, so m_rows.back() is
        // the newest attempt.
        m_devices.SetComponentRecorder([this](std::wstring_view component, std::wstring_view file,
                                           std::wstring_view version) {
            m_rows.push_back(std::wstring(component) + L"|" + std::wstring(file) + L"|" + std::wstring(version));
        });
    }
    void TearDown() override
    {
        // Unloads every wrapper before the directory is removed, so no test begins with a library
        // left loaded.
        m_devices.ReleaseAll();
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    std::filesystem::path m_root;
    CVekDeviceWrappers m_devices;
    std::vector<std::wstring> m_rows;
};

TEST_F(DeviceWrappers, AMissingLibraryFailsAndKeepsTheLoadedOne)
{
    ASSERT_EQ(m_devices.InitWLan(L"VekWLanSBL.dll"), 1);
    const auto loaded = m_devices.GetWLan();
    ASSERT_NE(loaded, nullptr);
    // An unknown file, a relative path leaving the root and an absolute host path are each refused
    // with 0, and the loaded wrapper stays in place.
    for (const wchar_t* name : {L"NoSuchLibrary.dll", L"../VekWLanSBL.so", L"/tmp/VekWLanSBL.so"})
        EXPECT_EQ(m_devices.InitWLan(name), 0) << std::wstring(name);
    EXPECT_EQ(m_devices.GetWLan(), loaded);
    EXPECT_EQ(m_devices.InitScanner(L"NoSuchLibrary.dll"), 0);
    EXPECT_EQ(m_devices.GetScanner(), nullptr);
    // A component whose load failed reports "n/a" as its version.
    EXPECT_EQ(m_devices.GetVersionText(L"SCAN"), L"n/a");
    // The first row is the successful WLAN load; the last is the failed scanner load.
    EXPECT_EQ(m_rows.front(), L"WLAN|VekWLanSBL.dll|" + loaded->GetVersionText());
    EXPECT_EQ(m_rows.back(), L"SCAN|NoSuchLibrary.dll|n/a");
    // A terminal path counts by its file name; an empty name unloads.
    EXPECT_EQ(m_devices.InitWLan(L"\\Windows\\VekWLanSBL.dll"), 1);
    // The same file name through a terminal path loads again and replaces the wrapper instead of
    // keeping it.
    EXPECT_NE(m_devices.GetWLan(), loaded);
    // An empty name unloads and counts as success.
    EXPECT_EQ(m_devices.InitWLan(L""), 1);
    EXPECT_EQ(m_devices.GetWLan(), nullptr);
}

// A library that lacks a kind's exports still gives a wrapper of that kind. Each missing export
// then answers a fixed default: 255 for the data type, 1 for Uninitialize, -1 for the signal
// strength and 0 otherwise.
TEST_F(DeviceWrappers, MissingExportsAnswerTheirDefaults)
{
    // The WLAN library is no scanner: loaded as one, every scanner export is missing.
    auto scanner = CVekScanner::Create(L"VekWLanSBL.dll");
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->GetDataType(), 255);
    EXPECT_EQ(scanner->Uninitialize(), 1);
    EXPECT_EQ(scanner->Initialize(7), 0);
    EXPECT_EQ(scanner->SubmitRead(7), 0);
    std::wstring text;
    int type = 0;
    EXPECT_EQ(scanner->ReadScanResult(text, type), 0);
    auto rfid = CVekRFID::Create(L"VekWLanSBL.dll");
    ASSERT_NE(rfid, nullptr);
    EXPECT_EQ(rfid->ReadTag(text), 0);
    EXPECT_EQ(rfid->Initialize(7), 0);
    auto wlan = CVekWLan::Create(L"VekScanSBL.dll");
    ASSERT_NE(wlan, nullptr);
    EXPECT_EQ(wlan->GetSignalStrength(), -1);
    EXPECT_EQ(wlan->IsAssociated(), 0);
}

TEST_F(DeviceWrappers, BluetoothAndGprsAnswerTheirDefaultsForMissingExports)
{
    // A library that initialises as either kind and has no other export.
    auto bluetooth = CVekBluetooth::Create(L"VekBareDevice.dll", L"00:11:22:33:44:55");
    ASSERT_NE(bluetooth, nullptr);
    ASSERT_EQ(m_devices.InitGprs(L"VekBareDevice.dll"), 1);
    auto gprs = m_devices.GetGprs();
    ASSERT_NE(gprs, nullptr);
    wchar_t buffer[CVekBluetooth::kAddressChars] = {};
    VekGprsConnectParams params{};
    // Every call runs here, in the order listed, and the name labels a failing default in the test
    // output.
    const std::pair<const char*, int> cases[] = {
        {"VEKBT_Uninit", bluetooth->Uninit()},
        {"VEKBT_GetBtAddress", bluetooth->GetBtAddress(buffer, CVekBluetooth::kAddressChars)},
        {"VEKBT_SetBtAddress", bluetooth->SetBtAddress(L"00:11:22:33:44:55")},
        {"VEKBT_GetDefaultBtAddress", bluetooth->GetDefaultBtAddress(buffer, CVekBluetooth::kAddressChars)},
        {"VEKBT_SetDefaultBtAddress", bluetooth->SetDefaultBtAddress(L"00:11:22:33:44:55")},
        {"VEKBT_SetPort", bluetooth->SetPort(L"COM5:")},
        {"VEKBT_GetBTType", bluetooth->GetBtType()},
        {"VEKBT_Connect", bluetooth->Connect()},
        {"VEKGPRS_Uninitialize", gprs->Uninitialize()},
        {"VEKGPRS_Connect", gprs->Connect(&params)},
        {"VEKGPRS_Disconnect", gprs->Disconnect()},
    };
    for (const auto& [name, result] : cases)
        EXPECT_EQ(result, 0) << name;
    // The port a wrapper reports when the library has no port export.
    EXPECT_EQ(bluetooth->GetPort(), L"COMx:");
    std::wstring address;
    EXPECT_EQ(bluetooth->ReadDefaultAddress(address), 0);
    // The wrapper's own version text is "NA", while the device wrappers report "n/a" for a
    // component that is not loaded.
    EXPECT_EQ(bluetooth->GetVersionText(), L"NA");
    EXPECT_EQ(m_devices.GetVersionText(L"GPRS"), L"n/a");
    // Without an initialisation neither kind is taken; the GPRS library is
    // dropped again without a word.
    EXPECT_EQ(CVekBluetooth::Create(L"VekWLanSBL.dll", L""), nullptr);
    EXPECT_EQ(m_devices.InitGprs(L"VekWLanSBL.dll"), 0);
    EXPECT_EQ(m_devices.GetGprs(), nullptr);
    // rfind at position 0 tests only the prefix; the version after it is not checked.
    EXPECT_EQ(m_rows.back().rfind(L"GPRS|VekWLanSBL.dll|", 0), 0u) << m_rows.back(); // loaded, then dropped
}

TEST_F(DeviceWrappers, TheBluetoothLibraryFollowsTheSimulatedRadio)
{
    auto simulator = Platform::SimulatorControl::ForCurrentTerminal().Value();
    // Reset clears the simulator state that earlier tests on this terminal may have left behind.
    simulator->Reset();
    simulator->SetBluetoothRadioOn(false);
    // With the radio off the load fails, and the row carries "n/a".
    EXPECT_EQ(m_devices.InitBluetooth(L"VekBT.dll", L"00:A0:F8:00:00:01"), 0); // the radio does not answer
    EXPECT_EQ(m_devices.GetBluetooth(), nullptr);
    EXPECT_EQ(m_rows.back(), L"BT|VekBT.dll|n/a");

    simulator->SetBluetoothRadioOn(true);
    // An address without separators and in lower case is accepted; it reads back below with colons
    // and in upper case.
    ASSERT_EQ(m_devices.InitBluetooth(L"VekBT.dll", L"00a0f8000001"), 1);
    auto bluetooth = m_devices.GetBluetooth();
    ASSERT_NE(bluetooth, nullptr);
    EXPECT_EQ(m_devices.GetVersionText(L"BT"), L"1.00 simulated Bluetooth");
    EXPECT_EQ(bluetooth->GetBtType(), 1);
    std::wstring address;
    ASSERT_EQ(bluetooth->ReadDefaultAddress(address), 1); // the script's default, given at load
    EXPECT_EQ(address, L"00:A0:F8:00:00:01");
    // A malformed address is refused with 0.
    EXPECT_EQ(bluetooth->SetDefaultBtAddress(L"not an address"), 0);
    EXPECT_EQ(bluetooth->GetPort(), L"COM8:");

    // A link comes up only to the device in range, and goes with the radio.
    ASSERT_EQ(bluetooth->SetBtAddress(L"00-A0-F8-00-00-02"), 1);
    // Connect fails until the simulator has a peer at that address, and succeeds once it has one.
    EXPECT_EQ(bluetooth->Connect(), 0);
    ASSERT_TRUE(simulator->SetBluetoothPeer("00:a0:f8:00:00:02").Ok());
    EXPECT_EQ(bluetooth->Connect(), 1);
    EXPECT_TRUE(simulator->IsBluetoothLinkUp());
    // Switching the radio off drops the link, and Connect then fails again.
    simulator->SetBluetoothRadioOn(false);
    EXPECT_FALSE(simulator->IsBluetoothLinkUp());
    EXPECT_EQ(bluetooth->Connect(), 0);

    // The default device is the radio's: a reload still knows it.
    simulator->SetBluetoothRadioOn(true);
    // The earlier default survives a reload with an empty default, because the simulated radio
    // holds it, not the wrapper.
    ASSERT_EQ(m_devices.InitBluetooth(L"VekBT.dll", L""), 1);
    EXPECT_NE(m_devices.GetBluetooth(), bluetooth);
    ASSERT_EQ(m_devices.GetBluetooth()->ReadDefaultAddress(address), 1);
    EXPECT_EQ(address, L"00:A0:F8:00:00:01");
    // Empty names unload, after which the version is "n/a" again.
    EXPECT_EQ(m_devices.InitBluetooth(L"", L""), 1);
    EXPECT_EQ(m_devices.GetBluetooth(), nullptr);
    EXPECT_EQ(m_devices.GetVersionText(L"BT"), L"n/a");
}

TEST_F(DeviceWrappers, TheGprsLibraryFollowsTheSimulatedModemAndNetwork)
{
    auto simulator = Platform::SimulatorControl::ForCurrentTerminal().Value();
    simulator->Reset();
    simulator->SetGprsModemOn(false);
    // With the modem off the load fails. Unlike Bluetooth, the row still carries the library's
    // version, since it was loaded and then dropped.
    EXPECT_EQ(m_devices.InitGprs(L"VekGPRS.dll"), 0);
    EXPECT_EQ(m_devices.GetGprs(), nullptr);
    EXPECT_EQ(m_rows.back(), L"GPRS|VekGPRS.dll|1.00 simulated GPRS"); // loaded, then dropped

    simulator->SetGprsModemOn(true);
    ASSERT_EQ(m_devices.InitGprs(L"VekGPRS.dll"), 1);
    auto gprs = m_devices.GetGprs();
    ASSERT_NE(gprs, nullptr);
    // Loading the library already loaded returns 1 and keeps the same wrapper object.
    EXPECT_EQ(m_devices.InitGprs(L"VekGPRS.dll"), 1); // the same library again: nothing happens
    EXPECT_EQ(m_devices.GetGprs(), gprs);

    // Fields are positional; the tenth is the access point that the simulator reports below.
    // Connect answers 0 on success, while Disconnect answers 1.
    VekGprsConnectParams params{L"", L"user", L"secret", L"", L"", L"*99#", L"GPRS", L"", L"IP",
        L"internet.example", 30000};
    EXPECT_EQ(gprs->Connect(&params), 0);
    EXPECT_TRUE(simulator->IsGprsConnected());
    EXPECT_EQ(simulator->GetGprsAccessPoint(), "internet.example");
    // Losing the network drops the connection, and Connect fails until coverage returns.
    simulator->SetGprsNetwork(false); // out of coverage: the connection drops
    EXPECT_FALSE(simulator->IsGprsConnected());
    EXPECT_NE(gprs->Connect(&params), 0);
    simulator->SetGprsNetwork(true);
    VekGprsConnectParams noAccessPoint = params;
    noAccessPoint.AccessPoint = L"";
    // An empty access point and null parameters are both refused.
    EXPECT_NE(gprs->Connect(&noAccessPoint), 0);
    EXPECT_NE(gprs->Connect(nullptr), 0);
    EXPECT_EQ(gprs->Connect(&params), 0);
    EXPECT_EQ(gprs->Disconnect(), 1);
    EXPECT_FALSE(simulator->IsGprsConnected());

    EXPECT_EQ(m_devices.InitGprs(L""), 1);
    EXPECT_EQ(m_devices.GetGprs(), nullptr);
}

TEST_F(DeviceWrappers, TheScannerKindComesFromTheVersionText)
{
    // Worked cases: a version holding "SBLADC" gives 2, while "SBL" alone gives 1; a text with
    // none of the listed marks gives 0.
    const std::pair<const wchar_t*, int32_t> cases[] = {{L"3.30.05-005 w5 SBLADC", 2}, {L"x SBL y", 1}, {L"UNI", 3},
        {L"IMC", 4}, {L"PSI PSC", 5}, {L"HHP", 8}, {L"DTL", 10}, {L"plain", 0}};
    for (const auto& [version, kind] : cases)
        EXPECT_EQ(CVekScanner::ScannerTypeOfVersion(version), kind) << std::wstring(version);
    auto scanner = CVekScanner::Create(L"VekScanSBL.dll");
    ASSERT_NE(scanner, nullptr);
    // The scanner library's own version text leads to kind 2.
    EXPECT_EQ(scanner->GetScannerType(), 2);
}

TEST_F(DeviceWrappers, AWrapperReplacedWhileInUseStaysUsableToItsHolder)
{
    // One thread loads and unloads the library again and again while another
    // takes the wrapper and calls into it, as a scan handled during the
    // script's initialisation would.
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    // The user thread calls through the pointer it took even if the main thread replaces or
    // unloads the wrapper meanwhile.
    std::thread user([&] {
        while (!stop.load()) {
            if (auto wlan = m_devices.GetWLan()) {
                (void)wlan->IsAssociated();
                (void)wlan->GetSignalStrength();
                ++calls;
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        // Every third pass (i % 3 == 2) unloads; the others reload, so the wrapper changes often
        // under the user thread.
        EXPECT_EQ(m_devices.InitWLan(i % 3 == 2 ? L"" : L"VekWLanSBL.dll"), 1);
    }
    // Ends with a library loaded so that the wait below for at least one call can finish.
    ASSERT_EQ(m_devices.InitWLan(L"VekWLanSBL.dll"), 1);
    while (calls.load() == 0)
        std::this_thread::yield();
    // Stopped and joined before TearDown releases the wrappers.
    stop = true;
    user.join();
}

} // namespace

namespace {

// Counts a library's notification (the RFID reader's by default).
class NotificationWindow : public Ui::Window {
public:
    // Counts messages of a single number, by default the RFID library's notification.
    explicit NotificationWindow(uint32_t number = CVekRuntimeKeys::UM_RFID) : m_number(number) {}
    int Notifications = 0;

protected:
    intptr_t OnOtherMessage(const Ui::Message& message) override
    {
        if (message.Number == m_number)
            ++Notifications;
        // Answers 0 for every message, counted or not.
        return 0;
    }

private:
    uint32_t m_number;
};

TEST_F(DeviceWrappers, AnInjectedTagIsReadWhileAReadIsPending)
{
    NotificationWindow window;
    ASSERT_TRUE(window.Create({L"RfidWindow", 0, {0, 0, 10, 10}, Ui::WindowHandle::None, 0, L""}));
    // The library notifies the main window, so this window must be set as the main window before
    // the load.
    SetMainWindowHandle(window.GetHandle());
    ASSERT_EQ(m_devices.InitRfid(L"VekRFID.dll"), 1);
    auto rfid = m_devices.GetRfid();
    ASSERT_NE(rfid, nullptr);
    EXPECT_EQ(m_devices.GetVersionText(L"RFID"), L"1.00 simulated RFID");
    auto simulator = Platform::SimulatorControl::ForCurrentTerminal().Value();

    // No read pending: the tag waits in the simulator.
    ASSERT_TRUE(simulator->InjectRfidTag("E2003412").Ok());
    EXPECT_EQ(simulator->GetQueuedRfidTagCount(), 1u);
    // With no read submitted, OnRFIDDone answers 0 and the tag stays queued.
    EXPECT_EQ(rfid->OnRFIDDone(0, 0), 0);

    // Submitting a read lets the simulator deliver the queued tag and post the notification to the
    // main window.
    EXPECT_EQ(rfid->SubmitRead(1), 1);
    // A bound against a hang, not a timing assertion.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Pumps this thread's messages until the notification arrives, giving up after 30 seconds.
    while (window.Notifications == 0 && std::chrono::steady_clock::now() < deadline) {
        Ui::Message message;
        if (Platform::PeekMessage(message, Platform::PeekMode::Remove))
            (void)Platform::DispatchMessage(message);
        else
            std::this_thread::yield();
    }
    ASSERT_EQ(window.Notifications, 1);
    EXPECT_EQ(rfid->OnRFIDDone(0, 0), 1);
    std::wstring tag;
    EXPECT_EQ(rfid->ReadTag(tag), 1);
    EXPECT_EQ(tag, L"E2003412");
    EXPECT_EQ(simulator->GetQueuedRfidTagCount(), 0u);
    // The read takes the single queued tag and ends reading.
    EXPECT_FALSE(simulator->IsRfidReading()); // one tag per read
    m_devices.ReleaseAll();
    // Clears the handle so that no later test posts to this window after it is gone.
    SetMainWindowHandle(Ui::WindowHandle::None);
}

} // namespace

namespace {

TEST_F(DeviceWrappers, TriggerMessagesSwitchTheScannerAndSendTheTriggerKeyOnlyWhenPressed)
{
    NotificationWindow window;
    ASSERT_TRUE(window.Create({L"TriggerWindow", 0, {0, 0, 10, 10}, Ui::WindowHandle::None, 0, L""}));
    SetMainWindowHandle(window.GetHandle());
    auto simulator = Platform::SimulatorControl::ForCurrentTerminal().Value();
    simulator->Reset();
    ASSERT_EQ(m_devices.InitScanner(L"VekScanSBL.dll"), 1);
    CVekRuntimeKeys keys{m_devices};
    struct Case {
        uint32_t Message;
        uintptr_t Pressed;
        bool KeySent;     // the trigger key reached the armed key wait
        int BeamsStarted; // the scanner's trigger started a read beam
        bool BeamOn;
    } const cases[] = {
        {CVekRuntimeKeys::UM_TRIGGER_STATE, 0, false, 0, false},
        {CVekRuntimeKeys::UM_TRIGGER_STATE, 1, true, 0, false}, // the scanner is not asked
        {CVekRuntimeKeys::UM_TRIGSCAN, 0, false, 0, false},     // released: the beam stops
        {CVekRuntimeKeys::UM_TRIGSCAN, 1, true, 1, true},
    };
    for (const Case& c : cases) {
        simulator->SetTriggerPressed(false);
        // Taken before the message, so the difference below counts only the beams this message
        // started.
        const uint32_t presses = simulator->GetTriggerPressCount();
        CHotKeys& wait = keys.GetKeyboardWaitKeys();
        wait.RemoveAll();
        // Arms a key wait that accepts any key; it disarms once the trigger key reaches it.
        ASSERT_TRUE(wait.AddKey(L"**", "BSK|key"));
        wait.ArmTimeout(false);
        Ui::Message message;
        message.Number = c.Message;
        message.WParam = c.Pressed;
        intptr_t result = 0;
        EXPECT_TRUE(keys.HandleDeviceMessage(message, result));
        EXPECT_EQ(!wait.IsArmed(), c.KeySent) << std::hex << c.Message << " " << c.Pressed;
        EXPECT_EQ(simulator->GetTriggerPressCount() - presses, static_cast<uint32_t>(c.BeamsStarted))
            << std::hex << c.Message << " " << c.Pressed;
        EXPECT_EQ(simulator->IsTriggerPressed(), c.BeamOn) << std::hex << c.Message << " " << c.Pressed;
        // Disarmed so the next case starts from a clean wait.
        wait.Disarm();
    }
    m_devices.ReleaseAll();
    SetMainWindowHandle(Ui::WindowHandle::None);
}

} // namespace

namespace {

TEST_F(DeviceWrappers, ImagerAndFocusOperationsAnswerZeroWhereTheLibraryHasNone)
{
    // The WLAN library lacks every scanner export; the bar-code scanner's
    // library has them all and provides none of them but the crop.
    auto none = CVekScanner::Create(L"VekWLanSBL.dll");
    auto barcodes = CVekScanner::Create(L"VekScanSBL.dll");
    ASSERT_NE(none, nullptr);
    ASSERT_NE(barcodes, nullptr);
    const CVekCaptureSettings capture{L"\\shot.bmp"};
    // Captureless lambdas convert to the plain function pointer, so every operation fits one
    // table.
    const struct {
        const char* Name;
        int (*Call)(CVekScanner&, const CVekCaptureSettings&);
        int BarcodeLibrary; // what the bar-code scanner's library answers
    } cases[] = {
        {"SetCaptureParameters", [](CVekScanner& s, const CVekCaptureSettings& c) { return s.SetCaptureParameters(c); }, 0},
        {"SubmitReadImage", [](CVekScanner& s, const CVekCaptureSettings&) { return s.SubmitReadImage(7); }, 0},
        {"CancelReadImage", [](CVekScanner& s, const CVekCaptureSettings&) { return s.CancelReadImage(); }, 0},
        {"GetImage", [](CVekScanner& s, const CVekCaptureSettings&) { return s.GetImage(); }, 0},
        {"SetImagerLamp", [](CVekScanner& s, const CVekCaptureSettings&) { return s.SetImagerLamp(1); }, 0},
        {"SetImagerAimer", [](CVekScanner& s, const CVekCaptureSettings&) { return s.SetImagerAimer(1); }, 0},
        {"SetBrightness", [](CVekScanner& s, const CVekCaptureSettings&) { return s.SetBrightness(5); }, 0},
        {"SetContrast", [](CVekScanner& s, const CVekCaptureSettings&) { return s.SetContrast(5); }, 0},
        {"SetThreshold", [](CVekScanner& s, const CVekCaptureSettings&) { return s.SetThreshold(5); }, 0},
        {"SaveImage", [](CVekScanner& s, const CVekCaptureSettings&) { return s.SaveImage(L"\\copy.bmp", 0, 100); }, 0},
        {"CropImage", [](CVekScanner& s, const CVekCaptureSettings&) { return s.CropImage(0, 0, 10, 10); }, 1},
        {"ScaleImage", [](CVekScanner& s, const CVekCaptureSettings&) { return s.ScaleImage(50); }, 0},
        {"ShowImagerSettings", [](CVekScanner& s, const CVekCaptureSettings&) { return s.ShowImagerSettings(7); }, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.Call(*none, capture), 0) << c.Name;
        // The bar-code library answers 0 everywhere except CropImage, which answers 1.
        EXPECT_EQ(c.Call(*barcodes, capture), c.BarcodeLibrary) << c.Name;
    }
    EXPECT_EQ(none->SetFocus(1), 0);
    // The exports are present even though they answer 0; a missing export is told apart from a
    // present one that refuses.
    EXPECT_NE(barcodes->GetEntries().SetFocus, nullptr);
    EXPECT_NE(barcodes->GetEntries().SubmitReadImage, nullptr);
}

TEST_F(DeviceWrappers, TheImagerWritesThePictureShownToItIntoTheCaptureFile)
{
    // A 4 x 3 picture, the left half red, in the folder the imager sees.
    auto dib = Gfx::Dib::Create(4, 3, 24);
    ASSERT_TRUE(dib.Ok());
    // Columns 0 and 1 are red and columns 2 and 3 blue, so the picture's left half is red.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x)
            dib->SetColor(x, y, x < 2 ? Gfx::Rgb(255, 0, 0) : Gfx::Rgb(0, 0, 255));
    std::filesystem::create_directories(m_root / "Imager");
    const std::vector<uint8_t> bytes = Gfx::EncodeBmp(dib.Value());
    std::ofstream(m_root / "Imager" / "shelf.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    NotificationWindow window(0x504); // the imager's picture message
    ASSERT_TRUE(window.Create({L"PictureWindow", 0, {0, 0, 10, 10}, Ui::WindowHandle::None, 0, L""}));
    ASSERT_EQ(m_devices.InitScanner(L"VekImager.dll"), 1);
    auto scanner = m_devices.GetScanner();
    ASSERT_NE(scanner, nullptr);
    // A capture outside the frame is refused; the read needs a capture.
    CVekCaptureSettings capture{L"\\shot.tif", CVekCaptureSettings::kTif, 400, 0, 320, 240, 80};
    EXPECT_EQ(scanner->SetCaptureParameters(capture), 0);
    EXPECT_EQ(scanner->SubmitReadImage(static_cast<uintptr_t>(window.GetHandle())), 0);
    capture.Left = 160;
    capture.Top = 120;
    // At Left 160 and Top 120 the 320 x 240 capture fits inside the frame and is accepted.
    ASSERT_EQ(scanner->SetCaptureParameters(capture), 1);
    EXPECT_EQ(scanner->SetImagerLamp(1), 1);
    EXPECT_EQ(scanner->GetImage(), 0); // no picture yet
    // Shown before the read: it waits for it.
    ASSERT_TRUE(Platform::ImagerControl::QueuePicture("shelf.bmp").Ok());
    // A picture that does not exist and a name leaving the imager folder are refused with distinct
    // errors.
    EXPECT_EQ(Platform::ImagerControl::QueuePicture("nothing.bmp").GetError(), Platform::Error::FileNotFound);
    EXPECT_EQ(Platform::ImagerControl::QueuePicture("..\\x").GetError(), Platform::Error::InvalidParameter);
    // The queued picture is taken by this read, and the picture message is posted to the window
    // once the capture file is written.
    ASSERT_EQ(scanner->SubmitReadImage(static_cast<uintptr_t>(window.GetHandle())), 1);
    // A bound against a hang, not a timing assertion.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (window.Notifications == 0 && std::chrono::steady_clock::now() < deadline) {
        Ui::Message message;
        if (Platform::PeekMessage(message, Platform::PeekMode::Remove))
            (void)Platform::DispatchMessage(message);
        else
            std::this_thread::yield();
    }
    ASSERT_EQ(window.Notifications, 1);
    EXPECT_FALSE(Platform::ImagerControl::HasQueuedPicture());
    auto shot = Gfx::LoadImageFile(m_root / "shot.tif");
    ASSERT_TRUE(shot.Ok()) << shot.GetError();
    EXPECT_EQ(shot->GetWidth(), 320);
    EXPECT_EQ(shot->GetHeight(), 240);
    // The middle of the frame: red up to the frame's middle (x 320), blue after.
    EXPECT_EQ(shot->GetColor(0, 0), Gfx::Rgb(255, 0, 0));
    // The 4-pixel picture spans the frame, so the red half ends at frame x 319. That is shot x 159
    // (160 + 159); shot x 160 is frame x 320, the first blue column.
    EXPECT_EQ(shot->GetColor(159, 239), Gfx::Rgb(255, 0, 0));
    EXPECT_EQ(shot->GetColor(160, 0), Gfx::Rgb(0, 0, 255));
    EXPECT_EQ(scanner->GetImage(), 1);
    // The picture kept can be cut, scaled and saved again.
    EXPECT_EQ(scanner->CropImage(150, 0, 170, 10), 1);
    EXPECT_EQ(scanner->ScaleImage(50), 1);
    // A failed crop leaves the picture unchanged; the saved copy is still 10 x 5.
    EXPECT_EQ(scanner->CropImage(0, 0, 11, 5), 0); // beyond the 10 x 5 picture now
    ASSERT_EQ(scanner->SaveImage(L"\\copy.png", CVekCaptureSettings::kPng, 100), 1);
    auto copy = Gfx::LoadImageFile(m_root / "copy.png");
    ASSERT_TRUE(copy.Ok()) << copy.GetError();
    EXPECT_EQ(copy->GetWidth(), 10);
    EXPECT_EQ(copy->GetHeight(), 5);
    EXPECT_EQ(copy->GetColor(0, 0), Gfx::Rgb(255, 0, 0));
    EXPECT_EQ(copy->GetColor(9, 0), Gfx::Rgb(0, 0, 255));
    // The imager's state text has one "name value" line per item; it shows the read ended, the
    // lamp still on, and one picture taken.
    const std::string state = Platform::ImagerControl::ReadState();
    EXPECT_NE(state.find("reading 0\n"), std::string::npos) << state;
    EXPECT_NE(state.find("lamp 1\n"), std::string::npos) << state;
    EXPECT_NE(state.find("pictures 1\n"), std::string::npos) << state;
    m_devices.ReleaseAll();
}

} // namespace
