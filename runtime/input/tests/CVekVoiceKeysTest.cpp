// The voice keys over the simulated terminal's voice engine, loaded as a
// script loads it: they act only while a voice library is loaded, and the
// text-to-speech keys step the engine's speed within its bounds.
#include "input/CVekDeviceWrappers.h"
#include "input/CVekRuntimeKeys.h"
#include "input/CVekVoiceKeys.h"

#include "platform/tests/TemporaryTerminalRoot.h"
#include "shell/CVekVoice.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr uint32_t kKeyTtsFaster = 0xC0140000;
constexpr uint32_t kKeyTtsSlower = 0xC0150000;
constexpr uint32_t kKeySpeechOutOff = 0xC0010000; // "V0"

class VoiceKeys : public VekTest::TemporaryTerminalRoot {
protected:
    void TearDown() override
    {
        m_devices.ReleaseAll();
        TemporaryTerminalRoot::TearDown();
    }

    std::wstring TtsSpeed()
    {
        wchar_t buffer[64] = {};
        EXPECT_EQ(m_devices.GetVoice()->GetParameter(reinterpret_cast<VoiceValue>(L"TTS_SPEED"),
                      reinterpret_cast<VoiceValue>(buffer), 64),
            0);
        return buffer;
    }

    void SetTtsSpeed(const wchar_t* value)
    {
        ASSERT_EQ(m_devices.GetVoice()->SetParameter(reinterpret_cast<VoiceValue>(L"TTS_SPEED"),
                      reinterpret_cast<VoiceValue>(value)),
            0);
    }

    CVekDeviceWrappers m_devices;
};

TEST_F(VoiceKeys, TheKeysActOnlyWhileAVoiceLibraryIsLoaded)
{
    CVekRuntimeKeys keys(m_devices);
    EXPECT_EQ(keys.GetVoiceKeys(), nullptr);
    CVekVoiceKeys voiceKeys(m_devices);
    EXPECT_FALSE(voiceKeys.OnVoiceKey(kKeySpeechOutOff, 0)); // no library: the key goes on to the tables

    ASSERT_EQ(m_devices.InitVoice(L"VekVoice.dll", nullptr), 1);
    EXPECT_NE(keys.GetVoiceKeys(), nullptr);
    EXPECT_TRUE(voiceKeys.OnVoiceKey(kKeySpeechOutOff, 0));
    EXPECT_FALSE(voiceKeys.OnVoiceKey(0x0D, 0)); // Enter is no voice key
}

TEST_F(VoiceKeys, TextToSpeechSpeedStepsByFiveWithinItsBounds)
{
    ASSERT_EQ(m_devices.InitVoice(L"VekVoice.dll", nullptr), 1);
    CVekVoiceKeys voiceKeys(m_devices);
    struct Case {
        const wchar_t* Before;
        uint32_t Key;
        const wchar_t* After;
    };
    const Case cases[] = {
        {L"50", kKeyTtsFaster, L"55"},
        {L"78", kKeyTtsFaster, L"80"},
        {L"80", kKeyTtsFaster, L"80"},
        {L"50", kKeyTtsSlower, L"45"},
        {L"27", kKeyTtsSlower, L"25"},
        {L"25", kKeyTtsSlower, L"25"},
    };
    for (const Case& c : cases) {
        SetTtsSpeed(c.Before);
        EXPECT_TRUE(voiceKeys.OnVoiceKey(c.Key, 0));
        EXPECT_EQ(TtsSpeed(), c.After) << c.Before;
    }
}

} // namespace
