/*
 * Implements the runtime's full-screen main window. On creation it binds the core and hardware
 * abstraction libraries, hooks the library's keyboard notifications, registers the application
 * keys and builds the status bars and elements. OnDestroy and the destructor undo this again.
 * Methods that other threads may call compare Ui::WindowHandle::FromHandle's result with this
 * object. When it is some other object, they post a registered message, and OnOtherMessage routes
 * it back to the same method on the window's thread. The wait timer's delay is copied into a
 * file-level atomic so that GetArmedWaitMs can be read without the window. The background is
 * painted from the shared form background plus an optional design grid, which SetGrid parses.
 */
#include "app/CMainForm.h"

#include "app/CVekRuntime.h"

#include "comms/IVekCommThread.h"
#include "display/ScreenMessages.h"
#include "display/TVekScrBlockObject.h"
#include "input/TesterInput.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekFunction.h"
#include "interpreter/TVekInterpreter.h"
#include "shell/HalLibrary.h"
#include "shell/PlatformFunctions.h"

#include "foundation/TException.h"
#include "platform/MessageQueue.h"
#include "platform/Text.h"
#include "platform/ui/Display.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "screen/CFormBackground.h"
#include "screen/ColorText.h"
#include "screen/StatusWindows.h"
#include "screen/TVekDisplayContext.h"

#include <cstdio>
#include <cwctype>
#include <exception>
#include <string>

namespace {

// The main window's armed wait, for other threads (the control channel).
std::atomic<uint32_t> g_armedWaitMs{0};

// Digits only, as a number; 0 for anything else (and for an empty text).
int32_t DigitsValue(std::wstring_view text)
{
    // At most six digits keeps value * 10 within int32_t, so 999999 is the largest accepted value.
    // "1234567" or "12a" give 0, which SetGrid reads as grid off.
    if (text.empty() || text.size() > 6)
        return 0;
    int32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return 0;
        // Each digit shifts the value one decimal place: for "25" the value is 0 * 10 + 2 = 2,
        // then 2 * 10 + 5 = 25.
        value = value * 10 + (c - L'0');
    }
    return value;
}

// "R:G:B" as a colour; fallback when it is not one.
uint32_t GridColour(std::wstring_view text, uint32_t fallback)
{
    // ParseColorSpec reports a text that is not a colour by throwing TException. Any such text
    // yields the caller's fallback, which is grey 0xC0C0C0 in SetGrid.
    try {
        return ParseColorSpec(text);
    } catch (const TException&) {
        return fallback;
    }
}

// Asks the window's thread to repaint the status windows.
uint32_t RepaintStatusMessage()
{
    // The function-local static registers the name once, on first use, and returns the same number
    // on every later call. OnOtherMessage compares incoming message numbers against it.
    static const uint32_t message = Platform::RegisterWindowMessage("VEK RepaintStatusBar");
    return message;
}

// Asks the window's thread to cycle the status bar's key mode (the toolbar key).
uint32_t ToolbarToggleMessage()
{
    static const uint32_t message = Platform::RegisterWindowMessage("VEK ToolbarToggle");
    return message;
}

// Tells the window's thread that the communication label's text changed.
uint32_t CommunicationLabelMessage()
{
    static const uint32_t message = Platform::RegisterWindowMessage("VEK CommunicationLabel");
    return message;
}

} // namespace

CMainForm::CMainForm()
{
    // CFormBackground is a process-wide object. Without this reset, a colour or wallpaper set for
    // an earlier main window would carry over to this one.
    CFormBackground::Get().Reset(); // a new window starts white
}

CMainForm::~CMainForm()
{
    // Cleared first, so that GetArmedWaitMs never reports a wait whose timer goes away with the
    // window. Status windows are released before Destroy, while the handle they were made with is
    // still valid.
    g_armedWaitMs = 0;
    DestroyStatusWindows();
    Destroy();
}

uint32_t CMainForm::GetArmedWaitMs()
{
    return g_armedWaitMs.load();
}

bool CMainForm::CreateOnScreen()
{
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    // The logical screen starts as the physical one, which matches the 1.0 scale factors until
    // SetScreenAspect changes them.
    m_logicalWidth = static_cast<uint32_t>(screen.Width);
    m_logicalHeight = static_cast<uint32_t>(screen.Height);
    if (!Create({L"CMainForm", Ui::WS_VISIBLE, {0, 0, screen.Width, screen.Height}, Ui::WindowHandle::None, 0,
            L"VEK-Client"}))
        return false;
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // The label starts 10 pixels below the client area's bottom edge. For example, a client bottom
    // of 320 places it from y 330 to 360, from x 175 to the right edge.
    const Gfx::Rect label{client.Left + 175, client.Bottom + 10, client.Right, client.Bottom + 40};
    (void)m_communicationLabel.Create(GetHandle(), kCommunicationLabelId, label, Ui::WS_CHILD | Ui::SS_RIGHT, L"");
    return true;
}

void CMainForm::ShowCommunicationLabel(std::wstring_view text)
{
    {
        // The text is stored under the lock before either path runs. When several threads call
        // this, the label shows whichever text is current when ApplyCommunicationLabel reads it.
        std::lock_guard lock(m_communicationLock);
        m_communicationText = text;
    }
    // On the window's own thread the label is updated at once. Otherwise the registered message
    // brings the update to that thread.
    if (Ui::Window::FromHandle(GetHandle()) == this)
        ApplyCommunicationLabel();
    else
        (void)Platform::PostMessage(GetHandle(), CommunicationLabelMessage(), 0, 0);
}

void CMainForm::ApplyCommunicationLabel()
{
    std::wstring text;
    {
        // The text is copied under the lock and applied outside it, so the window calls never run
        // while holding the mutex.
        std::lock_guard lock(m_communicationLock);
        text = m_communicationText;
    }
    const Ui::WindowHandle label = m_communicationLabel.GetHandle();
    (void)Ui::SetWindowText(label, text);
    (void)Ui::ShowWindow(label, text.empty() ? Ui::ShowMode::Hide : Ui::ShowMode::Show);
}

uint32_t CMainForm::GetMaximizeMessage()
{
    static const uint32_t message = Platform::RegisterWindowMessage("VEK MAXIMIZE");
    return message;
}

uint32_t CMainForm::GetWakeUpMessage()
{
    static const uint32_t message = Platform::RegisterWindowMessage("VEK WakeUp");
    return message;
}

uint32_t CMainForm::GetControlMessage()
{
    static const uint32_t message = Platform::RegisterWindowMessage("VEK ControlRequest");
    return message;
}

void CMainForm::RunControlRequest(uintptr_t code, intptr_t argument)
{
    // A cancel-input request carries the display context's address in argument and needs no
    // interpreter. An argument of 0 does nothing.
    if (code == kControlCancelInput) {
        if (argument != 0)
            CancelWaitingInput(*reinterpret_cast<TVekDisplayContext*>(argument));
        return;
    }
    CVekRuntime* runtime = CVekRuntime::Get();
    TVekInterpreter* interpreter = runtime != nullptr ? runtime->GetInterpreter() : nullptr;
    // Without a runtime or an interpreter, stop and pause requests are dropped.
    if (interpreter == nullptr)
        return;
    if (code == kControlStop) {
        interpreter->Stop(); // cancels the waiting input, posts the quit, sets the quit event, wakes
    } else if (code == kControlPause) {
        // The input is cancelled before the interpreter wakes to pause, so
        // that nothing reaches the field while the pause box is up.
        CancelWaitingInput(interpreter->GetDisplayContext());
        interpreter->RequestPause();
    }
}

void CMainForm::CancelWaitingInput(TVekDisplayContext& display)
{
    // dynamic_cast gives null both for no waiting object and for one that is not a block object.
    // Only a block object has its input ended here.
    auto* waiting = reinterpret_cast<TVekScrObject*>(display.GetWaitingObject());
    if (auto* object = dynamic_cast<TVekScrBlockObject*>(waiting))
        object->EndInput(false);
}

int CMainForm::OnCreate()
{
    (void)Ui::SetTimer(GetHandle(), kCheckCradleTimer, kCheckCradleIntervalMs);
    // Bound from here to the runtime's end: the hardware abstraction library
    // and the interpreter's start reach the core library many times, and each
    // use would otherwise load and unload it.
    (void)BindCoreLibrary();
    m_tooltip = std::make_unique<CVekTooltip>();
    // A tooltip that cannot be created is released, so GetTooltip returns null rather than a
    // half-made object.
    if (!m_tooltip->CreateOver(GetHandle()))
        m_tooltip.reset();
    // Each notification is registered only when the library exports its entry. The notifications
    // come back as kKeyboardEventMessage and kKeyStateMessage, and OnDestroy unregisters them with
    // the same handle.
    if (BindHalLibrary()) {
        const HalEntryTable& hal = GetHalEntries();
        const auto window = static_cast<uintptr_t>(GetHandle());
        if (hal.VEKHAL_RegisterKeyboardNotification)
            (void)hal.VEKHAL_RegisterKeyboardNotification(window, kKeyboardEventMessage);
        if (hal.VEKHAL_RegisterKeyStateNotification)
            (void)hal.VEKHAL_RegisterKeyStateNotification(window, kKeyStateMessage);
    }
    RegisterApplicationKeys();
    CreateStatusWindows();
    return 0;
}

void CMainForm::CreateStatusWindows()
{
    // The status owner and source are global. DestroyStatusWindows clears them only while they
    // still point at this window.
    SetStatusOwner(GetHandle());
    SetStatusSource(&m_statusSource);
    SetStatusBarRepaintHandler([this] { RepaintStatusBar(); });
    const int32_t screenWidth = Ui::Display::GetScreenSize().Width;
    const int32_t screenHeight = Ui::Display::GetScreenSize().Height;
    // The soft-keyboard button takes the last 36 pixels where it exists.
    const bool sipButton = screenWidth != 640 && GetSoftInputState().Present;
    const int32_t w = sipButton ? screenWidth - 36 : screenWidth;
    // Cell widths: on a 240-pixel screen with a soft-keyboard button, w = 204, e = 40, and the
    // information cell is 204 - 40 - 40 = 124. When w - e - 40 is exactly 0 (w = 80), the
    // information cell gets 30 instead.
    const int32_t e = w == 160 ? 25 : 40;
    // A bar whose window cannot be made is released, and every later use tests m_statusBar for
    // null.
    m_statusBar = std::make_unique<CVekStatusBar>();
    if (m_statusBar->Create(GetHandle())) {
        (void)m_statusBar->AddCell(CVekStatusBar::kBattery, 40);
        (void)m_statusBar->AddCell(CVekStatusBar::kVariable, e);
        (void)m_statusBar->AddCell(CVekStatusBar::kInformation, w - e - 40 == 0 ? 30 : w - e - 40);
        if (sipButton)
            (void)m_statusBar->AddCell(CVekStatusBar::kLogo, 30);
    } else {
        m_statusBar.reset();
    }
    m_batteryElement = std::make_unique<CVekStatusElementBattery>();
    m_batteryElement->SetBackgroundColour(0x808080);
    if (!m_batteryElement->Create(0, 0, 22, 20))
        m_batteryElement.reset();
    m_wifiElement = std::make_unique<CVekStatusElementWifi>();
    // The WLAN element sits at the right edge. On a 240-pixel screen it starts at x 218 and is 21
    // pixels wide.
    if (!m_wifiElement->Create(screenWidth - 22, 0, 21, 20))
        m_wifiElement.reset();
    m_statusBar2 = std::make_unique<CVekStatusBar2>();
    // The second bar is centred at the bottom: on a 240x320 screen it is placed at x 60, y 288.
    if (!m_statusBar2->Create((screenWidth - 120) / 2, screenHeight - 32, 120, 32))
        m_statusBar2.reset();
    // The toolbar key calls back into this form. DestroyStatusWindows clears the callback before
    // the bars are released.
    if (CVekRuntime* runtime = CVekRuntime::Get())
        runtime->GetKeys().SetToolbarToggle([this] { ToggleToolbar(); });
}

void CMainForm::ToggleToolbar()
{
    // FromHandle returning another object is taken to mean a foreign thread, so the request is
    // posted and ToggleToolbar runs again on the window's thread.
    if (Ui::Window::FromHandle(GetHandle()) != this) {
        (void)Platform::PostMessage(GetHandle(), ToolbarToggleMessage(), 0, 0);
        return;
    }
    if (m_statusBar)
        m_statusBar->CycleKeyMode();
}

void CMainForm::DestroyStatusWindows()
{
    if (CVekRuntime* runtime = CVekRuntime::Get())
        runtime->GetKeys().SetToolbarToggle({});
    SetStatusBarRepaintHandler({});
    m_statusBar2.reset();
    m_wifiElement.reset();
    m_batteryElement.reset();
    m_statusBar.reset();
    // Reset only when still set to this form, so that settings another window installed later are
    // not cleared.
    if (GetStatusSource() == &m_statusSource)
        SetStatusSource(nullptr);
    if (GetStatusOwner() == GetHandle())
        SetStatusOwner(Ui::WindowHandle::None);
}

void CMainForm::SetStatusBarMode(char letter)
{
    // The letter is stored before the check, so DescribeTo reports even a letter that changed
    // nothing.
    m_statusBarMode = letter;
    if (letter != 'S' && letter != 'N' && letter != '1' && letter != '2')
        return;
    if (m_statusBar) {
        (void)Ui::ShowWindow(m_statusBar->GetHandle(), letter == '1' ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
        if (letter == '1')
            m_statusBar->Repaint();
    }
    if (m_statusBar2) {
        if (letter == '2')
            m_statusBar2->Show();
        else
            m_statusBar2->Hide();
    }
}

void CMainForm::ShowStatusElements(bool visible)
{
    m_elementsVisible = visible;
    const auto apply = [visible](CVekStatusElement* element) {
        if (element == nullptr)
            return;
        if (visible)
            element->Show();
        else
            element->Hide();
    };
    // Bit 0x2 selects the battery and bit 0x1 the WLAN element: mask 3 affects both, mask 0
    // neither. An element that failed to be created is null and is skipped by apply.
    if ((m_statusElementMask & 0x2) != 0)
        apply(m_batteryElement.get());
    if ((m_statusElementMask & 0x1) != 0)
        apply(m_wifiElement.get());
}

void CMainForm::SetSecondStatusBarColours(uint32_t text, uint32_t background)
{
    m_statusBar2Text = text;
    m_statusBar2Background = background;
    if (m_statusBar2) {
        m_statusBar2->SetTextColour(text);
        m_statusBar2->SetBackgroundColour(background);
        // The colours are kept in the form even when the bar does not exist, so DescribeTo still
        // reports them.
        m_statusBar2->SetUseRecordColour(false);
        m_statusBar2->MarkDirty();
    }
}

void CMainForm::RepaintStatusBar()
{
    // Same thread test as in ToggleToolbar: another thread's call is posted as the repaint
    // message.
    if (Ui::Window::FromHandle(GetHandle()) != this) {
        (void)Platform::PostMessage(GetHandle(), RepaintStatusMessage(), 0, 0);
        return;
    }
    // Hidden windows are skipped; a bar that becomes visible is repainted by SetStatusBarMode.
    if (m_statusBar && Ui::IsWindowVisible(m_statusBar->GetHandle()))
        m_statusBar->Repaint();
    for (CVekStatusElement* element : {static_cast<CVekStatusElement*>(m_statusBar2.get()),
             static_cast<CVekStatusElement*>(m_batteryElement.get()),
             static_cast<CVekStatusElement*>(m_wifiElement.get())}) {
        if (element != nullptr && element->IsShown())
            element->Refresh();
    }
}

CVekStatusElement* CMainForm::FindStatusElement(std::wstring_view name)
{
    // Names are matched on an upper-cased copy, so "batt" and "Batt" both find the battery. The
    // result is also null when that element failed to be created.
    std::wstring upper(name);
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(std::towupper(c));
    if (upper == L"BATT")
        return m_batteryElement.get();
    if (upper == L"WIFI")
        return m_wifiElement.get();
    return nullptr;
}

void CMainForm::RegisterApplicationKeys()
{
    // The MC35's keypad has no application keys of its own.
    wchar_t platform[256] = {};
    // The buffer starts zeroed, so with no library or no name entry the name is empty and the keys
    // are registered.
    if (BindHalLibrary()) {
        if (auto getName = GetHalEntries().VEKHAL_GetPlatformName)
            (void)getName(platform, 256);
    }
    // The terminator is forced in case the library fills all 256 characters, which keeps the
    // string_view inside the buffer.
    platform[255] = L'\0';
    if (std::wstring_view(platform).find(L"MC35") != std::wstring_view::npos)
        return;
    if (CVekRuntime* runtime = CVekRuntime::Get())
        runtime->GetKeys().RegisterApplicationKeys(GetHandle());
}

void CMainForm::OnHotKey(int, uint32_t modifiers, uint32_t virtualKey)
{
    // Records the handler being run for the runtime's trace before the key is passed on.
    CVekRuntime::SetTraceStage("CMainForm::OnHotKey", 1);
    if (CVekRuntime* runtime = CVekRuntime::Get())
        runtime->GetKeys().OnHotKey(modifiers, virtualKey);
}

void CMainForm::OnDestroy()
{
    // Undoes what OnCreate registered and turns full screen off for this window.
    if (CVekRuntime* runtime = CVekRuntime::Get())
        runtime->GetKeys().UnregisterApplicationKeys(GetHandle());
    if (BindHalLibrary()) {
        const HalEntryTable& hal = GetHalEntries();
        const auto window = static_cast<uintptr_t>(GetHandle());
        if (hal.VEKHAL_SetFullScreen)
            (void)hal.VEKHAL_SetFullScreen(window, 0);
        if (hal.VEKHAL_UnregisterKeyboardNotification)
            (void)hal.VEKHAL_UnregisterKeyboardNotification(window);
        if (hal.VEKHAL_UnregisterKeyStateNotification)
            (void)hal.VEKHAL_UnregisterKeyStateNotification(window);
    }
}

void CMainForm::OnClose()
{
    // Closing the desktop window ends the runtime as the controller's STOP
    // does: the script stops and the loop ends.
    if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
        interpreter->Stop();
    else
        Platform::PostQuitMessage(0);
}

void CMainForm::BringForward()
{
    (void)Ui::SetWindowZOrder(GetHandle(), Ui::ZOrder::Top);
    const Ui::WindowHandle focus = Ui::GetFocus();
    // The focus is moved only when nothing visible holds it, so a field or box that has it keeps
    // it.
    if (focus == Ui::WindowHandle::None || !Ui::IsWindowVisible(focus))
        (void)Ui::SetFocus(GetHandle()); // and on to the field that waits (OnSetFocus)
}

void CMainForm::OnSetFocus(Ui::WindowHandle)
{
    CVekRuntime::SetTraceStage("CMainForm::OnSetFocus", 1);
    CVekRuntime* runtime = CVekRuntime::Get();
    TVekInterpreter* interpreter = runtime != nullptr ? runtime->GetInterpreter() : nullptr;
    if (interpreter == nullptr)
        return;
    // The focus goes on to the screen object that waits for input, if there is one; with no
    // interpreter or no waiting object it stays on the form.
    if (auto* waiting = reinterpret_cast<TVekScrObject*>(interpreter->GetDisplayContext().GetWaitingObject()))
        waiting->SetFocus();
}

bool CMainForm::SetScreenAspect(int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    // Checked before anything changes, so a refused call leaves the origin, size and factors as
    // they were and never divides by zero.
    if (width == 0 || height == 0)
        return false;
    const Gfx::Size screen = Ui::Display::GetScreenSize();
    m_originX = x;
    m_originY = y;
    m_logicalWidth = width;
    m_logicalHeight = height;
    // For example, a 240x320 screen with a logical 480x640 gives scale factors 0.5 and 0.5.
    m_scaleX = static_cast<double>(static_cast<uint32_t>(screen.Width)) / static_cast<double>(width);
    m_scaleY = static_cast<double>(static_cast<uint32_t>(screen.Height)) / static_cast<double>(height);
    return true;
}

void CMainForm::SetFullScreen(bool on)
{
    m_fullScreen = on;
    if (BindHalLibrary()) {
        if (auto setFullScreen = GetHalEntries().VEKHAL_SetFullScreen)
            (void)setFullScreen(static_cast<uintptr_t>(GetHandle()), on ? 1 : 0);
    }
    if (m_statusBar)
        m_statusBar->Reposition(on);
}

void CMainForm::SetBackgroundBrush(uint32_t colour)
{
    // The top byte is masked off: 0x12345678 is kept as 0x345678.
    m_backgroundColour = colour & 0xFFFFFF;
    CFormBackground::Get().SetColor(m_backgroundColour);
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::Yes);
}

void CMainForm::SetGrid(std::wstring_view spec)
{
    std::vector<std::wstring_view> fields;
    // Splits on ';' into at most four fields. For "20;30;C;255:0:0;x", the fourth field is
    // "255:0:0" and the rest is ignored.
    for (size_t start = 0; fields.size() < 4;) {
        const size_t end = spec.find(L';', start);
        fields.push_back(spec.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
        if (end == std::wstring_view::npos)
            break;
        start = end + 1;
    }
    // An empty spec yields one empty field, so x is 0 and the grid goes off. "20;30" gives x 20
    // and y 30 with plain lines.
    const int32_t x = fields.empty() ? 0 : DigitsValue(fields[0]);
    const int32_t y = fields.size() < 2 ? 0 : DigitsValue(fields[1]);
    if (x != 0 && y != 0) {
        m_gridOn = true;
        m_gridX = x;
        m_gridY = y;
        // Only the kind's first character counts, and it is case-sensitive: "Cross" draws crosses,
        // while "cross" draws lines.
        m_gridCrosses = fields.size() >= 3 && !fields[2].empty() && fields[2][0] == L'C';
        m_gridColour = fields.size() >= 4 ? GridColour(fields[3], 0xC0C0C0) : 0xC0C0C0;
    } else {
        m_gridOn = false;
        // Switching the grid off also restores the default steps of 20, so DescribeTo and a later
        // repaint see a clean state.
        m_gridX = 20;
        m_gridY = 20;
        m_gridCrosses = false;
        m_gridColour = 0;
    }
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::Yes);
}

bool CMainForm::OnEraseBackground(Gfx::Painter& painter)
{
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    CFormBackground::Get().Paint(painter, client, {client.Left, client.Top}); // colour or wallpaper
    if (!m_gridOn)
        return true;
    painter.SetPen(Gfx::Pen::Solid(m_gridColour, 1));
    const int32_t width = client.Width();
    const int32_t height = client.Height();
    // Vertical marks start one step in from the left edge. With a step of 20 on a 240-wide client
    // they fall at x 20 to 220. In cross mode each mark is a 7-pixel stroke centred on every y
    // step starting at 0.
    for (int32_t x = m_gridX; x < width; x += m_gridX) {
        if (m_gridCrosses) {
            for (int32_t y = 0; y < height; y += m_gridY)
                painter.Line({x, y - 3}, {x, y + 3});
        } else {
            painter.Line({x, 0}, {x, height});
        }
    }
    // Horizontal marks use the same pattern with the roles of x and y swapped, so crosses meet at
    // each grid point.
    for (int32_t y = m_gridY; y < height; y += m_gridY) {
        if (m_gridCrosses) {
            for (int32_t x = 0; x < width; x += m_gridX)
                painter.Line({x - 3, y}, {x + 3, y});
        } else {
            painter.Line({0, y}, {width, y});
        }
    }
    return true;
}

bool CMainForm::SetWaitTimer(uint32_t delayMs)
{
    // A zero delay is recorded as 1, so that an armed timer never reads as 0 (none) in
    // m_waitTimerMs or GetArmedWaitMs. The timer itself is still given delayMs.
    m_waitTimerMs = delayMs == 0 ? 1 : delayMs;
    if (Ui::SetTimer(GetHandle(), kWaitTimer, delayMs)) {
        g_armedWaitMs = m_waitTimerMs.load();
        return true;
    }
    // When the timer cannot be set, both records are cleared, so no thread waits on a wait that
    // will not fire.
    m_waitTimerMs = 0;
    g_armedWaitMs = 0;
    return false;
}

void CMainForm::OnTimer(uintptr_t id)
{
    CVekRuntime::SetTraceStage("CMainForm::OnTimer", 1);
    // Each timer is killed before it is handled, so the wait and prompt timers fire only once. The
    // cradle timer is then armed again.
    if (id == kWaitTimer) {
        (void)Ui::KillTimer(GetHandle(), kWaitTimer);
        m_waitTimerMs = 0;
        g_armedWaitMs = 0;
        CVekRuntime* runtime = CVekRuntime::Get();
        if (TVekInterpreter* interpreter = runtime != nullptr ? runtime->GetInterpreter() : nullptr)
            (void)interpreter->PostInstruction(new TVekDynInstruction("BSK|+1"), true, true);
    }
    if (id == kSayLastPromptTimer) {
        (void)Ui::KillTimer(GetHandle(), kSayLastPromptTimer);
        if (IsSpeechAllowed()) {
            // IsSpeechAllowed returns true only when a runtime with voice keys exists, so Get() is
            // not null here.
            if (auto voice = CVekRuntime::Get()->GetKeys().GetVoiceKeys())
                voice->SayAgain();
        }
    }
    if (id == kCheckCradleTimer) {
        (void)Ui::KillTimer(GetHandle(), kCheckCradleTimer);
        if (CVekRuntime* runtime = CVekRuntime::Get())
            runtime->GetKeys().OnCheckCradleInsertion();
        (void)Ui::SetTimer(GetHandle(), kCheckCradleTimer, kCheckCradleIntervalMs);
    }
}

intptr_t CMainForm::OnOtherMessage(const Ui::Message& message)
{
    // Screen-object messages are offered first; the checks below run only when HandleScreenMessage
    // declines the message.
    if (intptr_t result = 0; HandleScreenMessage(message, result))
        return result; // the screen objects' deferred show, the wallpaper's changes
    if (message.Number == UM_EXECUTE_FUNCTION) {
        ExecuteFunction(message.WParam);
        return 0;
    }
    if (message.Number == Ui::UM_BRING_TO_FRONT) {
        (void)Ui::SetWindowZOrder(GetHandle(), Ui::ZOrder::Top);
        return 1;
    }
    if (message.Number == GetControlMessage()) {
        CVekRuntime::SetTraceStage("CMainForm::OnControlRequest", 1);
        RunControlRequest(message.WParam, message.LParam);
        return 0;
    }
    if (message.Number == CommunicationLabelMessage()) {
        ApplyCommunicationLabel();
        return 0;
    }
    if (message.Number == Ui::WM_SETTINGCHANGE) {
        OnSettingChange(message.WParam);
        return 0;
    }
    if (message.Number == Ui::WM_ACTIVATE) {
        // Becoming active puts the full-screen mode in place again.
        if ((message.WParam & 0xFFFF) != 0 && m_fullScreen)
            ReapplyFullScreen();
        return 0;
    }
    if (message.Number == GetWakeUpMessage()) {
        OnWakeUp();
        return 0;
    }
    if (message.Number == GetMaximizeMessage()) {
        BringForward();
        return 1;
    }
    if (message.Number == RepaintStatusMessage()) {
        RepaintStatusBar();
        return 0;
    }
    if (message.Number == ToolbarToggleMessage()) {
        ToggleToolbar();
        return 0;
    }
    if (message.Number == kKeyStateMessage) {
        // The keyboard's modifier state, which the second status bar shows.
        if (m_statusBar2) {
            m_statusBar2->SetKeyState(static_cast<uint32_t>(message.WParam));
            m_statusBar2->Refresh();
        }
        return 0;
    }
    // Keyboard events from the library are consumed here, so they never reach the input or device
    // handlers below.
    if (message.Number == kKeyboardEventMessage)
        return 0;
    // Whatever the earlier checks do not claim falls to the input handler, then to the runtime's
    // key and device handling, and finally returns 0.
    if (intptr_t result = 0; HandleInputMessage(message, result))
        return result;
    if (CVekRuntime* runtime = CVekRuntime::Get()) {
        CVekRuntime::SetTraceStage("CMainForm::EventHandler", message.Number);
        if (intptr_t result = 0; runtime->GetKeys().HandleDeviceMessage(message, result))
            return result;
    }
    return 0;
}

void CMainForm::OnWakeUp()
{
    CVekRuntime::SetTraceStage("CMainForm::OnWakeUp", 1);
    // Only counted, for DescribeTo.
    ++m_wakeUps;
    CVekRuntime* runtime = CVekRuntime::Get();
    if (runtime == nullptr)
        return;
    // A Bluetooth virtual-COM link does not survive the terminal's sleep:
    // the communication thread closes it (under its own device lock).
    if (TVekInterpreter* interpreter = runtime->GetInterpreter())
        if (IVekCommThread* comms = interpreter->GetCommThread())
            comms->CloseBluetoothLink();
    if (auto scanner = runtime->GetDevices().GetScanner())
        scanner->ResetSettings();
    if (IsSpeechAllowed())
        (void)Ui::SetTimer(GetHandle(), kSayLastPromptTimer, kSayLastPromptDelayMs);
}

bool CMainForm::IsSpeechAllowed()
{
    CVekRuntime* runtime = CVekRuntime::Get();
    if (runtime == nullptr || runtime->GetKeys().GetVoiceKeys() == nullptr)
        return false;
    TVekInterpreter* interpreter = runtime->GetInterpreter();
    // Without an interpreter nothing can be busy, so speech is allowed.
    if (interpreter == nullptr)
        return true;
    const IVekCommThread* comms = interpreter->GetCommThread();
    return !interpreter->IsExecutingStatement() && (comms == nullptr || !comms->IsBusy());
}

void CMainForm::ScrollChildren(int32_t deltaPixels)
{
    if (deltaPixels == 0)
        return;
    // Walks the direct children from the first child through each next sibling.
    for (Ui::WindowHandle child = Ui::GetRelatedWindow(GetHandle(), Ui::Relation::Child);
         child != Ui::WindowHandle::None; child = Ui::GetRelatedWindow(child, Ui::Relation::Next)) {
        const Gfx::Rect screen = Ui::GetWindowRect(child);
        // Each child's screen rectangle is converted to this window's client coordinates before
        // the move. For example, a child at client y 300 moved by -40 lands at y 260, keeping its
        // x and size.
        const Gfx::Point topLeft = Ui::ScreenToClient(GetHandle(), {screen.Left, screen.Top});
        (void)Ui::MoveWindow(child,
            {topLeft.X, topLeft.Y + deltaPixels, topLeft.X + screen.Width(), topLeft.Y + deltaPixels + screen.Height()},
            Ui::Repaint::No);
    }
    // The offset is the running sum of deltas, so OnSettingChange can undo every scroll by moving
    // by -m_scrollOffset.
    m_scrollOffset += deltaPixels;
    (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::Yes);
}

void CMainForm::AdjustForSip(int32_t bottom)
{
    if (!IsPocketPcPlatform())
        return;
    const SoftInputState panel = GetSoftInputState();
    // For example, a visible bottom of 200 and a field bottom of 260 move the children by -60,
    // which is up by 60 pixels.
    if (panel.Present && panel.Shown && bottom > panel.VisibleBottom)
        ScrollChildren(panel.VisibleBottom - bottom);
}

void CMainForm::OnSettingChange(uintptr_t flag)
{
    CVekRuntime::SetTraceStage("CMainForm::OnSettingChange", 1);
    // Only the kSpiSetSipInfo change on a Pocket PC platform is handled; every other setting
    // change is ignored.
    if (flag != kSpiSetSipInfo || !IsPocketPcPlatform())
        return;
    const SoftInputState panel = GetSoftInputState();
    CVekRuntime* runtime = CVekRuntime::Get();
    if (!panel.Shown || runtime == nullptr || runtime->GetInterpreter() == nullptr) {
        (void)Ui::InvalidateRect(GetHandle(), std::nullopt, Ui::Erase::Yes);
        // Moving by -m_scrollOffset puts the children back where they started and brings the
        // offset back to 0.
        ScrollChildren(-m_scrollOffset);
        return;
    }
    // The inputs that own an edit control (input box, date, time, amount);
    // the edit that has the focus is theirs while they wait.
    IVekWaitingInput* waiting = runtime->GetKeys().GetWaitingInput();
    // Kinds 1 to 4 are the waiting inputs that own an edit control; -1 stands for no waiting input
    // and leaves the children where they are.
    const int32_t kind = waiting != nullptr ? waiting->GetWaitingKind() : -1;
    const Ui::WindowHandle focus = Ui::GetFocus();
    if (kind >= 1 && kind <= 4 && focus != Ui::WindowHandle::None)
        AdjustForSip(Ui::GetWindowRect(focus).Bottom);
}

void CMainForm::ExecuteFunction(uintptr_t function)
{
    CVekRuntime::SetTraceStage("CMainForm::OnExecuteFuntion", 1);
    auto* instruction = reinterpret_cast<TVekFunction*>(function);
    // A null function pointer in WParam is ignored.
    if (instruction == nullptr)
        return;
    try {
        (void)instruction->Run();
    } catch (const TException&) {
        // The exception is stored on the instruction instead of being rethrown, so it never leaves
        // the window's message handler.
        instruction->SetUserInterfaceFailure(std::current_exception());
    } catch (...) {
        // Not of the runtime's family (the standard library's): reported as
        // the plain failure of the statement, and the script goes on.
        instruction->SetUserInterfaceFailure(std::make_exception_ptr(TException()));
    }
}

void CMainForm::DescribeTo(Ui::DumpWriter& writer) const
{
    char scale[64];
    // Both scale factors are written with three decimals, for example "0.500,0.500".
    std::snprintf(scale, sizeof scale, "%.3f,%.3f", m_scaleX.load(), m_scaleY.load());
    writer.Field("scale", scale);
    writer.ColorField("background", m_backgroundColour);
    if (const std::wstring wallpaper = CFormBackground::Get().GetName(); !wallpaper.empty())
        writer.TextField("wallpaper", wallpaper);
    // The status-bar mode, wait timer, scroll offset and wake-up count are written only when
    // nonzero; the remaining fields are always written.
    if (m_statusBarMode != 0)
        writer.Field("status-bar", std::string(1, m_statusBarMode));
    if (const uint32_t wait = m_waitTimerMs.load(); wait != 0)
        writer.Field("wait-timer", static_cast<int64_t>(wait));
    if (m_scrollOffset != 0)
        writer.Field("scroll", static_cast<int64_t>(m_scrollOffset));
    if (m_wakeUps != 0)
        writer.Field("wake-ups", static_cast<int64_t>(m_wakeUps));
    writer.Field("full-screen", static_cast<int64_t>(m_fullScreen ? 1 : 0));
    writer.Field("default-full-screen", static_cast<int64_t>(m_defaultFullScreen ? 1 : 0));
    writer.Field("status-elements", static_cast<int64_t>(m_statusElementMask));
    writer.ColorField("status-bar2-text", m_statusBar2Text);
    writer.ColorField("status-bar2-background", m_statusBar2Background);
}
