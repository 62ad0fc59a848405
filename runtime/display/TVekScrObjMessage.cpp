/*
 * Implements the static-text screen object and the tap actions it runs. GetMessageObjectAt finds
 * the object a text should use at a position: the static text already standing there, or else a
 * pooled one moved there, or else a new one, each linked into the screen's list. A tap reaches
 * OnNotify, which runs the stored action through RunTapAction only while taps are enabled. A key
 * action delivers keys through the screen host, and a branch action posts a "BSK|" instruction to
 * the running interpreter.
 */
#include "display/TVekScrObjMessage.h"

#include "display/IVekScreenHost.h"
#include "display/TVekScreen.h"

#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"
#include "shell/ParseKeyName.h"

int32_t RunTapAction(const TapAction& action)
{
    if (action.ActionKind == TapAction::Kind::Keys) {
        // Two characters name a key; a pair that names none is skipped.
        IVekScreenHost* host = GetScreenHost();
        const std::wstring names = TVekFctDisplayV3::MultiByteToCString(action.Text, -1);
        // The text is read two characters at a time, and an odd last character is ignored: for
        // "ABC" (size 3) only at=0 is read, since at=2 fails 2+1<3.
        for (size_t at = 0; at + 1 < names.size(); at += 2) {
            const uint32_t code = ParseKeyName(std::wstring_view(names).substr(at, 2));
            if (code != 0 && host != nullptr)
                host->DeliverKey(code);
        }
        return 1;
    }
    if (action.ActionKind != TapAction::Kind::Branch)
        return 0;
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr || interpreter->IsReadyToFetch())
        return 0; // the script does not wait: a branch would cut into it
    // PostInstruction's result becomes 1 when accepted and 0 when refused.
    return interpreter->PostInstruction(new TVekDynInstruction("BSK|" + action.Text), false, true) ? 1 : 0;
}

TVekScrObjMessage::TVekScrObjMessage(TVekScreen& owner, int32_t x, int32_t y)
    : TVekScrObject(owner, x, y, kKindStaticText)
{
}

TVekScrObjMessage::~TVekScrObjMessage() = default;

TVekScrObjMessage& TVekScrObjMessage::GetMessageObjectAt(TVekScreen& screen, int32_t x, int32_t y)
{
    // An object of any other kind at this position is removed, so that a pooled or new static text
    // can take its place.
    if (TVekScrObject* standing = screen.FindScreenObjectAt(x, y)) {
        if (standing->GetKind() == kKindStaticText)
            return static_cast<TVekScrObjMessage&>(*standing);
        screen.RemoveScreenObject(*standing);
    }
    if (std::unique_ptr<TVekScrObject> pooled = screen.TakePooledMessage()) {
        // A pooled object still holds its old position, so it is moved first and its ids are added
        // to the screen again before it is linked back.
        pooled->MoveTo(x, y);
        screen.AddScreenObject(pooled->GetIds());
        return static_cast<TVekScrObjMessage&>(screen.Link(std::move(pooled)));
    }
    return screen.Link(std::make_unique<TVekScrObjMessage>(screen, x, y));
}

int32_t TVekScrObjMessage::OnNotify(uint32_t code, uintptr_t data)
{
    // Only a tap (this code with data 0) is handled; any other notification returns 1 and does
    // nothing.
    if (code != kNotifyStaticClick || data != 0)
        return 1;
    if (m_action.ActionKind == TapAction::Kind::None || !m_tapEnabled)
        return 1;
    return RunTapAction(m_action);
}

int32_t TVekScrObjMessage::SetValue(std::wstring_view text)
{
    // Until the text control has an element, 0 is returned and the text is not stored.
    if (m_text.GetFirstElement() == nullptr)
        return 0;
    m_text.SetText(std::wstring(text));
    return 1;
}

void TVekScrObjMessage::Show(bool shown)
{
    m_text.Show(shown);
}

void TVekScrObjMessage::DescribeState(Ui::DumpWriter& writer) const
{
    // Kind None writes no tap field, but tap-enabled is written in every case.
    switch (m_action.ActionKind) {
    case TapAction::Kind::Branch: writer.Field("tap", "branch:" + m_action.Text); break;
    case TapAction::Kind::Keys: writer.Field("tap", "keys:" + m_action.Text); break;
    case TapAction::Kind::None: break;
    }
    writer.Field("tap-enabled", m_tapEnabled ? 1 : 0);
}
