/*
 * Adapts the main form to the screen-host interface. Reads of the window handle, origin and scale
 * pass straight to the form. Most changes to the form, and the reads of its default full screen,
 * status-bar mode and colour, go through RunOnWindowThread, and their answers come back through
 * captured locals. The style tables are built once, when first asked for, behind a once flag. Key
 * delivery and message boxes go through the runtime object; without one, a key is dropped and a
 * box returns -1.
 */
#include "app/CMainFormScreenHost.h"

#include "app/CMainForm.h"
#include "app/CVekRuntime.h"

#include "display/FormBackgroundImage.h"
#include "display/ScreenMessages.h"
#include "screen/CFormBackground.h"

#include "platform/ui/WindowCalls.h"

#include <string>

CMainFormScreenHost::CMainFormScreenHost(CMainForm& form)
    : m_form(&form)
{
}

CVekStyles& CMainFormScreenHost::GetStyles()
{
    // call_once makes any concurrent first callers wait until one of them has built the styles, so
    // every caller gets the same object and none reads a null pointer.
    std::call_once(m_stylesMade, [this] { m_styles = std::make_unique<CVekStyles>(); });
    return *m_styles;
}

Platform::WindowHandle CMainFormScreenHost::GetWindow() const
{
    return m_form->GetHandle();
}

int32_t CMainFormScreenHost::GetOriginX() const
{
    return m_form->GetOriginX();
}

int32_t CMainFormScreenHost::GetOriginY() const
{
    return m_form->GetOriginY();
}

double CMainFormScreenHost::GetScaleX() const
{
    return m_form->GetScaleX();
}

double CMainFormScreenHost::GetScaleY() const
{
    return m_form->GetScaleY();
}

void CMainFormScreenHost::SetBackgroundBrush(uint32_t colour)
{
    RunOnWindowThread(GetWindow(), [&] { m_form->SetBackgroundBrush(colour); });
}

void CMainFormScreenHost::SetBackgroundImage(std::wstring_view spec)
{
    RunOnWindowThread(GetWindow(), [&] {
        const Gfx::Rect client = Ui::GetClientRect(GetWindow());
        // Nothing is invalidated when ApplyBackgroundImage reports failure, so a spec it does not
        // take leaves the current background on screen until something else repaints it.
        if (ApplyBackgroundImage(spec, {client.Width(), client.Height()})) {
            (void)Ui::InvalidateRect(GetWindow(), std::nullopt, Ui::Erase::Yes);
            (void)Ui::InvalidateRect(GetWindow(), std::nullopt, Ui::Erase::No);
        }
    });
}

void CMainFormScreenHost::SetGrid(std::wstring_view spec)
{
    RunOnWindowThread(GetWindow(), [&] { m_form->SetGrid(spec); });
}

void CMainFormScreenHost::DropBackgroundImage()
{
    RunOnWindowThread(GetWindow(), [&] {
        // The picture and its name are cleared together, so the background is not left naming a
        // picture it no longer holds.
        CFormBackground::Get().DropPicture();
        CFormBackground::Get().SetName(L"");
        (void)Ui::InvalidateRect(GetWindow(), std::nullopt, Ui::Erase::Yes);
        (void)Ui::InvalidateRect(GetWindow(), std::nullopt, Ui::Erase::No);
    });
}

void CMainFormScreenHost::SetCaption(std::wstring_view caption)
{
    (void)Ui::SetWindowText(GetWindow(), std::wstring(caption));
}

void CMainFormScreenHost::SetFullScreen(bool on)
{
    m_form->SetFullScreen(on);
}

void CMainFormScreenHost::ApplyDefaultFullScreen()
{
    // Applies the form's stored default, so a script's earlier SetFullScreen can be undone without
    // knowing what the default was.
    m_form->SetFullScreen(m_form->GetDefaultFullScreen());
}

void CMainFormScreenHost::SetStatusBarMode(char letter)
{
    // The start of a form sets it on the window's thread, the status-bar
    // parameter on the interpreter's.
    RunOnWindowThread(GetWindow(), [&] { m_form->SetStatusBarMode(letter); });
}

void CMainFormScreenHost::ShowStatusElements(bool visible)
{
    RunOnWindowThread(GetWindow(), [&] { m_form->ShowStatusElements(visible); });
}

CVekStatusElement* CMainFormScreenHost::FindStatusElement(std::wstring_view name)
{
    CVekStatusElement* element = nullptr;
    // The pointer is filled in on the window's thread; nullptr comes back when the form finds no
    // element of that name.
    RunOnWindowThread(GetWindow(), [&] { element = m_form->FindStatusElement(name); });
    return element;
}

bool CMainFormScreenHost::SetScreenAspect(int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    // Applied where the controls read it while they paint and place
    // themselves: they never see a new origin beside an old scale.
    bool taken = false;
    RunOnWindowThread(GetWindow(), [&] { taken = m_form->SetScreenAspect(x, y, width, height); });
    return taken;
}

// The screen parameters run on the interpreter thread; the main window's
// fields belong to its own.
void CMainFormScreenHost::SetDefaultFullScreen(bool on)
{
    RunOnWindowThread(GetWindow(), [&] { m_form->SetDefaultFullScreen(on); });
}

bool CMainFormScreenHost::GetDefaultFullScreen() const
{
    // This value is what returns unless the lambda stores the form's answer.
    bool on = true;
    RunOnWindowThread(GetWindow(), [&] { on = m_form->GetDefaultFullScreen(); });
    return on;
}

char CMainFormScreenHost::GetStatusBarMode() const
{
    char letter = 0;
    RunOnWindowThread(GetWindow(), [&] { letter = m_form->GetStatusBarMode(); });
    return letter;
}

void CMainFormScreenHost::SetStatusElementMask(uint32_t mask)
{
    RunOnWindowThread(GetWindow(), [&] { m_form->SetStatusElementMask(mask); });
}

void CMainFormScreenHost::SetSecondStatusBarColours(uint32_t text, uint32_t background)
{
    RunOnWindowThread(GetWindow(), [&] { m_form->SetSecondStatusBarColours(text, background); });
}

uint32_t CMainFormScreenHost::GetWindowColour() const
{
    // As above, the colour the form reports replaces this initial value.
    uint32_t colour = 0xFFFFFF;
    RunOnWindowThread(GetWindow(), [&] { colour = m_form->GetBackgroundColour(); });
    return colour;
}

void CMainFormScreenHost::DeliverKey(uint32_t code)
{
    CVekRuntime* runtime = CVekRuntime::Get();
    // Without the runtime object there is nothing to route the key through, so it is dropped
    // silently.
    if (runtime == nullptr)
        return;
    // Keys reach the main window while no control has the focus, as the
    // keyboard's do; the keystroke needs a focused window to go to.
    if (Ui::GetFocus() == Ui::WindowHandle::None)
        (void)Ui::SetFocus(GetWindow());
    // After the step above, the focus is at least the main window, so the key always has a target.
    runtime->GetKeys().SendKeyToFocus(code, 0);
}

void CMainFormScreenHost::AdjustForSoftInput(int32_t bottom)
{
    m_form->AdjustForSip(bottom);
}

void CMainFormScreenHost::ScrollBackFromSoftInput()
{
    // Scrolling by the negated offset brings the children back to offset zero; for example, an
    // offset of 60 scrolls by -60.
    m_form->ScrollChildren(-m_form->GetScrollOffset());
}

int CMainFormScreenHost::ShowMessageBox(uint32_t style, std::wstring_view caption, std::wstring_view text)
{
    CVekRuntime* runtime = CVekRuntime::Get();
    if (runtime == nullptr)
        return -1;
    // -1 above marks the absence of a runtime, kept apart from whatever ShowBox itself answers;
    // the last two arguments are passed as 0 and false.
    return runtime->ShowBox(style, caption, text, 0, false);
}
