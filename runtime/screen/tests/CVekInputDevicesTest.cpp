// What the input controls ask of the terminal's devices: the scanner's
// trigger as an edit box takes the focus, the scan key and the trigger key's
// release, the end of reads with the box, and the input method a picker
// selects for the soft input panel its field asked for.
#include "screen/CVekDateTimeCtrl.h"
#include "screen/CVekEditBox.h"
#include "screen/CVekInputDevices.h"

#include "platform/MessageQueue.h"
#include "platform/ui/Messages.h"
#include "platform/ui/WindowCalls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each call as a short text.
class RecordedDevices final : public IVekInputDevices {
public:
    std::vector<std::string> Calls;

    void TriggerScanner(int stop) override { Calls.push_back("trigger " + std::to_string(stop)); }
    void ScannerKeyUp(uint32_t key) override { Calls.push_back("key up " + std::to_string(key)); }
    void CancelReads() override { Calls.push_back("cancel"); }
    void SelectInputMethod(int32_t method) override { Calls.push_back("method " + std::to_string(method)); }
};

void Send(Ui::WindowHandle window, uint32_t message, uintptr_t wParam)
{
    ASSERT_TRUE(Platform::SendMessage(window, message, wParam, 0).Ok());
}

TEST(CVekInputDevices, TheEditBoxSwitchesTheScannerWithItsFocus)
{
    constexpr uint32_t kTriggerKey = 0x2A;
    struct Case {
        const char* Name;
        bool ReadsScanner, Inverse;
        std::vector<std::string> Calls; // focus, scan key, trigger key up, another key up, the box goes
    } const cases[] = {
        {"keyboard field", false, false, {"cancel"}},
        {"scanner field", true, false, {"trigger 1", "trigger 0", "key up 42", "cancel"}},
        {"scanner inverse", true, true, {"trigger 0", "trigger 0", "key up 42", "cancel"}},
    };
    for (const Case& c : cases) {
        RecordedDevices devices;
        {
            CVekEditBox box(nullptr);
            ASSERT_TRUE(box.Create(true, Gfx::Rect::FromSize(0, 0, 80, 20), CVekInputStyleRef{}, false, false,
                false, Ui::WindowHandle::None, 7));
            box.SetDevices(&devices);
            if (c.ReadsScanner)
                box.SetScannerSwitch(c.Inverse, kTriggerKey);
            (void)Ui::SetFocus(box.GetHandle());
            Send(box.GetHandle(), Ui::WM_KEYDOWN, CVekEditBox::kScanKey);
            // Only the scanner's own trigger key goes to the scanner.
            Send(box.GetHandle(), Ui::WM_KEYUP, kTriggerKey);
            Send(box.GetHandle(), Ui::WM_KEYUP, 0x41);
            (void)Ui::SetFocus(Ui::WindowHandle::None);
        }
        EXPECT_EQ(devices.Calls, c.Calls) << c.Name;
    }
}

TEST(CVekInputDevices, APickerSelectsTheInputMethodItsFieldAskedFor)
{
    struct Case {
        const char* Request;
        bool Automatic;
        int32_t Kind;
        std::vector<std::string> Calls; // as the picker takes the focus
    } const cases[] = {
        {"M", false, 0, {}},
        {"", false, 0, {}},
        {"A", true, 0, {"method 0"}},
        {"A2", true, 2, {"method 2"}},
        {"A3x", true, 3, {"method 3"}},
        {"A4", true, 0, {"method 0"}}, // no such kind
        {"a2", false, 0, {}},          // only "A" asks for the automatic panel
        {"M2", false, 0, {}},
    };
    for (const Case& c : cases) {
        const CVekSoftInputRequest request = CVekSoftInputRequest::Parse(c.Request);
        EXPECT_EQ(request.Automatic, c.Automatic) << c.Request;
        EXPECT_EQ(request.Kind, c.Kind) << c.Request;
        RecordedDevices devices;
        CVekDateTimeCtrl picker(nullptr);
        ASSERT_TRUE(picker.Create(true, true, Gfx::Rect::FromSize(0, 0, 100, 20), CVekInputStyleRef{}, nullptr,
            Ui::WindowHandle::None, 8));
        picker.SetDevices(&devices);
        picker.SetSoftInputRequest(request);
        (void)Ui::SetFocus(picker.GetHandle());
        (void)Ui::SetFocus(Ui::WindowHandle::None);
        EXPECT_EQ(devices.Calls, c.Calls) << c.Request;
    }
}

} // namespace
