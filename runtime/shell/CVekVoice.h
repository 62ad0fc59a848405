// The voice wrapper: the speech engine's library a script loads, its
// VEKVOICE_ exports bound by name (platform/terminal/VoiceApi.h). Every
// operation forwards its arguments unchanged and answers the export's
// result; a missing export answers the table's default (mostly 9, the
// engine's "missing function" status), so no operation ever fails for want
// of an export.
//
// Beside the forwarders the wrapper keeps what tells the engine what may be
// said on the current screen: a default voice object (kept until replaced
// or cleared), a pending voice object (used by the next registration of a
// screen object, then gone) and the field words. Screen objects register
// through AddNonBlockingVoiceObject and AddBlockingVoiceObject, the
// interpreter and the communication loop through AddDefaultBlockingObject.
//
// Made by Create on the thread that loads it; then called from the
// interpreter and the user-interface threads: the voice objects are guarded
// by a lock of their own (the script's line order gives the order of
// setting and consuming them). Shared like every device wrapper
// (shell/CVekDeviceLibrary.h).
#pragma once

#include "shell/CVekDeviceLibrary.h"

#include "platform/terminal/VoiceApi.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CVekVoiceBase {
public:
    virtual ~CVekVoiceBase() = default;
    // The engine's text for a status; "?" when it cannot tell.
    [[nodiscard]] virtual std::wstring GetErrorMessage(int code) = 0;
#define VEKVOICE_DECLARE(name, missing, params, args) virtual int name params = 0;
    VEKVOICE_OPERATIONS(VEKVOICE_DECLARE)
#undef VEKVOICE_DECLARE
    // Sets a parameter with a third value; without the export the first two
    // go to SetParameter.
    virtual int SetParameter2(VoiceValue a, VoiceValue b, VoiceValue c) = 0;
    // The engine's version text into buffer (size characters); 9 without
    // the export.
    virtual int GetEngineVersion(wchar_t* buffer, VoiceValue size) = 0;
    // The engine's word list of that name and kind (1 a fixed list, 0 a
    // phrase list); null when it has none or lacks the export.
    virtual IVoiceWordList* GetWordList(const wchar_t* name, int kind) = 0;
};

class CVekVoice final : public CVekVoiceBase, public CVekDeviceLibrary {
public:
    struct Entries {
#define VEKVOICE_ENTRY(name, missing, params, args) int(*name) params = nullptr;
        VEKVOICE_OPERATIONS(VEKVOICE_ENTRY)
#undef VEKVOICE_ENTRY
#define VEKVOICE_EXTRA_ENTRY(result, name, params) result(*name) params = nullptr;
        VEKVOICE_EXTRA_EXPORTS(VEKVOICE_EXTRA_ENTRY)
#undef VEKVOICE_EXTRA_ENTRY
    };

    // A voice object: what may be said, and what it gives.
    struct VoiceObject {
        int32_t Kind = 0;
        std::optional<std::wstring> Text;
        std::vector<std::optional<std::wstring>> Words;
        int32_t Value = 0;
        int32_t X = -1; // -1: not set
        int32_t Y = -1;
        uint8_t Flag = 0;
    };

    // The wrapper of the library of that name; null when it cannot be loaded
    // or its VEKVOICE_GetApiVersion is missing or does not answer 4.
    [[nodiscard]] static std::shared_ptr<CVekVoice> Create(std::wstring_view fileName);
    // A wrapper over entries of the caller's own (no library; tests).
    [[nodiscard]] static std::shared_ptr<CVekVoice> CreateForEntries(const Entries& entries);
    // Uninitializes the engine when it can.
    ~CVekVoice() override;

    [[nodiscard]] const Entries& GetEntries() const { return m_entries; }

    std::wstring GetErrorMessage(int code) override;
#define VEKVOICE_FORWARD(name, missing, params, args)                                                          \
    int name params override { return m_entries.name ? m_entries.name args : (missing); }
    VEKVOICE_OPERATIONS(VEKVOICE_FORWARD)
#undef VEKVOICE_FORWARD
    int SetParameter2(VoiceValue a, VoiceValue b, VoiceValue c) override;
    int GetEngineVersion(wchar_t* buffer, VoiceValue size) override
    {
        return m_entries.GetEngineVersion ? m_entries.GetEngineVersion(buffer, size) : kVoiceMissingFunction;
    }
    IVoiceWordList* GetWordList(const wchar_t* name, int kind) override
    {
        return m_entries.GetWordList ? m_entries.GetWordList(name, kind) : nullptr;
    }

    // --- Voice objects -------------------------------------------------------------
    // A count given without a list is taken as none. Each answers 0.
    int SetDefaultVoiceObject(int32_t kind, const wchar_t* text, uint32_t wordCount, const wchar_t* const* words,
        int32_t value, int32_t x, int32_t y, uint8_t flag);
    int SetPendingVoiceObject(int32_t kind, const wchar_t* text, uint32_t wordCount, const wchar_t* const* words,
        int32_t value, int32_t x, int32_t y, uint8_t flag);
    // The text with white space trimmed on both sides.
    int SetFieldWords(std::wstring_view text);
    // Both voice objects gone, the field words empty.
    void ClearVoiceObjects();
    [[nodiscard]] std::optional<VoiceObject> GetDefaultVoiceObject() const;
    [[nodiscard]] std::optional<VoiceObject> GetPendingVoiceObject() const;
    [[nodiscard]] std::wstring GetFieldWords() const;

    // A screen object that does not wait for input: registered with the
    // pending voice object, else the default one; nothing (0) with neither.
    int AddNonBlockingVoiceObject(int32_t x, int32_t y);
    // A screen object that waits for input (input class 1, 2 or 4).
    int AddBlockingVoiceObject(int32_t inputClass, int32_t x, int32_t y, int32_t first, int32_t second, uint8_t flag);
    // A wait of no screen position (the interpreter's, the communication
    // loop's); answers 0 whatever the engine says.
    int AddDefaultBlockingObject();

    // The input class of a screen object's type: 1 for types 1 to 5, 2 for
    // 9, 11 and 15, 4 for all others.
    [[nodiscard]] static int32_t InputClassOfType(int32_t type);

private:
    friend class CVekDeviceLibrary;
    CVekVoice(Platform::Library library, std::wstring fileName);
    explicit CVekVoice(const Entries& entries);

    // Puts object in slot (m_default or m_pending) under m_lock; answers 0.
    int StoreVoiceObject(std::optional<VoiceObject>& slot, VoiceObject object);
    // The pending voice object, taken, or a copy of the default one; none
    // with neither. Under m_lock.
    [[nodiscard]] std::optional<VoiceObject> TakeRegistrationObject();

    Entries m_entries;

    mutable std::mutex m_lock; // guards the three below
    std::optional<VoiceObject> m_default;
    std::optional<VoiceObject> m_pending;
    std::wstring m_fieldWords;
};
