// Divisions: the object; initialising and feeding the engine; running and
// calling; the site.
#include "scriptengine/CeScriptEngine.h"

#include "scriptengine/LanguageEngines.h"
#include "scriptengine/ServerObjects.h"

#include "platform/File.h"
#include "platform/Text.h"

#include <vector>

namespace CeScript {

namespace Com = Platform::Com;
using Com::ComPtr;

namespace {

// The interfaces whose failures set the error information, as the host
// answers for them.
constexpr Guid kIidActiveScriptSite{0xDB01A1E3, 0xA42B, 0x11CF, {0x8F, 0x20, 0x00, 0x80, 0x5F, 0x2C, 0xD0, 0x64}};
// InterfaceSupportsErrorInfo answers kOk for these two identifiers only, and kFalse for every
// other one, including the engine's own interface.
constexpr Guid kIidActiveScriptSiteDebug{0x51973C11, 0xCB0C, 0x11D0, {0xB5, 0xC9, 0x00, 0xA0, 0x24, 0x4A, 0x0E, 0x7A}};

// AddObject and the replay in Initialize both use these flags, so an object is registered the same
// way whichever engine first hears of it.
constexpr uint32_t kNamedItemFlags = kItemIsVisible | kItemIsPersistent | kItemNoCode; // 0x442

} // namespace

// --- The object ------------------------------------------------------------------------------

CeScriptEngine::CeScriptEngine()
    : m_error(new CeScriptError())
{
    ServerObjects::Created();
}

CeScriptEngine::~CeScriptEngine()
{
    // The language engine is closed first, so it lets go of what it holds of the named objects
    // before the map drops its own references.
    if (m_engine)
        (void)m_engine->Close();
    m_engine.reset();
    m_namedItems.clear();
    // Drops the reference taken at construction; a caller that got the error object through
    // GetError keeps it alive past this point.
    m_error->Release();
    ServerObjects::Destroyed();
}

HResult CeScriptEngine::QueryInterface(const Guid& interfaceId, void** object)
{
    if (object == nullptr)
        return Com::kPointer;
    if (interfaceId == Com::kIidUnknown || interfaceId == kInterfaceIdEngine)
        *object = static_cast<ICeScriptEngine*>(this);
    else if (interfaceId == Com::kIidSupportErrorInfo)
        *object = static_cast<Com::ISupportErrorInfo*>(this);
    else {
        *object = nullptr;
        return Com::kNoInterface;
    }
    AddRef();
    return Com::kOk;
}

uint32_t CeScriptEngine::AddRef()
{
    return m_references.fetch_add(1) + 1;
}

uint32_t CeScriptEngine::Release()
{
    const uint32_t left = m_references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HResult CeScriptEngine::Fail(std::wstring_view text, HResult result)
{
    Com::SetErrorInfo(Com::ErrorInfo{std::wstring(text), kEngineProgramId, kInterfaceIdEngine});
    return result;
}

std::wstring CeScriptEngine::FoldName(std::wstring_view name)
{
    // Upper-casing makes "Shell" and "SHELL" the same key, so AddObject refuses the second and
    // GetItemInfo finds either spelling.
    return Platform::ToUpper(name);
}

// --- Initialising and feeding the engine -----------------------------------------------------

HResult CeScriptEngine::Initialize(std::wstring_view language)
{
    // Closed before the assignment, which destroys the old engine; the named objects stay and are
    // replayed below.
    if (m_engine)
        (void)m_engine->Close();
    m_engine = CreateLanguageEngine(language);
    // The engine of that language may be known by its short name only.
    if (!m_engine && language == L"VBScript")
        m_engine = CreateLanguageEngine(L"VBS");
    if (!m_engine)
        return Fail(L"Unable to create a scripting engine associated to the language", Com::kFail);
    // The site is set before InitNew so the engine can report its state change during
    // initialisation; each later step runs only while every earlier one succeeded.
    HResult result = m_engine->SetScriptSite(this);
    if (!Com::Failed(result))
        result = m_engine->InitNew();
    // The objects added before stay known by their names.
    for (auto item = m_namedItems.begin(); item != m_namedItems.end() && !Com::Failed(result); ++item)
        result = m_engine->AddNamedItem(item->second.Name, kNamedItemFlags);
    // The first failure among SetScriptSite, InitNew and the replays is answered; the engine stays
    // held even then.
    return result;
}

HResult CeScriptEngine::AddObject(std::wstring_view name, Com::IUnknown* object)
{
    if (object == nullptr)
        return Com::kPointer;
    std::wstring folded = FoldName(name);
    if (m_namedItems.contains(folded))
        return Fail(L"Object " + std::wstring(name) + L" already registered.", Com::kFail);
    // With no engine yet, the object is still stored below and kUnexpected is answered; a later
    // Initialize registers it with the new engine.
    const HResult told = m_engine ? m_engine->AddNamedItem(name, kNamedItemFlags) : Com::kUnexpected;
    // The key is the folded name, while NamedItem keeps the spelling the script uses, which is
    // what the engine is told.
    m_namedItems.emplace(std::move(folded), NamedItem{std::wstring(name), ComPtr<Com::IUnknown>::Share(object)});
    return told;
}

HResult CeScriptEngine::AddCode(std::wstring_view code)
{
    if (!m_engine)
        return Com::kUnexpected;
    return m_engine->ParseScriptText(code, kTextIsPersistent);
}

HResult CeScriptEngine::LoadCode(std::wstring_view fileName)
{
    auto opened = Platform::File::Open(fileName, Platform::FileAccess::Read, Platform::FileShare::Read,
        Platform::FileDisposition::OpenExisting);
    if (!opened.Ok())
        return Fail(L"Unable to open file", Com::kFail);
    Platform::File& file = opened.Value();
    // The whole file first, then one conversion: a character is never cut
    // at the edge of a block.
    std::string bytes;
    char block[4096];
    for (;;) {
        auto read = file.Read(block, sizeof block);
        if (!read.Ok())
            return Fail(L"Unable to open file", Com::kFail);
        if (read.Value() == 0)
            break;
        // The limit is checked before appending: with 16u << 20 = 16,777,216 bytes, a file of
        // exactly that size is read whole, and one byte more answers kOutOfMemory.
        if (bytes.size() + read.Value() > kMaxScriptFileBytes)
            return Fail(L"Unable to open file", Com::kOutOfMemory);
        bytes.append(block, read.Value());
    }
    return AddCode(Platform::AnsiToWide(bytes));
}

// --- Running and calling ---------------------------------------------------------------------

HResult CeScriptEngine::Run()
{
    if (!m_engine)
        return Com::kUnexpected;
    uint32_t threadId = 0;
    // Only the result is used: JScriptEngine answers kUnexpected when it has no heap, so Run stops
    // before the error object is reset.
    const HResult asked = m_engine->GetCurrentScriptThreadId(&threadId);
    if (Com::Failed(asked))
        return asked;
    // Reset first, so Number stays 0 unless OnScriptError records an error during this run.
    m_error->Reset();
    const HResult connected = m_engine->SetScriptState(ScriptState::Connected);
    (void)Close();
    return connected;
}

HResult CeScriptEngine::Close()
{
    if (m_engine)
        (void)m_engine->Close();
    return Com::kOk;
}

HResult CeScriptEngine::Execute(std::wstring_view functionName, const Com::SafeArray* parameters,
    Com::Variant* result)
{
    if (parameters == nullptr)
        return Com::kPointer;
    if (parameters->Dimensions != 1)
        return Com::kInvalidArgument;
    const int32_t lower = parameters->LowerBound;
    const int32_t upper = parameters->GetUpperBound();
    if (!m_engine)
        return Fail(L"Unable access engine's IDispatch interface", Com::kUnexpected);

    ComPtr<Com::IDispatch> globals;
    HResult step = m_engine->GetScriptDispatch(globals.Put());
    if (Com::Failed(step))
        return Fail(L"Unable access engine's IDispatch interface", step);
    // Starting runs any text not yet run, so the functions it defines exist before their name is
    // looked up.
    step = m_engine->SetScriptState(ScriptState::Started);
    if (Com::Failed(step))
        return Fail(L"Unable to start script.", step);
    int32_t dispatchId = 0;
    step = globals->GetIdOfName(functionName, dispatchId);
    if (Com::Failed(step))
        return Fail(L"Unknown function.", step);

    // A call's argument list holds the last argument first.
    std::vector<Com::Variant> arguments;
    arguments.reserve(parameters->Elements.size());
    // Bounds 0 to 2 holding a, b, c give c, b, a; CallFunctionSafely pushes from the back, so the
    // script sees a, b, c.
    for (int32_t index = upper; index >= lower; --index) {
        Com::Variant element;
        step = parameters->GetElement(index, element);
        if (Com::Failed(step))
            return step;
        arguments.push_back(std::move(element));
    }
    const HResult called = globals->Invoke(dispatchId, Com::kDispatchMethod, arguments, result);
    // Our reference is dropped first; Close then drops the engine's own and destroys the heap, so
    // *result must already hold the value.
    globals.Reset();
    (void)Close();
    return called;
}

HResult CeScriptEngine::GetError(ICeScriptError** error)
{
    if (error == nullptr)
        return Com::kPointer;
    m_error->AddRef();
    *error = m_error;
    return Com::kOk;
}

// --- The site --------------------------------------------------------------------------------

HResult CeScriptEngine::GetItemInfo(std::wstring_view name, uint32_t mask, Com::IUnknown** object,
    Com::IUnknown** typeInfo)
{
    const auto item = m_namedItems.find(FoldName(name));
    if (item == m_namedItems.end())
        return Com::kElementNotFound;
    // Copying into a ComPtr adds a reference that Detach hands to the caller, so the map keeps its
    // own. A mask with neither bit set answers kElementNotFound.
    if ((mask & kItemInfoObject) != 0) {
        if (object == nullptr)
            return Com::kPointer;
        *object = ComPtr<Com::IUnknown>(item->second.Object).Detach();
    } else if ((mask & kItemInfoTypeInfo) == 0)
        return Com::kElementNotFound;
    if ((mask & kItemInfoTypeInfo) != 0) {
        if (typeInfo == nullptr)
            return Com::kPointer;
        *typeInfo = nullptr;
        ComPtr<Com::IProvideClassInfo> classInfo;
        // Type information is offered only through IProvideClassInfo; an object without it answers
        // kNoInterface with *typeInfo left null.
        if (Com::Failed(item->second.Object->QueryInterface(Com::kIidProvideClassInfo, classInfo.PutVoid())))
            return Com::kNoInterface;
        return classInfo->GetClassInfo(typeInfo);
    }
    return Com::kOk;
}

HResult CeScriptEngine::OnScriptError(const ScriptErrorReport& error)
{
    m_error->Record(error.Description, static_cast<int32_t>(error.Line), error.Column);
    return Com::kOk;
}

HResult CeScriptEngine::InterfaceSupportsErrorInfo(const Guid& interfaceId)
{
    return interfaceId == kIidActiveScriptSite || interfaceId == kIidActiveScriptSiteDebug ? Com::kOk : Com::kFalse;
}

} // namespace CeScript
