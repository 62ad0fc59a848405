/*
 * Gives every screen object an id drawn from its position and links it to its screen, removing an
 * older object that holds that id. It registers and unregisters the object with the voice engine
 * when a voice library is loaded. It also types injected text or key codes into the control a
 * subclass names through GetInputWindow. The position map and counter are shared by all screens
 * and reset only by ResetPositionIds.
 */
#include "display/TVekScrObject.h"

#include "display/TVekScreen.h"

#include "input/CVekDeviceWrappers.h"
#include "input/CVekRuntimeKeys.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Messages.h"
#include "shell/KeyCodes.h"

#include <map>
#include <utility>

namespace {

// The voice library's wrapper while one is loaded.
std::shared_ptr<CVekVoice> Voice()
{
    CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess();
    return devices != nullptr ? devices->GetVoice() : nullptr;
}

// The position-id map and its counter; user-interface thread only.
std::map<std::pair<int32_t, int32_t>, uint32_t> g_positionIds;
uint32_t g_nextId = TVekScrObject::kFirstId;

} // namespace

uint32_t GetPositionId(int32_t x, int32_t y)
{
    // try_emplace leaves an existing pair's id in place, so the counter moves only for a new pair:
    // (10,20) gets 5000, (10,60) 5001, and (10,20) again 5000.
    const auto [it, inserted] = g_positionIds.try_emplace({x, y}, g_nextId);
    if (inserted)
        ++g_nextId;
    return it->second;
}

void ResetPositionIds()
{
    g_positionIds.clear();
    g_nextId = TVekScrObject::kFirstId;
}

TVekScrObject::TVekScrObject(TVekScreen& owner, int32_t x, int32_t y, int32_t kind)
    : m_owner(&owner)
    , m_x(x)
    , m_y(y)
    , m_kind(kind)
{
    m_id = GetPositionId(x, y);
    m_ids.push_back(m_id);
    // The new object is not linked yet, because Link takes it only once built. So only an older
    // object sharing the id can be found here and destroyed.
    owner.AddScreenObject(m_ids); // an older object at the position goes
}

TVekScrObject::~TVekScrObject()
{
    // Unregisters by position only when RegisterVoiceObject found a voice library.
    if (m_voiceRegistered) {
        if (auto voice = Voice())
            (void)voice->RemoveVoiceObject(m_x, m_y);
    }
}

void TVekScrObject::RegisterVoiceObject(int32_t a, int32_t b, uint8_t c)
{
    auto voice = Voice();
    if (!voice)
        return;
    m_voiceRegistered = true;
    if (IsBlocking())
        (void)voice->AddBlockingVoiceObject(CVekVoice::InputClassOfType(m_kind), m_x, m_y, a, b, c);
    else
        (void)voice->AddNonBlockingVoiceObject(m_x, m_y);
}

void TVekScrObject::MoveTo(int32_t x, int32_t y)
{
    m_x = x;
    m_y = y;
    m_id = GetPositionId(x, y);
    // The id list shrinks to the one new id, so FindScreenObject no longer matches the old
    // position.
    m_ids.assign(1, m_id);
}

void TVekScrObject::ShowDeferred()
{
    if (!m_deferredShow)
        return;
    m_deferredShow = false;
    Show(true);
}

void TVekScrObject::DescribeObject(Ui::DumpWriter& writer) const
{
    // Pooled objects are hidden and out of the list, so they write no dump line.
    if (m_pooled)
        return;
    std::string line = "screen-object instruction=" + (m_instruction.empty() ? std::string("?") : m_instruction) +
        " id=" + std::to_string(m_id) + " x=" + std::to_string(m_x) + " y=" + std::to_string(m_y) +
        " kind=" + std::to_string(m_kind);
    if (m_deferredShow)
        line += " deferred-show";
    Ui::DumpWriter state;
    DescribeState(state);
    line += state.GetFields();
    writer.Line(line);
}

// --- Typed input -------------------------------------------------------------------------------

int32_t TVekScrObject::InjectInput(const TInjectedInput& input)
{
    const Platform::WindowHandle control = GetInputWindow();
    if (control == Platform::WindowHandle::None)
        return 1;
    if (input.InputKind == TInjectedInput::Kind::Text) {
        for (const wchar_t character : input.Text)
            (void)Platform::PostMessage(control, Ui::WM_CHAR, static_cast<uintptr_t>(character), 1);
        return 1;
    }
    if (input.InputKind != TInjectedInput::Kind::Keys)
        return 1;
    for (const uint32_t code : input.Keys) {
        // Codes with a mark (control, shift, bit 31) are all above 0xFFFFFF.
        if (code > 0xFFFFFF) {
            InjectRuntimeKey(code);
            continue;
        }
        // Example: 0x000D0000 has character 0, so no WM_CHAR is posted; the table is skipped and
        // bits 16 to 23 give 0x0D for WM_KEYDOWN.
        const uint32_t character = code & 0xFFFF;
        if (character != 0)
            (void)Platform::PostMessage(control, Ui::WM_CHAR, character, 1);
        // The key of the character where the key table has one, else the
        // code's own virtual key.
        const uint32_t tableKey = character != 0 && character < 0x100
            ? CharacterKeyEntry(static_cast<uint8_t>(character)) & 0xFFu
            : 0;
        const uint32_t virtualKey = tableKey != 0 ? tableKey : (code >> 16) & 0xFF;
        if (virtualKey != 0)
            (void)Platform::PostMessage(control, Ui::WM_KEYDOWN, virtualKey, 1);
    }
    return 1;
}

void TVekScrObject::InjectRuntimeKey(uint32_t code)
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // Without a running interpreter or runtime keys the code is dropped.
    if (CVekRuntimeKeys* keys = interpreter != nullptr ? interpreter->GetHost().GetRuntimeKeys() : nullptr)
        (void)keys->DoHotKeys(code, 0);
}
