/*
 * Implements the picture input object. The control gets the process's scanner through
 * ProcessScanner. Show shows the control's border window and may hand it the focus. On a blocking
 * object, OnNotify ends the input on Enter, or on a taken picture when end-on-picture is set: the
 * imager is stopped, the control disabled, and the input begun and ended as done.
 */
#include "display/TVekScrObjPictureInput.h"

#include "input/CVekDeviceWrappers.h"

#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

namespace {

// Returns an empty pointer when the process has no device wrappers; the function itself is passed
// to the control, not its result.
std::shared_ptr<CVekScanner> ProcessScanner()
{
    CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
    return devices != nullptr ? devices->GetScanner() : nullptr;
}

} // namespace

TVekScrObjPictureInput::TVekScrObjPictureInput(TVekScreen& owner, bool blocking, int32_t x, int32_t y,
    bool endOnPicture)
    : TVekScrBlockObject(owner, x, y, kKindPictureInput, blocking)
    , m_endOnPicture(endOnPicture)
    , m_control(this, ProcessScanner)
{
    m_focusable = true;
}

TVekScrObjPictureInput::~TVekScrObjPictureInput() = default;

void TVekScrObjPictureInput::SetFocus()
{
    if (m_control.IsCreated())
        (void)Ui::SetFocus(m_control.GetHandle());
}

void TVekScrObjPictureInput::Show(bool shown)
{
    if (!m_control.IsCreated())
        return;
    (void)Ui::ShowWindow(m_control.GetBorderHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    // m_focusOnShow starts true, so the first showing always takes the focus; later ones take it
    // only when TakesFocusWhenShown says so.
    if (shown && (TakesFocusWhenShown() || m_focusOnShow)) {
        m_focusOnShow = false;
        SetFocus();
    }
}

int32_t TVekScrObjPictureInput::OnNotify(uint32_t code, uintptr_t data)
{
    constexpr wchar_t kEnter = 13;
    // Notifications to a non-blocking object, or after the input has ended, are ignored with 1.
    if (!IsBlocking() || IsInputBegun())
        return 1;
    const bool enter = code == CVekPictureInput::kNotifyCharacter && static_cast<wchar_t>(data & 0xFFFF) == kEnter;
    const bool picture = code == CVekPictureInput::kNotifyPicture && m_endOnPicture;
    if (!enter && !picture)
        return 1;
    // The imager is stopped and the control disabled before the input is begun and ended, so no
    // further read or key reaches it.
    m_control.StopImager();
    (void)Ui::EnableWindow(m_control.GetHandle(), false);
    BeginInput();
    EndInput(true);
    return 1;
}

void TVekScrObjPictureInput::DescribeState(Ui::DumpWriter& writer) const
{
    TVekScrBlockObject::DescribeState(writer);
    writer.Field("end-on-picture", m_endOnPicture ? "yes" : "no");
}
