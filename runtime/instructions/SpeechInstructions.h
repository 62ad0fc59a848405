// The speech instructions of the special family: SPC, SPD, SPE, SGT, SPO,
// STS and SPI drive the voice library through the runtime's voice wrapper
// (shell/CVekVoice.h). Without a voice library each sets variable 99 "0" and
// variable 98 "Voice DLL not loaded" and does nothing else.
//
// Made by the family's factory on the interpreter thread and run there,
// except SPI, which builds its voice-input screen object on the
// user-interface thread.
#pragma once

#include "interpreter/TVekFunction.h"

#include <memory>
#include <string>
#include <vector>

class CVekVoice;

// The ";"-separated fields of a speech argument (at least one, maybe empty).
[[nodiscard]] std::vector<std::wstring> SplitVoiceFields(const std::wstring& text);

// The shared steps of the speech instructions.
class TVekFctSpeech : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    // The voice wrapper, or none after reporting "Voice DLL not loaded".
    [[nodiscard]] std::shared_ptr<CVekVoice> VoiceOrReport();
    // The word list of argument i: ";"-separated, each word trimmed, empty
    // words dropped, a ".mwl" word made a full path.
    [[nodiscard]] std::vector<std::wstring> GetWordListArg(uint32_t i) const;
    // The number of argument i in 0..4 (empty or missing: 0); BadParam(i) above.
    [[nodiscard]] int32_t GetDefinitionNumber(uint32_t i) const;
};

// SPC sub-command|... (none needed).
class TVekFctSpecialSpeechCommand final : public TVekFctSpeech {
public:
    static constexpr size_t kMaxCommentBytes = 512;
    using TVekFctSpeech::TVekFctSpeech;

protected:
    void CheckParams() override {}
    int32_t Execute() override;

private:
    // An operator template's full path ("mvt" added when missing); empty for none.
    [[nodiscard]] std::wstring TemplatePath(uint32_t i) const;
};

// SPD action;kind|number|text|words|field words|||switch (at least 1).
class TVekFctSpecialSpeechDefinition final : public TVekFctSpeech {
public:
    using TVekFctSpeech::TVekFctSpeech;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};

// SPE in|out|global words|control words (at least 1).
class TVekFctSpecialSpeechEngineParameters final : public TVekFctSpeech {
public:
    using TVekFctSpeech::TVekFctSpeech;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};

// SGT list|text|result (at least 2).
class TVekFctSpecialSpeechGetTranscriptions final : public TVekFctSpeech {
public:
    static constexpr size_t kBufferChars = 4096;
    using TVekFctSpeech::TVekFctSpeech;

protected:
    void CheckParams() override { CheckAtLeast(3); }
    int32_t Execute() override;
};

// SPO mode;kind|prompt|output file (none needed).
class TVekFctSpecialSpeechOut final : public TVekFctSpeech {
public:
    using TVekFctSpeech::TVekFctSpeech;

protected:
    void CheckParams() override {}
    int32_t Execute() override;
};

// STS R | S|id|text (at least 1).
class TVekFctSpecialSpeechTTSStyle final : public TVekFctSpeech {
public:
    using TVekFctSpeech::TVekFctSpeech;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};

// SPI result|x|y|switch|number|text|words (at least 1); on the
// user-interface thread.
class TVekFctSpecialVoiceInput final : public TVekFctSpeech {
public:
    using TVekFctSpeech::TVekFctSpeech;

protected:
    void CheckParams() override { CheckAtLeast(2); }
    int32_t Execute() override;
};
