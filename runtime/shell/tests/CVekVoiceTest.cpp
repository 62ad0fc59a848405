// The voice wrapper over entries of the test's own, which write down how
// the engine was called.
#include "shell/CVekVoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the engine was asked, one line a call.
std::vector<std::wstring> g_calls;

// Null pointers show up in the records as "(null)", so the tests can tell a missing text from an
// empty one.
std::wstring Text(VoiceText text)
{
    return text != nullptr ? std::wstring(text) : L"(null)";
}

// This joins exactly count entries with ";" and maps a null entry to "(null)". A null list gives
// "(none)" whatever the count.
std::wstring Words(VoiceValue count, VoiceWords words)
{
    if (words == nullptr)
        return L"(none)";
    std::wstring joined;
    for (VoiceValue i = 0; i < count; ++i)
        joined += (i ? L";" : L"") + Text(words[i]);
    return joined;
}

// Each recorded line starts with "B" and lists every argument in order. The answer 5 lets the
// tests see that the wrapper passes the engine's result through.
int Blocking(VoiceValue inputClass, VoiceValue x, VoiceValue y, VoiceValue kind, VoiceText text, VoiceValue count,
    VoiceWords words, VoiceValue first, VoiceValue second, VoiceValue flag, VoiceValue value, VoiceText fieldWords)
{
    g_calls.push_back(L"B " + std::to_wstring(inputClass) + L" " + std::to_wstring(x) + L"," + std::to_wstring(y)
        + L" " + std::to_wstring(kind) + L" " + Text(text) + L" " + Words(count, words) + L" "
        + std::to_wstring(first) + L"," + std::to_wstring(second) + L" " + std::to_wstring(flag) + L" "
        + std::to_wstring(value) + L" " + Text(fieldWords));
    return 5;
}

// Records "N" lines. Its answer 6 differs from Blocking's, so each test can tell which entry
// produced a result.
int NonBlocking(VoiceValue zero, VoiceValue x, VoiceValue y, VoiceValue kind, VoiceText text, VoiceValue count,
    VoiceWords words)
{
    g_calls.push_back(L"N " + std::to_wstring(zero) + L" " + std::to_wstring(x) + L"," + std::to_wstring(y) + L" "
        + std::to_wstring(kind) + L" " + Text(text) + L" " + Words(count, words));
    return 6;
}

int SetParameter(VoiceValue a, VoiceValue b)
{
    g_calls.push_back(L"P " + std::to_wstring(a) + L" " + std::to_wstring(b));
    return 0;
}

class VoiceWrapper : public ::testing::Test {
protected:
    // g_calls is shared by all the tests, so it is emptied before each one.
    void SetUp() override { g_calls.clear(); }

    // Only these three entries are set; every other entry stays unset and takes the wrapper's
    // default.
    static std::shared_ptr<CVekVoice> Engine()
    {
        CVekVoice::Entries entries;
        entries.AddBlockingVoiceObject = &Blocking;
        entries.AddNonBlockingVoiceObject = &NonBlocking;
        entries.SetParameter = &SetParameter;
        return CVekVoice::CreateForEntries(entries);
    }
};

TEST_F(VoiceWrapper, MissingExportsAnswerTheirDefaults)
{
    // With every entry unset, numeric calls answer 9, the word list is null, the auto-clear timer
    // is 0, the error text is "?" and the version text is "NA".
    const auto voice = CVekVoice::CreateForEntries({});
    EXPECT_EQ(voice->Initialize(1, 2, 3, 4), 9);
    EXPECT_EQ(voice->PromptOutEx(0, 0, 0, 0, 0, 0, 1, 0), 9);
    EXPECT_EQ(voice->GetWordList(L"colors", 1), nullptr);
    EXPECT_EQ(voice->GetAutoclearTimer(), 0);
    EXPECT_EQ(voice->GetErrorMessage(3), L"?");
    EXPECT_EQ(voice->AddBlockingVoiceObject(1, 0, 0, 0, 0, 0), 9);
    EXPECT_EQ(voice->AddNonBlockingVoiceObject(0, 0), 9);
    EXPECT_EQ(voice->AddDefaultBlockingObject(), 9);
    EXPECT_EQ(voice->GetVersionText(), L"NA");
}

TEST_F(VoiceWrapper, AThreeValueParameterFallsBackToTheTwoValueSetter)
{
    const auto voice = Engine();
    // The missing three-value setter makes the wrapper call the two-value one with 7 and 8; the 9
    // is dropped.
    EXPECT_EQ(voice->SetParameter2(7, 8, 9), 0);
    EXPECT_EQ(g_calls, std::vector<std::wstring>{L"P 7 8"});
}

TEST_F(VoiceWrapper, RegistrationsWithoutVoiceObjects)
{
    // A field that does not wait says nothing to the engine; one that waits
    // registers with an empty description and the pair 0xFFFF.
    const auto voice = Engine();
    // With no voice object set, the engine is not called and the answer is 0.
    EXPECT_EQ(voice->AddNonBlockingVoiceObject(10, 20), 0);
    // The caller's input class and position go through, but the pair 3,4, the flag 1 and the value
    // are replaced by 65535,65535, 0 and 0.
    EXPECT_EQ(voice->AddBlockingVoiceObject(1, 10, 20, 3, 4, 1), 5);
    // The default registration is recorded with input class 3 and position -1,-1.
    EXPECT_EQ(voice->AddDefaultBlockingObject(), 0); // whatever the engine answers
    EXPECT_EQ(g_calls, (std::vector<std::wstring>{L"B 1 10,20 0 (null) (none) 65535,65535 0 0 (null)",
                           L"B 3 -1,-1 0 (null) (none) 65535,65535 0 0 (null)"}));
}

TEST_F(VoiceWrapper, APendingObjectServesOneRegistrationAndTheDefaultEveryOne)
{
    const auto voice = Engine();
    const wchar_t* defaults[] = {L"yes", L"no"};
    const wchar_t* pending[] = {L"one", nullptr, L"three"};
    voice->SetDefaultVoiceObject(2, L"answer", 2, defaults, 11, 5, 5, 1);
    voice->SetPendingVoiceObject(3, L"count", 3, pending, 12, 5, 5, 0);
    voice->SetFieldWords(L"  quantity  ");
    // The pending object is used once: its kind 3, its text, its words and its value 12 go out
    // with the caller's pair 3,4 and flag 1, and the field words trimmed of blanks.
    EXPECT_EQ(voice->AddBlockingVoiceObject(1, 10, 20, 3, 4, 1), 5);
    EXPECT_FALSE(voice->GetPendingVoiceObject().has_value());
    // The pending object is used up, so the default object serves this call. The 70000 keeps only
    // its low 16 bits: 70000 - 65536 = 4464.
    EXPECT_EQ(voice->AddBlockingVoiceObject(2, 30, 40, 300, 70000, 0), 5);
    // A non-blocking registration also takes the default object, but sends only its kind, text and
    // words.
    EXPECT_EQ(voice->AddNonBlockingVoiceObject(50, 60), 6);
    EXPECT_TRUE(voice->GetDefaultVoiceObject().has_value());
    // The positions the setters were given are not kept: the caller's pair
    // (16 bits each) and flag go to the engine.
    EXPECT_EQ(g_calls, (std::vector<std::wstring>{
                           L"B 1 10,20 3 count one;(null);three 3,4 1 12 quantity",
                           L"B 2 30,40 2 answer yes;no 300,4464 0 11 quantity",
                           L"N 0 50,60 2 answer yes;no",
                       }));
}

TEST_F(VoiceWrapper, FieldWordsOfBlanksAndClearedObjectsPassNothing)
{
    const auto voice = Engine();
    const wchar_t* words[] = {L"go"};
    voice->SetDefaultVoiceObject(1, nullptr, 1, words, 0, -1, -1, 0);
    voice->SetPendingVoiceObject(1, L"x", 4, nullptr, 0, -1, -1, 0); // a count without a list is none
    voice->SetFieldWords(L" \t ");
    EXPECT_EQ(voice->GetFieldWords(), L"");
    // The pending object wins over the default one. Its null list shows as "(none)" despite the
    // count 4, and the all-blank field words pass as null.
    EXPECT_EQ(voice->AddBlockingVoiceObject(4, 1, 2, 0, 0, 0), 5);
    // With both objects cleared, the next non-blocking registration goes back to the silent answer
    // 0.
    voice->ClearVoiceObjects();
    EXPECT_EQ(voice->AddNonBlockingVoiceObject(1, 2), 0);
    EXPECT_EQ(g_calls, std::vector<std::wstring>{L"B 4 1,2 1 x (none) 0,0 0 0 (null)"});
}

TEST_F(VoiceWrapper, InputClassesFollowTheScreenObjectsType)
{
    // Each pair is a screen object type and its expected class. Types 1 and 5 give 1; types 9, 11
    // and 15 give 2; types 6, 16 and 0 give 4.
    const std::pair<int32_t, int32_t> cases[] = {{1, 1}, {5, 1}, {6, 4}, {9, 2}, {11, 2}, {15, 2}, {16, 4}, {0, 4}};
    for (const auto& [type, inputClass] : cases)
        EXPECT_EQ(CVekVoice::InputClassOfType(type), inputClass) << type;
}

TEST_F(VoiceWrapper, LibrariesWithoutTheVoiceInterfaceAreRefused)
{
    // A name that does not load gives no wrapper, not one that answers only defaults.
    EXPECT_EQ(CVekVoice::Create(L"NoSuchVoice.dll"), nullptr);
    EXPECT_EQ(CVekVoice::Create(L"\\Windows\\VekRFID.dll"), nullptr); // no VEKVOICE_GetApiVersion
}

} // namespace
