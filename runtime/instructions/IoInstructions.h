// The input/output family's instruction classes (IoFamily.h tells what each
// does). Made by the family's factory on the interpreter thread and run once
// by the execute loop (IRS on the user-interface thread).
#pragma once

#include "interpreter/TVekFunction.h"

#include <cstdint>

// IBP: beeps through VEKHAL_BeepSequence.
class TVekFctIOBeep final : public TVekFunction {
public:
    static constexpr uint32_t kDefaultDurationMs = 250;
    // The most beeps one statement can hold (the token list's bound).
    static constexpr uint32_t kMaxBeeps = 64;

    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override;
};

// ILD: a light through VEKHAL_Led (by number) or VEKHAL_Led2 (by name).
class TVekFctIOLed final : public TVekFunction {
public:
    static constexpr uint32_t kDefaultBlinkMs = 500;

    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override;
};

// IPS: plays or stops a WAV file (shell/RuntimeSound.h).
class TVekFctIOPlaySound final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override;
};

// IRS: records a WAV file through the voice recorder window.
class TVekFctIORecordSound final : public TVekFunction {
public:
    static constexpr uint32_t kDefaultSampleRate = 11025;
    static constexpr uint32_t kDefaultBitsPerSample = 16;

    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override;
};
