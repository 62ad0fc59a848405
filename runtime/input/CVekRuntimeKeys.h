// The application object's keys: the two hot-key tables, the two key maps,
// the runtime's key handler (DoHotKeys) and the delivery of key codes to the
// focused control (SendKeyToFocus), with the key pre-translation of the
// message loop and the main window's application keys.
//
//   keyboard-wait table   timer 3, keyboard-wait mode: the key-wait
//                         instruction and the communication waits
//   input table           timer 4, input mode: the blocking input fields
//   defined key map       filled by the keyboard-mapping instruction
//   active key map        a copy of the defined one's non-zero pairs, made
//                         by ApplyKeyboardMapping; lookups use it while it
//                         holds entries, else the defined map
//
// A key goes: WM_KEYDOWN -> PreTranslateKey (translate, map, DoHotKeys) ->
// the hot-key tables, or on to the focused control. The trigger, a scan
// nobody took and AC power arrive as key codes through SendKeyToFocus.
//
// Owned by the application object and destroyed after every thread that
// delivers keys has stopped. Key handling runs on the user-interface thread;
// the tables and the maps carry their own locks, so the interpreter thread
// (the key-wait and mapping instructions) and timer threads use them too.
// It implements the tables' host: statements go to the running interpreter,
// the front message to the main window.
#pragma once

#include "input/CVekDeviceWrappers.h"
#include "input/IVekVoiceKeys.h"
#include "input/IVekWaitingInput.h"
#include "shell/CHotKeys.h"
#include "shell/IVekHotKeyHost.h"

#include "platform/ui/Messages.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

class CVekRuntimeKeys final : public IVekHotKeyHost {
public:
    // The application keys the main window registers: 0xC0..0xCF with the
    // Windows key, as the terminal's keyboard sends them. They are taken on
    // the press: the terminal reports press and release of such a key, and
    // its release changes nothing (a mapped key acts on its press, a
    // table is disarmed by the press), so the release is left out.
    static constexpr uint32_t kFirstApplicationKey = 0xC0;
    static constexpr uint32_t kLastApplicationKey = 0xCF;
    static constexpr uint32_t kApplicationKeyModifiers = Ui::MOD_WIN;

    // Bit 28 of a WM_CHAR's key data (a bit the keyboard leaves clear): the
    // character is a key code that SendKeyToFocus delivered, still to be
    // offered to the hot keys. A message loop that does not know it passes
    // the character to the control unchanged.
    static constexpr intptr_t kDeliveredKeyBit = 0x10000000;

    // Input messages of the main window (numbers fixed by the device libraries).
    static constexpr uint32_t UM_SCAN = 0x500;
    static constexpr uint32_t UM_TRIGSCAN = 0x501;
    static constexpr uint32_t UM_SCAN_INSERT = 0x502;
    static constexpr uint32_t UM_SCAN_REMOVE = 0x503;
    static constexpr uint32_t UM_KEYBOARD_NOTIFICATION = 0x601;
    static constexpr uint32_t UM_TRIGGER_STATE = 0x602;
    static constexpr uint32_t UM_RFID = 0xC00;
    // The voice library's messages (CVekRuntimeKeysVoice.cpp).
    static constexpr uint32_t kFirstVoiceMessage = 0x2400;
    static constexpr uint32_t UM_VOICE_ACTION = 0x2400;
    static constexpr uint32_t UM_VOICE_LOAD_PHONETICS = 0x2401;
    static constexpr uint32_t UM_VOICE_VOLUME_SET = 0x2402;
    static constexpr uint32_t UM_VOICE_VOLUME_GET = 0x2403;
    static constexpr uint32_t UM_VOICE_UPDATE_STATUS = 0x2404;
    static constexpr uint32_t UM_BEEP_REQUEST = 0x2405;
    static constexpr uint32_t UM_VOICE_ECHO_DONE = 0x2406;
    static constexpr uint32_t UM_VOICE_ABNORMAL_CONDITION = 0x2408;
    static constexpr uint32_t UM_VOICE_AUDIO_EVENT = 0x2409;
    static constexpr uint32_t UM_VOICE_BEGIN_OF_SPEECH = 0x2410;
    static constexpr uint32_t kLastVoiceMessage = 0x2410;

    explicit CVekRuntimeKeys(CVekDeviceWrappers& devices);
    ~CVekRuntimeKeys() override;
    CVekRuntimeKeys(const CVekRuntimeKeys&) = delete;
    CVekRuntimeKeys& operator=(const CVekRuntimeKeys&) = delete;

    [[nodiscard]] CHotKeys& GetKeyboardWaitKeys() { return m_keyboardWaitKeys; }
    [[nodiscard]] CHotKeys& GetInputKeys() { return m_inputKeys; }

    // --- Key maps (any thread) ---------------------------------------------------------
    enum class KeyMap { Defined, Active };
    void SetKeyMapping(KeyMap map, uint32_t from, uint32_t to);
    void ClearKeyMap(KeyMap map);
    // The active map := the defined map's pairs whose key and value are both non-zero.
    void ApplyKeyboardMapping();
    // code := its mapping (active map when it has entries, else defined); false
    // when code is not mapped.
    bool TranslateKey(uint32_t& code) const;

    // --- Key handling (user-interface thread) ------------------------------------------
    // The runtime's key handler: the key actions, then the hot-key tables;
    // non-zero when a table took the key.
    int32_t DoHotKeys(uint32_t code, uint32_t flag) override;
    // The volume keys' step: the hardware library's volume (kind 1) 10 up or
    // down within 0..100, rounded to tens and set; the volume set.
    static int StepAudioVolume(bool up);
    // What the toolbar key ("MT") toggles: the main window's status bar
    // (none: nothing). Any thread.
    void SetToolbarToggle(std::function<void()> toggle);
    // The voice library's wrapper as the keys and the main window's timer 6
    // use it: installed while a voice library is loaded, none otherwise. The
    // volume and field-value keys act only while one is installed. Any thread.
    void SetVoiceKeys(std::shared_ptr<IVekVoiceKeys> voice);
    [[nodiscard]] std::shared_ptr<IVekVoiceKeys> GetVoiceKeys() const;
    // Codes with bit 31, shift or control go to DoHotKeys; any other code is
    // posted to the focused window as its keystroke, which the message loop
    // offers to the waiting object and the hot keys as it does a pressed
    // key: a character as WM_CHAR marked kDeliveredKeyBit, a key without one
    // as key down and up.
    void SendKeyToFocus(uint32_t code, uint32_t flag);
    // The message loop's keys: WM_KEYDOWN and WM_KEYUP (other than the
    // application keys) are translated, mapped and offered to DoHotKeys;
    // true when the message is consumed. message's WParam becomes the mapped
    // key. A delivered character (WM_CHAR with kDeliveredKeyBit) is offered
    // as it stands and, when nobody takes it, goes on as a plain WM_CHAR;
    // any other character with a scan code is mapped (MapTypedCharacter).
    // hotKeysMayRun: the waiting screen object's filter said so.
    bool PreTranslateKey(Ui::Message& message, bool hotKeysMayRun = true);
    // WM_HOTKEY of an application key (main window).
    void OnHotKey(uint32_t modifiers, uint32_t virtualKey);
    // Registers (or removes) the application keys for window.
    void RegisterApplicationKeys(Ui::WindowHandle window);
    void UnregisterApplicationKeys(Ui::WindowHandle window);

    // --- IVekHotKeyHost --------------------------------------------------------------------
    void PostHotKeyCommand(std::string_view statement, bool inputMode) override;
    void EndWaitingInput() override;
    bool DeliverTimeout(CHotKeys& table, uint64_t generation) override;
    void SetScriptVariable(uint32_t number, std::string_view text) override;
    [[nodiscard]] bool IsForeignDialogAbove() override { return false; } // no phone program here
    void BringToFront() override;
    [[nodiscard]] bool IsOnAcPower() override;
    void SubmitScannerRead() override;
    void CancelScannerRead() override;

    // --- The waiting screen object ----------------------------------------------------------
    // Who answers for the blocking screen object that waits (see
    // IVekWaitingInput); none until the display module installs itself.
    // Any thread; the installed object must outlive this one.
    void SetWaitingInput(IVekWaitingInput* waiting) { m_waiting.store(waiting); }
    [[nodiscard]] IVekWaitingInput* GetWaitingInput() const { return m_waiting.load(); }

    // --- Device events of the main window (user-interface thread) ----------------------
    // The scanner's, trigger's, RFID reader's and voice library's messages;
    // false for any other.
    bool HandleDeviceMessage(const Ui::Message& message, intptr_t& result);
    // A decode is ready: read it; a waiting input box takes it first, else it
    // becomes the scan key "_S".
    intptr_t OnScanDone(uintptr_t wParam, intptr_t lParam);
    // A tag was read: the waiting object takes it (its answer), else nothing.
    intptr_t OnRfidDone(uintptr_t wParam, intptr_t lParam);
    // One of the voice library's messages: a recognition (0x2400) goes to
    // the screen object at its position, else to the waiting object, else
    // its keys go to the focus, and is handed back to the library; volume,
    // beep, echo, audio-event and begin-of-speech requests as their numbers
    // say. The message's answer.
    intptr_t OnVoiceMessage(const Ui::Message& message);
    // The cradle check (the main window's timer, every second): when the
    // terminal has just come onto AC power, the power key "PW" is sent, once
    // per change.
    void OnCheckCradleInsertion();
    // The last scan read (text and the library's type), for the fields.
    [[nodiscard]] std::wstring GetScanText() const;
    [[nodiscard]] int GetScanType() const;

private:
    // A pressed or delivered key's way before its window: the waiting
    // object's own keys, then the hot keys. True when one of them took it.
    bool OfferKey(uint32_t code, bool hotKeysMayRun);
    // A typed character that came as a character with a key's scan code
    // (not from a key press the loop translated here): looked up in the key
    // maps; WParam becomes the mapped character. True when it maps to no
    // character and is swallowed.
    bool MapTypedCharacter(Ui::Message& message) const;

    CHotKeys m_inputKeys;
    CHotKeys m_keyboardWaitKeys;
    mutable std::mutex m_mapLock; // guards both maps
    std::unordered_map<uint32_t, uint32_t> m_definedMap;
    std::unordered_map<uint32_t, uint32_t> m_activeMap;
    CVekDeviceWrappers& m_devices;
    mutable std::mutex m_scanLock; // guards the last scan
    std::wstring m_scanText;
    int m_scanType = 0;
    std::atomic<IVekWaitingInput*> m_waiting{nullptr};
    mutable std::mutex m_hookLock; // guards the two hooks
    std::function<void()> m_toolbarToggle;
    std::shared_ptr<IVekVoiceKeys> m_voiceKeys;       // a tester's, else the device wrappers' below
    std::shared_ptr<IVekVoiceKeys> m_deviceVoiceKeys; // answered while a voice library is loaded
    int m_acPower = -1; // the last AC state seen by the cradle check; -1 unknown (user-interface thread)
};
