// What the display instructions and screen objects use of the main window:
// the parent of every control, the script's logical screen (origin and
// scale factors), the form background and grid, caption, full screen,
// status bars, the key mapping and the message box.
//
// The application shell installs one (SetScreenHost) before the interpreter
// runs and removes it after the interpreter has gone; tests install their
// own. The origin, scale and styles are read from either thread; everything
// else is called on the user-interface thread, except SetBackgroundBrush,
// SetBackgroundImage and SetGrid, which the wallpaper instruction calls on
// the interpreter thread (the host runs them on the user-interface thread).
#pragma once

#include "platform/MessageQueue.h"

#include <cstdint>
#include <string_view>

class CVekStatusElement;
class CVekStyles;

class IVekScreenHost {
public:
    virtual ~IVekScreenHost() = default;

    // The main window: the parent of the controls, the target of their
    // repaints and of UM_BRING_TO_FRONT.
    [[nodiscard]] virtual Platform::WindowHandle GetWindow() const = 0;

    // The script's origin (pixels of the real screen) and scale factors.
    [[nodiscard]] virtual int32_t GetOriginX() const { return 0; }
    [[nodiscard]] virtual int32_t GetOriginY() const { return 0; }
    [[nodiscard]] virtual double GetScaleX() const { return 1.0; }
    [[nodiscard]] virtual double GetScaleY() const { return 1.0; }

    // The form background: a solid colour (0x00BBGGRR), a picture
    // description ("name[;mode]", an empty name drops the picture), the
    // design grid ("x;y[;kind[;colour]]").
    virtual void SetBackgroundBrush(uint32_t colour) = 0;
    virtual void SetBackgroundImage(std::wstring_view spec) = 0;
    virtual void SetGrid(std::wstring_view spec) = 0;
    // Drops the background picture and forgets its name.
    virtual void DropBackgroundImage() = 0;

    virtual void SetCaption(std::wstring_view caption) = 0;
    virtual void SetFullScreen(bool on) {}
    // The full-screen mode the screen-full-mode parameter chose.
    virtual void ApplyDefaultFullScreen() {}
    virtual void SetStatusBarMode(char letter) {}
    virtual void ShowStatusElements(bool visible) {}
    // The status element of that name ("BATT", "WIFI", any case); null
    // for another name or an element the window does not have.
    [[nodiscard]] virtual CVekStatusElement* FindStatusElement(std::wstring_view name) { return nullptr; }
    // Makes the runtime's defined key mapping the active one.
    virtual void ApplyKeyboardMapping() {}

    // Delivers a runtime key code as the terminal's keyboard would: to the
    // runtime's key actions and hot-key tables, or as a keystroke to the
    // focused control (a key-sequence tap action).
    virtual void DeliverKey(uint32_t code) {}

    // The soft input panel and the input fields (user-interface thread): a
    // field whose control ends at bottom (screen pixels) below the part of
    // the screen the shown panel leaves visible scrolls the form up by the
    // difference; when its input begins the form scrolls back.
    virtual void AdjustForSoftInput(int32_t bottom) {}
    virtual void ScrollBackFromSoftInput() {}

    // What the screen parameters change, called on the interpreter thread
    // (the host runs them on the user-interface thread):
    // - the script's logical screen: origin (pixels) and size, from which
    //   the scale factors follow; false, and nothing changes, for a zero
    //   width or height;
    // - the full-screen mode ApplyDefaultFullScreen applies (on at first);
    // - the status-bar mode letter last given to SetStatusBarMode;
    // - the status elements ShowStatusElements shows and hides (1 the WLAN
    //   element, 2 the battery element);
    // - the second status bar (when there is one): its text and background
    //   colours (0x00BBGGRR); the main window's own colour.
    virtual bool SetScreenAspect(int32_t x, int32_t y, uint32_t width, uint32_t height) { return false; }
    virtual void SetDefaultFullScreen(bool on) {}
    [[nodiscard]] virtual bool GetDefaultFullScreen() const { return true; }
    [[nodiscard]] virtual char GetStatusBarMode() const { return 0; }
    virtual void SetStatusElementMask(uint32_t mask) {}
    [[nodiscard]] virtual bool HasSecondStatusBar() const { return false; }
    virtual void SetSecondStatusBarColours(uint32_t text, uint32_t background) {}
    [[nodiscard]] virtual uint32_t GetWindowColour() const { return 0xFFFFFF; }

    // The style tables of the runtime.
    [[nodiscard]] virtual CVekStyles& GetStyles() = 0;

    // The runtime's message box with the main window as owner, modal on the
    // calling thread; the chosen button's index + 1 (-1: no box).
    virtual int ShowMessageBox(uint32_t style, std::wstring_view caption, std::wstring_view text) = 0;
};

// The installed host; none until the shell installs one.
void SetScreenHost(IVekScreenHost* host);
[[nodiscard]] IVekScreenHost* GetScreenHost();
// The installed host; TException when there is none (an instruction cannot run).
[[nodiscard]] IVekScreenHost& RequireScreenHost();
