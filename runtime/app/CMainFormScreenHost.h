// The main window as the display instructions and screen objects see it
// (IVekScreenHost): the parent of their controls, the script's origin and
// scale, the form background, caption, full screen, status-bar mode and the
// runtime's message box; it also owns the runtime's style tables, made at
// their first use (a script that shows nothing never opens their fonts). The
// second status bar's colours live in the main window from its start, so the
// screen parameters set them whether or not the bar is drawn yet.
//
// Made by the application object with the main window, installed with
// SetScreenHost while the interpreter lives. The background changes and the
// screen aspect run on the user-interface thread, also when an instruction
// calls them from the interpreter thread, so the window's thread reads the
// origin and scale of one aspect, never a mix of two.
#pragma once

#include "display/IVekScreenHost.h"
#include "screen/CVekStyles.h"

#include <memory>
#include <mutex>

class CMainForm;

class CMainFormScreenHost : public IVekScreenHost {
public:
    explicit CMainFormScreenHost(CMainForm& form);

    [[nodiscard]] Platform::WindowHandle GetWindow() const override;
    [[nodiscard]] int32_t GetOriginX() const override;
    [[nodiscard]] int32_t GetOriginY() const override;
    [[nodiscard]] double GetScaleX() const override;
    [[nodiscard]] double GetScaleY() const override;
    void SetBackgroundBrush(uint32_t colour) override;
    void SetBackgroundImage(std::wstring_view spec) override;
    void SetGrid(std::wstring_view spec) override;
    void DropBackgroundImage() override;
    void SetCaption(std::wstring_view caption) override;
    void SetFullScreen(bool on) override;
    void ApplyDefaultFullScreen() override;
    void SetStatusBarMode(char letter) override;
    void ShowStatusElements(bool visible) override;
    [[nodiscard]] CVekStatusElement* FindStatusElement(std::wstring_view name) override;
    void DeliverKey(uint32_t code) override;
    void AdjustForSoftInput(int32_t bottom) override;
    void ScrollBackFromSoftInput() override;
    bool SetScreenAspect(int32_t x, int32_t y, uint32_t width, uint32_t height) override;
    void SetDefaultFullScreen(bool on) override;
    [[nodiscard]] bool GetDefaultFullScreen() const override;
    [[nodiscard]] char GetStatusBarMode() const override;
    void SetStatusElementMask(uint32_t mask) override;
    [[nodiscard]] bool HasSecondStatusBar() const override { return true; }
    void SetSecondStatusBarColours(uint32_t text, uint32_t background) override;
    [[nodiscard]] uint32_t GetWindowColour() const override;
    [[nodiscard]] CVekStyles& GetStyles() override;
    int ShowMessageBox(uint32_t style, std::wstring_view caption, std::wstring_view text) override;

private:
    CMainForm* m_form;
    // Made once by the first caller, on whichever thread asks first.
    std::once_flag m_stylesMade;
    std::unique_ptr<CVekStyles> m_styles;
};
