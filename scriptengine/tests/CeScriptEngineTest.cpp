// The script enabler library as its callers reach it: loaded by name from the
// program folder, its engine made through the library's class object, JScript
// functions called with variants, objects of the caller added by name, and
// the failures with their result codes, error information and error object.
#include "scriptengine/ICeScriptEngine.h"

#include "platform/Com.h"
#include "platform/Library.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <gtest/gtest.h>

#include <link.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

namespace Com = Platform::Com;
using Com::ComPtr;
using Com::HResult;
using Com::Variant;
using CeScript::ICeScriptEngine;
using CeScript::ICeScriptError;

// An object of the caller with a property "Name" (read and written), a
// method "Add" and a method "Fail" that always fails.
class Counter final : public Com::IDispatch {
public:
    HResult QueryInterface(const Com::Guid& interfaceId, void** object) override
    {
        if (interfaceId == Com::kIidUnknown || interfaceId == Com::kIidDispatch) {
            *object = static_cast<Com::IDispatch*>(this);
            AddRef();
            return Com::kOk;
        }
        *object = nullptr;
        return Com::kNoInterface;
    }
    uint32_t AddRef() override { return ++m_references; }
    uint32_t Release() override { return --m_references; } // lives on the test's stack

    HResult GetIdOfName(std::wstring_view name, int32_t& dispatchId) override
    {
        const std::wstring_view names[] = {L"Name", L"Add", L"Fail"};
        for (int32_t i = 0; i < 3; ++i) {
            if (name == names[i]) {
                dispatchId = i + 1;
                return Com::kOk;
            }
        }
        return Com::kUnknownName;
    }
    HResult Invoke(int32_t dispatchId, uint16_t flags, std::vector<Variant>& arguments, Variant* result) override
    {
        if (dispatchId == 1 && (flags & Com::kDispatchPropertyGet) != 0) {
            *result = Variant(m_name);
            return Com::kOk;
        }
        if (dispatchId == 1 && (flags & Com::kDispatchPropertyPut) != 0 && arguments.size() == 1) {
            (void)arguments[0].ToText(m_name);
            return Com::kOk;
        }
        if ((flags & Com::kDispatchMethod) == 0)
            return Com::kMemberNotFound;
        if (dispatchId == 2 && arguments.size() == 2) {
            // The last argument comes first.
            m_calls.push_back(arguments[1].GetInt32() * 100 + arguments[0].GetInt32());
            *result = Variant(arguments[1].GetInt32() + arguments[0].GetInt32());
            return Com::kOk;
        }
        return Com::kFail;
    }

    std::atomic<uint32_t> m_references{1};
    std::wstring m_name = L"counter";
    std::vector<int32_t> m_calls;
};

class CeScriptEngineTest : public VekTest::TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        auto library = Platform::Library::Load(CeScript::kLibraryName);
        ASSERT_TRUE(library.Ok()) << Platform::Library::GetLastLoadError();
        m_library = std::move(library.Value());
        (void)Com::TakeErrorInfo();
    }
    void TearDown() override
    {
        m_engine.Reset();
        m_library.Unload();
        TemporaryTerminalRoot::TearDown();
    }

    // A new engine object, initialised for language.
    HResult MakeEngine(std::wstring_view language = L"JScript")
    {
        const HResult made = Com::CreateServerObject(m_library, CeScript::kClassIdEngine,
            CeScript::kInterfaceIdEngine, m_engine.PutVoid());
        EXPECT_EQ(made, Com::kOk);
        return m_engine ? m_engine->Initialize(language) : made;
    }

    static Com::SafeArray Parameters(std::vector<std::wstring> texts)
    {
        Com::SafeArray array;
        for (std::wstring& text : texts)
            array.Elements.emplace_back(std::move(text));
        return array;
    }

    std::wstring ErrorText()
    {
        auto info = Com::TakeErrorInfo();
        return info ? info->Description : L"(none)";
    }

    struct ScriptError {
        int32_t Number = -1;
        int32_t Line = -1;
        std::wstring Description;
    };
    ScriptError LastError()
    {
        ComPtr<ICeScriptError> error;
        EXPECT_EQ(m_engine->GetError(error.Put()), Com::kOk);
        ScriptError read;
        (void)error->GetNumber(&read.Number);
        (void)error->GetLine(&read.Line);
        (void)error->GetDescription(&read.Description);
        return read;
    }

    Platform::Library m_library;
    ComPtr<ICeScriptEngine> m_engine;
};

TEST_F(CeScriptEngineTest, CallsAFunctionOfAScriptFileWithTextParameters)
{
    // The file's text is taken whole in the terminal's code page: a letter
    // beyond ASCII past the first kilobyte arrives as itself.
    std::string script = "// " + std::string(1100, '-') + "\r\n"
                         "function Add(a, b) { return Number(a) + Number(b); }\r\n"
                         "function Label(a) { return a + '\xE9'; }\r\n";
    MakeFile("My Documents/calc.js", script);
    ASSERT_EQ(MakeEngine(), Com::kOk);
    ASSERT_EQ(m_engine->LoadCode(L"\\My Documents\\calc.js"), Com::kOk);
    const Com::SafeArray parameters = Parameters({L"2", L"3"});
    Variant result;
    ASSERT_EQ(m_engine->Execute(L"Add", &parameters, &result), Com::kOk);
    ASSERT_EQ(result.GetType(), Com::VariantType::Int32);
    EXPECT_EQ(result.GetInt32(), 5);

    // The engine is closed after a call: the next one starts anew.
    ASSERT_EQ(m_engine->Initialize(L"JScript"), Com::kOk);
    ASSERT_EQ(m_engine->LoadCode(L"\\My Documents\\calc.js"), Com::kOk);
    const Com::SafeArray one = Parameters({L"caf"});
    ASSERT_EQ(m_engine->Execute(L"Label", &one, &result), Com::kOk);
    EXPECT_EQ(result.GetText(), L"caf\u00E9");
}

TEST_F(CeScriptEngineTest, ValuesComeBackAsTheirKindsAndAsText)
{
    struct Case {
        const wchar_t* Code;
        Com::VariantType Type;
        const wchar_t* Text;
    };
    const Case cases[] = {
        {L"function f() { return 2.5; }", Com::VariantType::Double, L"2.5"},
        {L"function f() { return -7; }", Com::VariantType::Int32, L"-7"},
        {L"function f() { return 4294967296; }", Com::VariantType::Double, L"4294967296"},
        {L"function f() { return true; }", Com::VariantType::Bool, L"-1"},
        {L"function f() { return 'x|y'; }", Com::VariantType::Text, L"x|y"},
        {L"function f() { }", Com::VariantType::Empty, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.Code, c.Code + std::wcslen(c.Code)));
        ASSERT_EQ(MakeEngine(), Com::kOk);
        ASSERT_EQ(m_engine->AddCode(c.Code), Com::kOk);
        const Com::SafeArray none;
        Variant result;
        ASSERT_EQ(m_engine->Execute(L"f", &none, &result), Com::kOk);
        EXPECT_EQ(result.GetType(), c.Type);
        std::wstring text;
        EXPECT_EQ(result.ToText(text), Com::kOk);
        EXPECT_EQ(text, c.Text);
    }
    std::wstring text;
    EXPECT_EQ(Variant::MakeNull().ToText(text), Com::kTypeMismatch);
}

TEST_F(CeScriptEngineTest, AnObjectAddedByNameIsUsedFromTheScript)
{
    Counter counter;
    ASSERT_EQ(MakeEngine(), Com::kOk);
    ASSERT_EQ(m_engine->AddObject(L"Counter", &counter), Com::kOk);
    ASSERT_EQ(m_engine->AddCode(L"function Use(x) {\n"
                                L"  var sum = Counter.Add(4, Number(x));\n"
                                L"  var old = Counter.Name;\n"
                                L"  Counter.Name = 'renamed';\n"
                                L"  return old + ':' + sum + ':' + typeof Counter.Missing;\n"
                                L"}\n"
                                L"function Broken() { return Counter.Fail(); }\n"),
        Com::kOk);
    const Com::SafeArray parameters = Parameters({L"3"});
    Variant result;
    ASSERT_EQ(m_engine->Execute(L"Use", &parameters, &result), Com::kOk);
    EXPECT_EQ(result.GetText(), L"counter:7:undefined");
    EXPECT_EQ(counter.m_calls, std::vector<int32_t>{403});
    EXPECT_EQ(counter.m_name, L"renamed");

    // A failing method is an error of the script. The object stays known
    // by its name to the next engine.
    ASSERT_EQ(m_engine->Initialize(L"JScript"), Com::kOk);
    ASSERT_EQ(m_engine->AddCode(L"function Broken() { return Counter.Fail(); }"), Com::kOk);
    const Com::SafeArray none;
    EXPECT_EQ(m_engine->Execute(L"Broken", &none, &result), Com::kScriptErrorReported);
    EXPECT_EQ(LastError().Number, 1);
    EXPECT_NE(LastError().Description.find(L"0x80004005"), std::wstring::npos);

    // The name is taken once, whatever its case.
    EXPECT_EQ(m_engine->AddObject(L"COUNTER", &counter), Com::kFail);
    EXPECT_EQ(ErrorText(), L"Object COUNTER already registered.");

    // The engine object holds one reference for the name; the last Release
    // gives it back.
    m_engine.Reset();
    EXPECT_EQ(counter.m_references.load(), 1u);
}

TEST_F(CeScriptEngineTest, ALanguageWithoutAnEngineIsRefused)
{
    for (const wchar_t* language : {L"VBScript", L"vbscript", L"Perl"}) {
        EXPECT_EQ(MakeEngine(language), Com::kFail);
        auto info = Com::TakeErrorInfo();
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->Description, L"Unable to create a scripting engine associated to the language");
        EXPECT_EQ(info->Source, CeScript::kEngineProgramId);
        EXPECT_TRUE(info->Interface == CeScript::kInterfaceIdEngine);
    }
    // The language name is a program identifier, compared without case.
    EXPECT_EQ(MakeEngine(L"jscript"), Com::kOk);
}

TEST_F(CeScriptEngineTest, FailuresAnswerTheirCodesAndTheErrorObject)
{
    ASSERT_EQ(MakeEngine(), Com::kOk);
    EXPECT_EQ(m_engine->LoadCode(L"\\My Documents\\none.js"), Com::kFail);
    EXPECT_EQ(ErrorText(), L"Unable to open file");

    // A syntax error is reported as the text is added.
    EXPECT_EQ(m_engine->AddCode(L"function ( {"), Com::kScriptErrorReported);
    EXPECT_EQ(LastError().Number, 1);

    ASSERT_EQ(m_engine->Initialize(L"JScript"), Com::kOk);
    ASSERT_EQ(m_engine->AddCode(L"function f() {\n  return missing + 1;\n}\n"), Com::kOk);
    Com::SafeArray twoDimensions;
    twoDimensions.Dimensions = 2;
    Variant result;
    EXPECT_EQ(m_engine->Execute(L"f", &twoDimensions, &result), Com::kInvalidArgument);
    // The engine stays open after that refusal.
    const Com::SafeArray none;
    EXPECT_EQ(m_engine->Execute(L"Missing", &none, &result), Com::kUnknownName);
    EXPECT_EQ(ErrorText(), L"Unknown function.");

    ASSERT_EQ(m_engine->Initialize(L"JScript"), Com::kOk);
    ASSERT_EQ(m_engine->AddCode(L"function f() {\n  return missing + 1;\n}\n"), Com::kOk);
    EXPECT_EQ(m_engine->Execute(L"f", &none, &result), Com::kScriptErrorReported);
    const ScriptError error = LastError();
    EXPECT_EQ(error.Number, 1);
    EXPECT_EQ(error.Line, 2);
    EXPECT_NE(error.Description.find(L"missing"), std::wstring::npos);

    // Run resets the error object before the global code runs.
    ASSERT_EQ(m_engine->Initialize(L"JScript"), Com::kOk);
    ASSERT_EQ(m_engine->AddCode(L"var x = 1;"), Com::kOk);
    EXPECT_EQ(m_engine->Run(), Com::kOk);
    EXPECT_EQ(LastError().Number, 0);
    ASSERT_EQ(m_engine->Initialize(L"JScript"), Com::kOk);
    ASSERT_EQ(m_engine->AddCode(L"throw new Error('stop');"), Com::kOk);
    EXPECT_EQ(m_engine->Run(), Com::kScriptErrorReported);
    EXPECT_NE(LastError().Description.find(L"stop"), std::wstring::npos);

    // The error object answers by name too.
    ComPtr<ICeScriptError> object;
    ASSERT_EQ(m_engine->GetError(object.Put()), Com::kOk);
    int32_t id = 0;
    ASSERT_EQ(object->GetIdOfName(L"Number", id), Com::kOk);
    std::vector<Variant> noArguments;
    Variant number;
    ASSERT_EQ(object->Invoke(id, Com::kDispatchPropertyGet, noArguments, &number), Com::kOk);
    EXPECT_EQ(number.GetInt32(), 1);
}

TEST_F(CeScriptEngineTest, TheLibraryTellsItsVersionAndWhenItMayBeUnloaded)
{
    auto version = m_library.GetFunction("GetDllVersion");
    ASSERT_TRUE(version.Ok());
    wchar_t buffer[64] = {};
    EXPECT_EQ(reinterpret_cast<wchar_t* (*)(wchar_t*)>(version.Value())(buffer), buffer);
    EXPECT_STREQ(buffer, L"3.10.1 w5");

    auto canUnload = m_library.GetFunction("DllCanUnloadNow");
    auto registerServer = m_library.GetFunction("DllRegisterServer");
    ASSERT_TRUE(canUnload.Ok() && registerServer.Ok());
    const auto canUnloadNow = reinterpret_cast<HResult (*)()>(canUnload.Value());
    EXPECT_EQ(reinterpret_cast<HResult (*)()>(registerServer.Value())(), Com::kOk);
    EXPECT_EQ(canUnloadNow(), Com::kOk);
    ASSERT_EQ(MakeEngine(), Com::kOk);
    EXPECT_EQ(canUnloadNow(), Com::kFalse);
    m_engine.Reset();
    EXPECT_EQ(canUnloadNow(), Com::kOk);

    // Another class identifier is not served.
    ComPtr<Com::IUnknown> other;
    EXPECT_EQ(Com::CreateServerObject(m_library, Com::kIidDispatch, Com::kIidUnknown, other.PutVoid()),
        Com::kClassNotAvailable);
}

// Whether an object whose file name holds part is loaded in the process.
bool IsObjectLoaded(const char* part)
{
    auto visit = [](dl_phdr_info* info, size_t, void* wanted) -> int {
        return info->dlpi_name != nullptr && std::strstr(info->dlpi_name, static_cast<const char*>(wanted)) != nullptr;
    };
    return ::dl_iterate_phdr(visit, const_cast<char*>(part)) != 0;
}

// The runtime loads the enabler at every start; Duktape (and the engine's
// library with it) comes only with the first JScript engine, not with a
// language that has none. An exit code names the first step that went wrong.
int DuktapeComesWithTheFirstEngine(Platform::Library& library)
{
    const bool engineLoaded = IsObjectLoaded("VekJScript") || IsObjectLoaded("duktape");
    if (engineLoaded)
        return 2;
    ComPtr<ICeScriptEngine> engine;
    if (Com::CreateServerObject(library, CeScript::kClassIdEngine, CeScript::kInterfaceIdEngine, engine.PutVoid())
        != Com::kOk)
        return 3;
    if (engine->Initialize(L"VBScript") != Com::kFail || IsObjectLoaded("duktape"))
        return 4;
    if (engine->Initialize(L"JScript") != Com::kOk || !IsObjectLoaded("VekJScript") || !IsObjectLoaded("duktape"))
        return 5;
    return 0;
}

// In a process of its own (the "threadsafe" style starts the test program
// again): the other tests make engines.
TEST_F(CeScriptEngineTest, DuktapeIsLoadedWithTheFirstJScriptEngineOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(DuktapeComesWithTheFirstEngine(m_library)), testing::ExitedWithCode(0), "");
}

} // namespace
