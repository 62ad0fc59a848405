/*
 * Implements the push button and the button menu. A pressed push button runs its tap action: a
 * branch goes through RunBranchEndingInput, which begins the screen's active input before the
 * branch and ends it without resuming afterwards, while keys run the action directly. A chosen
 * menu item runs a branch to the item's picture name. A blocking menu first begins its input,
 * which disables it, and afterwards ends its input without resuming. Both objects show, hide or
 * focus their control only once it has been created.
 */
#include "display/TVekScrObjButton.h"

#include "display/TVekScrObjMessage.h"
#include "display/TVekScreen.h"

#include "platform/Text.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

namespace {

// Writes one "tap" field with the kind as a prefix, such as "branch:" followed by the action text;
// an action of kind None writes nothing.
void DescribeTapAction(Ui::DumpWriter& writer, const TapAction& action)
{
    switch (action.ActionKind) {
    case TapAction::Kind::Branch: writer.Field("tap", "branch:" + action.Text); break;
    case TapAction::Kind::Keys: writer.Field("tap", "keys:" + action.Text); break;
    case TapAction::Kind::None: break;
    }
}

} // namespace

// The active input is used only when it is a block object; with none, or another kind, the action
// just runs. BeginInput comes first so the input's value is taken before the branch runs.
// EndInput(false) comes after, so that the branch, not "BSK|+1", sets where the script goes; the
// result is RunTapAction's.
int32_t RunBranchEndingInput(TVekScreen& screen, const TapAction& action)
{
    auto* input = dynamic_cast<TVekScrBlockObject*>(screen.GetActiveInput());
    if (input != nullptr)
        input->BeginInput();
    const int32_t result = RunTapAction(action);
    if (input != nullptr)
        input->EndInput(false);
    return result;
}

// --- Push button ---------------------------------------------------------------------------

TVekScrObjCeButton::TVekScrObjCeButton(TVekScreen& owner, int32_t x, int32_t y, TapAction action)
    : TVekScrObject(owner, x, y, kKindPushButton)
    , m_action(std::move(action))
{
}

TVekScrObjCeButton::~TVekScrObjCeButton() = default;

int32_t TVekScrObjCeButton::OnNotify(uint32_t code, uintptr_t)
{
    if (code != CVekButton::kNotifyPressed)
        return 0;
    switch (m_action.ActionKind) {
    case TapAction::Kind::Branch: return RunBranchEndingInput(GetOwner(), m_action);
    // Keys leave the active input waiting; only a branch ends it.
    case TapAction::Kind::Keys: return RunTapAction(m_action);
    case TapAction::Kind::None: return 0;
    }
    return 0;
}

void TVekScrObjCeButton::Show(bool shown)
{
    // Before the control is created, Show does nothing.
    if (m_control.IsCreated())
        (void)Ui::ShowWindow(m_control.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
}

void TVekScrObjCeButton::DescribeState(Ui::DumpWriter& writer) const
{
    DescribeTapAction(writer, m_action);
}

// --- Button menu ---------------------------------------------------------------------------

TVekScrObjButtonMenu::TVekScrObjButtonMenu(TVekScreen& owner, int32_t x, int32_t y, bool blocking)
    : TVekScrBlockObject(owner, x, y, kKindButtonMenu, blocking)
{
}

TVekScrObjButtonMenu::~TVekScrObjButtonMenu() = default;

int32_t TVekScrObjButtonMenu::OnNotify(uint32_t code, uintptr_t)
{
    // Once the input has begun, every notification answers 0; other codes and empty slots answer
    // 1.
    if (IsInputBegun())
        return 0;
    if (code != CVekButtonMenu::kNotifyChosen)
        return 1;
    const int32_t selected = m_control.GetSelection();
    const CVekButtonItem* item = selected >= 0 ? m_control.GetItem(static_cast<uint32_t>(selected)) : nullptr;
    if (item == nullptr)
        return 1; // an empty slot holds no action
    const bool blocking = IsBlocking();
    // For a non-blocking menu BeginInput returns at once, so IsInputBegun stays false and each
    // later choice branches again.
    BeginInput();
    // The branch itself moves the script on: the input ends without resuming.
    (void)RunTapAction({TapAction::Kind::Branch, Platform::WideToAnsi(item->PictureName)});
    if (blocking)
        EndInput(false);
    return 1;
}

void TVekScrObjButtonMenu::SetFocus()
{
    if (m_control.IsCreated())
        (void)Ui::SetFocus(m_control.GetHandle());
}

void TVekScrObjButtonMenu::Show(bool shown)
{
    if (!m_control.IsCreated())
        return;
    (void)Ui::ShowWindow(m_control.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    // The focus is taken only while the object waits for its input.
    if (shown && TakesFocusWhenShown())
        SetFocus();
}

void TVekScrObjButtonMenu::BeginInput()
{
    // A non-blocking menu is never disabled, and a second call changes nothing.
    if (!IsBlocking() || IsInputBegun())
        return;
    if (m_control.IsCreated())
        (void)Ui::EnableWindow(m_control.GetHandle(), false);
    TVekScrBlockObject::BeginInput();
}

void TVekScrObjButtonMenu::DescribeState(Ui::DumpWriter& writer) const
{
    // Only the base state is written; the menu has no tap field.
    TVekScrBlockObject::DescribeState(writer);
}
