/*
 * Base of screen objects that can hold the script until the user answers. A blocking object, on
 * construction, stops the interpreter fetching, becomes its screen's active input and bumps a wait
 * serial. It also installs a single TVekWaitingInput in the runtime keys; that object routes keys,
 * events, voice and pictures to whichever object the display context reports as waiting. EndInput,
 * which the destructor also reaches, undoes the wait. A BeginInput raised off the window's thread
 * is posted as a message carrying the serial. HandleWaitingInputMessage, on the window's thread,
 * then acts only if no newer wait has started in between.
 */
#include "display/TVekScrBlockObject.h"

#include "display/IVekScreenHost.h"
#include "display/TVekScreen.h"

#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "input/CVekDeviceWrappers.h"
#include "input/CVekRuntimeKeys.h"
#include "interpreter/IVekInterpreterHost.h"
#include "interpreter/TVekDynInstruction.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/ui/Dump.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Window.h"
#include "screen/TVekDisplayContext.h"

#include <atomic>

namespace {

// Bumped (user-interface thread) whenever an object starts to wait, so that
// a request made for one waiting object on another thread never reaches the
// next one.
std::atomic<uint64_t> g_waitSerial{0};

// Registered once per process on first use; the function-local static keeps the number for later
// calls.
uint32_t BeginInputMessage()
{
    static const uint32_t message = Platform::RegisterWindowMessage("VEK BeginWaitingInput");
    return message;
}

CVekRuntimeKeys* RuntimeKeys()
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    return interpreter != nullptr ? interpreter->GetHost().GetRuntimeKeys() : nullptr;
}

// The object that waits now (user-interface thread).
TVekScrBlockObject* WaitingObject()
{
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    if (interpreter == nullptr)
        return nullptr;
    // Objects that are not block objects come out of the dynamic_cast as null, and are treated as
    // nothing waiting.
    auto* object = reinterpret_cast<TVekScrObject*>(interpreter->GetDisplayContext().GetWaitingObject());
    return dynamic_cast<TVekScrBlockObject*>(object);
}

// Counts as the window's thread when there is no main window or Ui::Window::FromHandle resolves
// it.
bool OnWindowThread()
{
    const Platform::WindowHandle window = TVekScrBlockObject::GetMainWindow();
    return window == Platform::WindowHandle::None || Ui::Window::FromHandle(window) != nullptr;
}

class TVekWaitingInput final : public IVekWaitingInput {
public:
    // -1 when no block object waits.
    int32_t GetWaitingKind() override
    {
        TVekScrBlockObject* object = WaitingObject();
        return object != nullptr ? object->GetKind() : -1;
    }
    int32_t OfferEvent(uint32_t code) override
    {
        TVekScrBlockObject* object = WaitingObject();
        return object != nullptr ? object->OnNotify(code, 0) : 0;
    }
    // With nothing waiting the key is reported as taken.
    bool OfferKey(uint32_t code) override
    {
        TVekScrBlockObject* object = WaitingObject();
        return object == nullptr || object->OnKey(code) != 0;
    }
    void SpeakContent() override
    {
        if (TVekScrBlockObject* object = WaitingObject())
            object->SpeakContent();
    }
    void SnapPicture() override
    {
        if (TVekScrBlockObject* object = WaitingObject())
            object->SnapPicture();
    }
    // The object under the point wins over the waiting object. The result is true whenever some
    // object got the words, whatever its OnVoice returned.
    bool OfferVoice(int32_t x, int32_t y, std::wstring_view words) override
    {
        TVekScrObject* object = nullptr;
        if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning()) {
            if (TVekScreen* screen = TVekScreen::Find(interpreter->GetDisplayContext()))
                object = screen->FindScreenObjectAt(x, y);
        }
        if (object == nullptr)
            object = WaitingObject();
        if (object == nullptr)
            return false;
        (void)object->OnVoice(words);
        return true;
    }
    void BeginInput() override
    {
        if (OnWindowThread()) {
            if (TVekScrBlockObject* object = WaitingObject())
                object->BeginInput();
            return;
        }
        // A time-out on the timer thread, which holds the hot keys' lock: the
        // window's thread does it as soon as it can, for the object that
        // waits now.
        (void)Platform::PostMessage(TVekScrBlockObject::GetMainWindow(), BeginInputMessage(),
            static_cast<uintptr_t>(g_waitSerial.load()), 0);
    }
};

// The single instance whose address every blocking constructor offers to the runtime keys; it
// holds no state of its own.
TVekWaitingInput g_waitingInput;

} // namespace

// Returns false for other messages so the caller goes on dispatching them. A stale message is
// swallowed: posted with serial 7 after a new wait has made it 8, it returns true but begins
// nothing.
bool HandleWaitingInputMessage(const Platform::Message& message, intptr_t& result)
{
    if (message.Number != BeginInputMessage())
        return false;
    result = 0;
    if (static_cast<uint64_t>(message.WParam) == g_waitSerial.load()) {
        if (TVekScrBlockObject* object = WaitingObject())
            object->BeginInput();
    }
    return true;
}

TVekScrBlockObject::TVekScrBlockObject(TVekScreen& owner, int32_t x, int32_t y, int32_t kind, bool blocking)
    : TVekScrObject(owner, x, y, kind)
{
    m_focusable = true;
    // A non-blocking object only becomes focusable and takes no part in the wait.
    if (!blocking)
        return;
    m_blocking = true;
    if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
        interpreter->SetReadyToFetch(false); // the script waits for this object
    owner.SetActiveInput(this);
    // Bumped after this object has become the active input, so a BeginInput posted for an earlier
    // waiter is ignored.
    ++g_waitSerial;
    RegisterVoiceObject(-1, -1, 0);
    // Installed only when none is set yet; later objects reuse the same router.
    if (CVekRuntimeKeys* keys = RuntimeKeys(); keys != nullptr && keys->GetWaitingInput() == nullptr)
        keys->SetWaitingInput(&g_waitingInput);
}

TVekScrBlockObject::~TVekScrBlockObject()
{
    // Ends without resume, so destroying a waiting object does not move the script on.
    if (m_blocking)
        EndInput(false);
}

bool TVekScrBlockObject::TakesFocusWhenShown() const
{
    return m_blocking && !m_inputBegun && GetOwner().GetActiveInput() == this;
}

void TVekScrBlockObject::ArmInputHotKeys()
{
    if (CVekRuntimeKeys* keys = RuntimeKeys())
        keys->GetInputKeys().ArmTimeout(true);
}

void TVekScrBlockObject::DisarmInputHotKeys()
{
    if (CVekRuntimeKeys* keys = RuntimeKeys())
        keys->GetInputKeys().Disarm();
}

Platform::WindowHandle TVekScrBlockObject::GetMainWindow()
{
    const IVekScreenHost* host = GetScreenHost();
    return host != nullptr ? host->GetWindow() : Platform::WindowHandle::None;
}

// Runs at most once per object. It gives up the screen's active input, so TakesFocusWhenShown
// turns false, and asks the main window to come to the front.
void TVekScrBlockObject::BeginInput()
{
    if (!m_blocking || m_inputBegun)
        return;
    m_inputBegun = true;
    if (GetOwner().GetActiveInput() == this)
        GetOwner().SetActiveInput(nullptr);
    const Platform::WindowHandle window = GetMainWindow();
    if (window != Platform::WindowHandle::None)
        (void)Platform::PostMessage(window, Ui::UM_BRING_TO_FRONT, 0, 0);
}

void TVekScrBlockObject::EndInput(bool resume)
{
    if (!m_blocking)
        return;
    // OnEndInput runs while m_blocking is still true. Clearing it afterwards makes a second call,
    // such as the destructor's after an explicit EndInput, do nothing.
    OnEndInput();
    m_blocking = false;
    if (GetOwner().GetActiveInput() == this)
        GetOwner().SetActiveInput(nullptr);
    if (CVekRuntimeKeys* keys = RuntimeKeys())
        keys->GetInputKeys().Disarm();
    if (CVekDeviceWrappers* devices = CVekDeviceWrappers::GetForProcess()) {
        if (auto scanner = devices->GetScanner())
            (void)scanner->CancelRead();
        // What is said next is no longer for this object.
        if (auto voice = devices->GetVoice())
            (void)voice->RemoveFocusXY(GetX(), GetY());
    }
    if (!resume)
        return;
    // Only with resume is the dynamic instruction "BSK|+1" posted to the running interpreter.
    if (TVekInterpreter* interpreter = TVekInterpreter::GetRunning())
        (void)interpreter->PostInstruction(new TVekDynInstruction("BSK|+1"), false, true);
}

// Tries the shared variable first. If that fails, an existing variable of that name takes the
// bytes; an unknown name is left unwritten.
void TVekScrBlockObject::WriteVariable(TVekVariableTable& variables, std::string_view name, std::string_view bytes)
{
    if (variables.SetShared(name, bytes))
        return;
    if (std::unique_ptr<TVekVariable> variable = variables.GetVariableByName(name))
        variable->SetBytes(bytes);
}

void TVekScrBlockObject::WriteNumbered(TVekVariableTable& variables, uint32_t number, std::string_view bytes)
{
    if (variables.SetShared(number, bytes))
        return;
    if (std::unique_ptr<TVekVariable> variable = variables.GetVariable(number))
        variable->SetBytes(bytes);
}

// Writes both flags as 0 or 1 for the window dump.
void TVekScrBlockObject::DescribeState(Ui::DumpWriter& writer) const
{
    writer.Field("blocking", m_blocking ? 1 : 0);
    writer.Field("input-begun", m_inputBegun ? 1 : 0);
}
