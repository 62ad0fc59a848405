// The blocking screen object that waits for input, as the runtime's keys and
// device events reach it: the display module answers for whichever object
// waits at the moment (none: every call is neutral).
//
// Installed on the application's keys (CVekRuntimeKeys::SetWaitingInput) by
// the display module when it builds its first blocking object, and never
// removed: the implementation outlives the keys. Called on the user-interface
// thread, which owns the screen objects.
#pragma once

#include <cstdint>
#include <string_view>

class IVekWaitingInput {
public:
    virtual ~IVekWaitingInput() = default;

    // The waiting object's kind (1 input box, 2 date, 3 time, 4 amount, 5
    // spin ...); -1 when no object waits.
    [[nodiscard]] virtual int32_t GetWaitingKind() = 0;
    // Hands an event (a scan 0x500, an RFID read 0xC00, the speech engine's
    // echo 0x2406) to the waiting object: its answer, non-zero when it took
    // the event; 0 when no object waits.
    virtual int32_t OfferEvent(uint32_t code) = 0;
    // The waiting object's key filter for a key code: false when it consumed
    // the key (the hot keys must not see it); true without a waiting object.
    virtual bool OfferKey(uint32_t code) = 0;
    // A hot key of the input table ends the waiting object's input: its
    // input begins (the value read so far goes to variable 91) without the
    // script being resumed by it.
    virtual void BeginInput() = 0;
    // The field-value key: the waiting object speaks its value (nothing for
    // an object without one, or when no object waits).
    virtual void SpeakContent() {}
    // The trigger while the camera (kind 16) waits: it snaps a picture.
    virtual void SnapPicture() {}
    // A recognition of the voice engine for the screen object at (x, y) of
    // the current screen, else for the waiting object: false when there is
    // neither (the caller then delivers the recognition's keys).
    virtual bool OfferVoice(int32_t x, int32_t y, std::wstring_view words) { return false; }
};
