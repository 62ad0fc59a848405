// The runtime's one top-level window: it covers the screen, parents every
// control a form shows, and is where work crosses from the interpreter
// thread to the user-interface thread (UM_EXECUTE_FUNCTION runs an
// instruction here while the interpreter waits in its send).
//
// It also keeps the form background (colour, design grid), the script's
// logical screen (origin, size, scale factors), the full-screen flag and the
// status-bar mode letter.
//
// Owned by the application object; created, used and destroyed on the
// user-interface thread. Other threads reach it only through messages
// (GetMainWindowHandle) and the two read-only scale factors, which are
// atomics because screen objects built on the interpreter thread read them.
#pragma once

#include "app/CRuntimeStatusSource.h"
#include "app/CVekTooltip.h"
#include "screen/CVekLabel.h"
#include "screen/CVekStatusBar.h"
#include "screen/CVekStatusBar2.h"
#include "screen/CVekStatusElementBattery.h"
#include "screen/CVekStatusElementWifi.h"

#include "platform/ui/Window.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

struct TVekDisplayContext;

class CMainForm : public Ui::Window {
public:
    static constexpr uint32_t kWaitTimer = 1;        // the wait instruction's: "BSK|+1" when it fires
    static constexpr uint32_t kCheckCradleTimer = 5; // cstTimerCheckCradleInsertion
    static constexpr uint32_t kCheckCradleIntervalMs = 1000;
    static constexpr uint32_t kSayLastPromptTimer = 6; // cstTimerSayLastPrompt
    static constexpr uint32_t kSayLastPromptDelayMs = 5000;
    static constexpr uint32_t kKeyboardEventMessage = 0x800;
    static constexpr uint32_t kKeyStateMessage = 0x810;

    CMainForm();
    ~CMainForm() override;

    // Creates the window over the whole screen, caption "VEK-Client". False
    // when the window system refuses it.
    bool CreateOnScreen();

    // The registered messages "VEK MAXIMIZE" and "VEK WakeUp".
    [[nodiscard]] static uint32_t GetMaximizeMessage();
    [[nodiscard]] static uint32_t GetWakeUpMessage();

    // The requests of other threads that belong to this one (WParam of the
    // control message): stop or pause the script, cancelling its waiting
    // input; cancel the waiting input alone (LParam: the display context).
    // RunControlRequest is what the message runs.
    static constexpr uintptr_t kControlStop = 1;
    static constexpr uintptr_t kControlPause = 2;
    static constexpr uintptr_t kControlCancelInput = 3;
    [[nodiscard]] static uint32_t GetControlMessage();
    static void RunControlRequest(uintptr_t code, intptr_t argument = 0);
    // Cancels the input of the screen object that waits (none: nothing):
    // it stops blocking the script without resuming it, its hot keys and
    // scanner read end, and it stays on its form as a plain field.
    static void CancelWaitingInput(TVekDisplayContext& display);

    // The script's logical screen: origin and size; the scale factors are
    // the screen's size over the logical size. A zero width or height is
    // refused (false) and the previous aspect stays.
    bool SetScreenAspect(int32_t x, int32_t y, uint32_t width, uint32_t height);
    [[nodiscard]] double GetScaleX() const { return m_scaleX.load(); }
    [[nodiscard]] double GetScaleY() const { return m_scaleY.load(); }
    [[nodiscard]] int32_t GetOriginX() const { return m_originX.load(); }
    [[nodiscard]] int32_t GetOriginY() const { return m_originY.load(); }

    // Arms the wait timer once for delayMs (replacing a pending one); when it
    // fires it is killed and "BSK|+1" is posted to the interpreter. Any thread.
    bool SetWaitTimer(uint32_t delayMs);
    // The delay of the wait timer armed now in the process's main window (0:
    // none): a test moves the clock on only once the wait has started, so
    // that its advance is never lost. Any thread.
    [[nodiscard]] static uint32_t GetArmedWaitMs();

    // Full screen through the hardware abstraction library (when bound).
    void SetFullScreen(bool on);
    void ReapplyFullScreen() { SetFullScreen(true); }
    [[nodiscard]] bool IsFullScreen() const { return m_fullScreen; }
    // The full-screen mode a form takes when its start does not choose one
    // (on at first; the screen parameters change it).
    void SetDefaultFullScreen(bool on) { m_defaultFullScreen = on; }
    [[nodiscard]] bool GetDefaultFullScreen() const { return m_defaultFullScreen; }
    // The status elements a form shows: 1 the WLAN element, 2 the battery.
    void SetStatusElementMask(uint32_t mask) { m_statusElementMask = mask; }
    [[nodiscard]] uint32_t GetStatusElementMask() const { return m_statusElementMask; }

    // 'S' and 'N' hide both status bars, '1' shows the first and hides the
    // second, '2' the other way round; any other letter is only kept.
    void SetStatusBarMode(char letter);
    [[nodiscard]] char GetStatusBarMode() const { return m_statusBarMode; }
    // Shows or hides the status elements the mask names.
    void ShowStatusElements(bool visible);
    // The second status bar's text and background colours (0x00BBGGRR),
    // kept from the window's start for the bar to draw with.
    void SetSecondStatusBarColours(uint32_t text, uint32_t background);
    // Repaints the status bar and lets the status elements look again. Any
    // thread (another one posts it to this window's).
    void RepaintStatusBar();
    // The status windows (none before the window is made).
    [[nodiscard]] CVekStatusBar* GetStatusBar() { return m_statusBar.get(); }
    [[nodiscard]] CVekStatusBar2* GetSecondStatusBar() { return m_statusBar2.get(); }
    // "BATT" or "WIFI" (any case); null for another name.
    [[nodiscard]] CVekStatusElement* FindStatusElement(std::wstring_view name);

    // Moves every child window by deltaPixels vertically (their sizes kept),
    // adds it to the vertical scroll offset and repaints the window; 0 does
    // nothing.
    void ScrollChildren(int32_t deltaPixels);
    [[nodiscard]] int32_t GetScrollOffset() const { return m_scrollOffset; }
    // A control whose bottom edge (screen pixels) lies below the visible
    // desktop while the soft input panel is up: the children scroll up by
    // the difference. Nothing without a panel, or on a platform that is not
    // a Pocket PC.
    void AdjustForSip(int32_t bottom);

    // A solid background of colour (0x00BBGGRR); repaints.
    void SetBackgroundBrush(uint32_t colour);
    [[nodiscard]] uint32_t GetBackgroundColour() const { return m_backgroundColour; }

    // The one-line hint at the bottom right (made with the window).
    [[nodiscard]] CVekTooltip* GetTooltip() { return m_tooltip.get(); }

    // The communication label: the communication worker's indicator
    // ("Sending...", ">>>>" ...), right-aligned from x 175, below the
    // client area. A text shows it, an empty text hides it. Any thread:
    // the last text wins and the window's thread shows it.
    static constexpr uint32_t kCommunicationLabelId = 0xFFFF;
    void ShowCommunicationLabel(std::wstring_view text);

    // The design grid: "x;y[;kind[;colour]]" (kind "C..." crosses, colour
    // "R:G:B", grey when it is not one); x or y 0 or not digits switches it off.
    void SetGrid(std::wstring_view spec);

protected:
    int OnCreate() override;
    void OnDestroy() override;
    bool OnEraseBackground(Gfx::Painter& painter) override;
    void OnTimer(uintptr_t id) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    // The focus passes on to the screen object that waits for input.
    void OnSetFocus(Ui::WindowHandle previous) override;
    void OnClose() override;
    intptr_t OnOtherMessage(const Ui::Message& message) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    // The status bars and the status elements, hidden, placed for the
    // screen's width; the status source installed.
    void CreateStatusWindows();
    void DestroyStatusWindows();
    // The toolbar key: the status bar's key mode cycles (on this window's
    // thread; another thread's request is posted there).
    void ToggleToolbar();
    // Runs an instruction sent by the interpreter; whatever it throws is kept
    // on the instruction for the interpreter thread to report.
    void ExecuteFunction(uintptr_t function);
    // The application keys as hot keys of this window (none on an MC35).
    void RegisterApplicationKeys();
    // "VEK MAXIMIZE": to the front; the focus comes here only when no window
    // of the runtime holds it (a field or a box keeps it).
    void BringForward();
    void ApplyCommunicationLabel();
    // "VEK WakeUp", which the wake-up thread broadcasts when the terminal
    // wakes: the scanner's settings are reset; with a voice library the
    // last prompt is said again 5 s later (timer 6) unless the script or a
    // host exchange is busy.
    void OnWakeUp();
    // WM_SETTINGCHANGE: the soft input panel changed (flag 224 on a Pocket
    // PC). Hidden (or no script): the scroll is undone. Shown while an
    // input field with an edit control waits: that field is kept above it.
    void OnSettingChange(uintptr_t flag);
    // A voice library is loaded and neither the script nor the
    // communication thread is busy.
    [[nodiscard]] static bool IsSpeechAllowed();

    std::unique_ptr<CVekTooltip> m_tooltip;
    CRuntimeStatusSource m_statusSource;
    std::unique_ptr<CVekStatusBar> m_statusBar;
    std::unique_ptr<CVekStatusBar2> m_statusBar2;
    std::unique_ptr<CVekStatusElementBattery> m_batteryElement;
    std::unique_ptr<CVekStatusElementWifi> m_wifiElement;
    bool m_elementsVisible = false;
    CVekLabel m_communicationLabel;
    std::mutex m_communicationLock;
    std::wstring m_communicationText; // guarded by m_communicationLock
    std::atomic<int32_t> m_originX{0};
    std::atomic<int32_t> m_originY{0};
    std::atomic<uint32_t> m_logicalWidth{0};
    std::atomic<uint32_t> m_logicalHeight{0};
    std::atomic<double> m_scaleX{1.0};
    std::atomic<double> m_scaleY{1.0};
    std::atomic<uint32_t> m_waitTimerMs{0}; // the armed wait's delay; 0: none
    bool m_fullScreen = true;
    bool m_defaultFullScreen = true;
    uint32_t m_statusElementMask = 0; // 1 WLAN, 2 battery
    char m_statusBarMode = 0;
    uint32_t m_statusBar2Text = 0;
    uint32_t m_statusBar2Background = 0xF0F0F0;
    uint32_t m_backgroundColour = 0xFFFFFF;
    bool m_gridOn = false;
    int32_t m_gridX = 20;
    int32_t m_gridY = 20;
    bool m_gridCrosses = false;
    uint32_t m_gridColour = 0;
    uint32_t m_wakeUps = 0; // "VEK WakeUp" messages handled
    int32_t m_scrollOffset = 0; // pixels: the sum of every ScrollChildren delta
};
