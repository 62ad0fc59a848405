// A screen object that blocks the script while it waits for input: built,
// it stops the script (the interpreter fetches no further statement) and
// becomes its screen's active input object; when its input ends it hands the
// interpreter "BSK|+1" and the script goes on with the statement after the
// one that built it.
//
// States: blocking (from construction) -> input begun (BeginInput: the
// value read so far is taken, the object is no longer the active input) ->
// not blocking (EndInput, with or without the resume). Destroying an object
// that still blocks ends its input without resuming the script. After
// EndInput the object stays on its form as a plain field.
//
// It also answers the runtime's keys for the waiting object
// (IVekWaitingInput, installed on the application's keys when the first
// blocking object is built): scans, tags and keys go to the object that waits.
//
// User-interface thread, owned by its screen like every screen object.
#pragma once

#include "display/TVekScrObject.h"

#include "platform/MessageQueue.h"

#include <cstdint>
#include <string_view>

class TVekVariableTable;

class TVekScrBlockObject : public TVekScrObject {
public:
    // Input events the main window hands on (numbers of the main window's messages).
    static constexpr uint32_t kEventScan = 0x500;
    static constexpr uint32_t kEventRfid = 0xC00;
    static constexpr uint32_t kEventVoiceEcho = 0x2406;

    // blocking: the object stops the script and becomes the active input
    // (a spin input may be built without).
    TVekScrBlockObject(TVekScreen& owner, int32_t x, int32_t y, int32_t kind, bool blocking = true);
    ~TVekScrBlockObject() override;

    [[nodiscard]] bool IsBlocking() const override { return m_blocking; }
    [[nodiscard]] bool IsInputBegun() const { return m_inputBegun; }
    // The object waits for its input now: a control shown then takes the
    // focus (it could not while it was held hidden).
    [[nodiscard]] bool TakesFocusWhenShown() const;

    // The key filter: 0 when the object consumed the key; 1 lets it go on.
    virtual int32_t OnKey(uint32_t code) { return 1; }
    // The trigger while the object waits: the camera snaps a picture;
    // nothing for any other object.
    virtual void SnapPicture() {}

    // Once, while blocking: marks the input begun, lets go of the active
    // input and brings the main window to the front. Classes take the value
    // read so far first and call this last.
    virtual void BeginInput();
    // While blocking: stops blocking (the input hot keys and a pending
    // scanner read end) and, with resume, hands "BSK|+1" to the interpreter.
    void EndInput(bool resume);

    // The input hot keys' time-out starts again (each blocking object arms
    // it when it is built). Harmless without an application.
    static void ArmInputHotKeys();
    // Stops the input hot keys' time-out (a menu entry chosen).
    static void DisarmInputHotKeys();
    // The main window (none in tests without one).
    [[nodiscard]] static Platform::WindowHandle GetMainWindow();

    // A script variable by its name, or by number, written from the
    // user-interface thread: numbered variables through the table's shared
    // access (the script may sleep on its own thread meanwhile), any other
    // through a look-up of its own. Also for objects that never block.
    static void WriteVariable(TVekVariableTable& variables, std::string_view name, std::string_view bytes);
    static void WriteNumbered(TVekVariableTable& variables, uint32_t number, std::string_view bytes);

protected:
    void DescribeState(Ui::DumpWriter& writer) const override;
    // Called once by EndInput as the object stops blocking, before the input
    // hot keys are disarmed (not from the destructor: a class ends what it
    // holds in its own).
    virtual void OnEndInput() {}

private:
    bool m_inputBegun = false;
    bool m_blocking = false;
};

// The main window's share: a hot key's time-out that ended the waiting
// object's input from the timer thread reaches the object here. True when
// the message was that one.
[[nodiscard]] bool HandleWaitingInputMessage(const Platform::Message& message, intptr_t& result);
