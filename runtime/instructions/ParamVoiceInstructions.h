// The voice parameter instructions: PVS reads and sets the voice engine's
// parameters by name, PVV fills one of its word lists (words, and words that
// press keys). Both act through the voice wrapper (shell/CVekVoice.h);
// without a voice library they set variable 98 "Voice DLL not loaded" and
// the return code "0" and do nothing else.
#pragma once

#include "instructions/ParamInstruction.h"

#include <memory>

class CVekVoice;

// PVS|mode|name|value|name|value...  mode "G"/"R" reads each name into the
// variable after it; "S"/"W" sets each with the engine's flag set, "T" with
// it cleared. Reads its own mode letter.
class TVekFctParamsVoiceSettings final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;
    static constexpr size_t kValueChars = 512;

protected:
    void Set() override;

private:
    void SetVoiceEngineSettings(CVekVoice& voice, uint8_t flag);
    void GetVoiceEngineSettings(CVekVoice& voice);
};

// PVV|list|flag|kind|entry|entry...  (set only)
class TVekFctParamsVoiceVocabulary final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;
    static constexpr int kEntryKeys = 0x1000;    // a key entry ending with Enter
    static constexpr int kEntryVoiceKey = 0x1001; // a key entry holding the voice key "VR"

protected:
    void Set() override;
};
