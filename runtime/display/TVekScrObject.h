// A screen object: one display instruction's result at a position of the
// screen, bound to the control that shows it. TVekScrBlockObject adds
// blocking input: the script waits until the user finishes it.
//
// Ids: every position (the exact pair x, y) draws an id from one counter that
// starts at 5000 and a map from position to id, so two objects at one
// position share an id, and a new object replaces the old one there. A clear
// of the screen empties the map and starts the counter at 5000 again.
//
// Created, changed and destroyed on the user-interface thread, owned by the
// list of its screen (TVekScreen). Not for windows of their own: the control
// is the class's, and the class destroys it with the object.
#pragma once

#include "screen/IVekControlOwner.h"

#include "platform/MessageQueue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TVekScreen;

namespace Ui {
class Window;
}

class TVekScrObject : public IVekControlOwner {
public:
    // What the voice engine hands an object to type into its control: a
    // text, runtime key codes, or (an input box) the order to empty it.
    struct TInjectedInput {
        enum class Kind : int32_t { Text = 0, Keys = 1, Clear = 2 };
        Kind InputKind = Kind::Text;
        std::wstring Text;
        std::vector<uint32_t> Keys;
    };

    // Kinds of object.
    static constexpr int32_t kKindPlain = 0;
    static constexpr int32_t kKindPushButton = 6;
    static constexpr int32_t kKindStaticText = 7;
    static constexpr uint32_t kFirstId = 5000;

    // Draws the id of the position, destroys an older object of the screen
    // holding that id and links the object at the head of the screen's list.
    TVekScrObject(TVekScreen& owner, int32_t x, int32_t y, int32_t kind);
    ~TVekScrObject() override;
    TVekScrObject(const TVekScrObject&) = delete;
    TVekScrObject& operator=(const TVekScrObject&) = delete;

    [[nodiscard]] TVekScreen& GetOwner() const { return *m_owner; }
    [[nodiscard]] uint32_t GetId() const { return m_id; }
    [[nodiscard]] const std::vector<uint32_t>& GetIds() const { return m_ids; }
    [[nodiscard]] int32_t GetX() const { return m_x; }
    [[nodiscard]] int32_t GetY() const { return m_y; }
    [[nodiscard]] int32_t GetKind() const { return m_kind; }
    [[nodiscard]] bool IsDeferredShow() const { return m_deferredShow; }
    void SetDeferredShow(bool deferred) { m_deferredShow = deferred; }
    // The two letters of the instruction that made the object ("ST").
    void SetInstruction(std::string letters) { m_instruction = std::move(letters); }
    [[nodiscard]] const std::string& GetInstruction() const { return m_instruction; }

    // Pooled objects wait hidden for reuse and are no screen object meanwhile.
    [[nodiscard]] bool IsPooled() const { return m_pooled; }
    void SetPooled(bool pooled) { m_pooled = pooled; }

    // Moves a pooled object to a new position: a new id, its id list that id.
    void MoveTo(int32_t x, int32_t y);

    // --- Operations of every class (base behaviour as commented) --------------
    virtual void SetFocus() {}
    // Types the input into the control (nothing without one): each
    // character of a text as WM_CHAR; each key code above 0xFFFFFF to the
    // runtime's keys, any other as its character (WM_CHAR) and its key
    // (WM_KEYDOWN: the key of the character, else bits 16 to 23). Answers 1.
    virtual int32_t InjectInput(const TInjectedInput& input);
    // Speaks the object's content with the voice library (the field-value
    // key): nothing in the base.
    virtual void SpeakContent() {}
    // What the voice engine recognised for this object (words said, or a
    // word entry's text): non-zero when the object took it; the base takes
    // nothing.
    virtual int32_t OnVoice(std::wstring_view words) { return 0; }
    // Registers the object with the voice engine at its position when a
    // voice library is loaded: a blocking object with its input class and
    // the pair (a, b) and flag c, any other without. The destructor takes it
    // off again.
    void RegisterVoiceObject(int32_t a, int32_t b, uint8_t c);
    // IVekControlOwner: 0, not handled.
    int32_t OnNotify(uint32_t code, uintptr_t data) override { return 0; }
    // When the deferred-show flag is set: clears it and shows the object.
    virtual void ShowDeferred();
    [[nodiscard]] virtual bool CanFocus() const { return m_focusable; }
    virtual int32_t SetValue(std::wstring_view text) { return 1; }
    virtual void Show(bool shown) {}
    virtual void SetEnabled(bool enabled) {}
    [[nodiscard]] virtual bool IsBlocking() const { return false; }

    // The dump line: "screen-object instruction=.. id=.. x=.. y=.. kind=.."
    // and the class's own state.
    void DescribeObject(Ui::DumpWriter& writer) const override;

protected:
    // The window InjectInput types into; none in the base.
    [[nodiscard]] virtual Platform::WindowHandle GetInputWindow() const { return Platform::WindowHandle::None; }
    // A key code above 0xFFFFFF, handed to the runtime's keys.
    static void InjectRuntimeKey(uint32_t code);
    // The class's fields of the dump line.
    virtual void DescribeState(Ui::DumpWriter& writer) const {}

    bool m_focusable = false;

private:
    TVekScreen* m_owner;
    std::vector<uint32_t> m_ids;
    uint32_t m_id = 0;
    int32_t m_x;
    int32_t m_y;
    int32_t m_kind;
    bool m_deferredShow = false;
    bool m_voiceRegistered = false; // the voice engine knows the object at its position
    bool m_pooled = false;
    std::string m_instruction;
};

// Ids of positions: the id of the exact (x, y) pair, drawn from the counter
// when the pair is new. User-interface thread.
[[nodiscard]] uint32_t GetPositionId(int32_t x, int32_t y);
// Empties the map and starts the counter at 5000 again.
void ResetPositionIds();
