// Divisions: values between the script and variants; objects of the host in
// the script; the script's globals by name; the engine.
//
// Duktape reports script errors by a long jump to the nearest protected call.
// Every call that may raise one runs inside duk_pcall or duk_safe_call, and
// the functions such a jump can leave hold no C++ object that needs its
// destructor (their work that does runs in a function of its own, which
// returns before anything is raised).
#include "scriptengine/JScriptEngine.h"

#include "platform/Text.h"

#include <duktape.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace CeScript {

using Platform::Com::ComPtr;
using Platform::Com::IDispatch;
using Platform::Com::Variant;
using Platform::Com::VariantType;
namespace Com = Platform::Com;

namespace {

// Hidden symbols are out of reach of script code, so a script cannot read or replace the pointer,
// target or member id these keys hold.
constexpr const char* kDispatchKey = DUK_HIDDEN_SYMBOL("dispatch");
constexpr const char* kTargetKey = DUK_HIDDEN_SYMBOL("target");
constexpr const char* kMemberKey = DUK_HIDDEN_SYMBOL("member");
// A plain key is enough here, since it names an array on the global stash, which script code
// cannot reach; block n of the text is element n.
constexpr const char* kCodeKey = "vekCode";
constexpr size_t kMessageBytes = 256;

[[noreturn]] void FatalError(void*, const char* message)
{
    // Only an error raised outside every protected call ends here: a fault of
    // this file, never of a script.
    std::fprintf(stderr, "JScript engine: fatal error: %s\n", message != nullptr ? message : "");
    std::abort();
}

std::wstring ReadText(duk_context* heap, duk_idx_t index)
{
    duk_size_t length = 0;
    // A value that is not a string gives a null pointer and so an empty text; the length keeps
    // embedded zero characters.
    const char* text = duk_get_lstring(heap, index, &length);
    return text != nullptr ? Platform::Utf8ToWide(std::string_view(text, length)) : std::wstring();
}

Variant ReadValue(duk_context* heap, duk_idx_t index)
{
    switch (duk_get_type(heap, index)) {
    case DUK_TYPE_NULL:
        return Variant::MakeNull();
    case DUK_TYPE_BOOLEAN:
        return Variant(duk_get_boolean(heap, index) != 0);
    case DUK_TYPE_NUMBER: {
        const double number = duk_get_number(heap, index);
        // 3.0 becomes Int32 3; 3.5, 2147483648 (one past the largest int32) and NaN, whose trunc
        // never equals itself, stay Double; -0.0 stays Double too, since an Int32 cannot keep its
        // sign.
        if (std::trunc(number) == number && number >= std::numeric_limits<int32_t>::min()
            && number <= std::numeric_limits<int32_t>::max() && !(number == 0 && std::signbit(number)))
            return Variant(static_cast<int32_t>(number));
        return Variant(number);
    }
    case DUK_TYPE_STRING:
        return Variant(ReadText(heap, index));
    case DUK_TYPE_OBJECT:
    case DUK_TYPE_BUFFER:
    case DUK_TYPE_POINTER:
    case DUK_TYPE_LIGHTFUNC: {
        // Raises nothing: a failing conversion gives the error's text.
        duk_dup(heap, index);
        const char* text = duk_safe_to_string(heap, -1);
        Variant value(Platform::Utf8ToWide(text != nullptr ? text : ""));
        duk_pop(heap);
        return value;
    }
    default:
        // undefined and any other type become an empty Variant, which PushValue turns back into
        // undefined.
        return Variant();
    }
}

void PushDispatch(duk_context* heap, IDispatch* object);
duk_ret_t CallMember(duk_context* heap);

// May raise only when memory runs out.
void PushValue(duk_context* heap, const Variant& value)
{
    switch (value.GetType()) {
    case VariantType::Null: duk_push_null(heap); break;
    case VariantType::Int32: duk_push_int(heap, value.GetInt32()); break;
    case VariantType::Double: duk_push_number(heap, value.GetDouble()); break;
    case VariantType::Bool: duk_push_boolean(heap, value.GetBool() ? 1 : 0); break;
    case VariantType::Text: {
        const std::string text = Platform::WideToUtf8(value.GetText());
        duk_push_lstring(heap, text.data(), text.size());
        break;
    }
    case VariantType::Dispatch: PushDispatch(heap, value.GetDispatch()); break;
    case VariantType::Empty: duk_push_undefined(heap); break;
    }
}

// --- Objects of the host ----------------------------------------------------------------------

IDispatch* TargetDispatch(duk_context* heap, duk_idx_t target)
{
    duk_get_prop_string(heap, target, kDispatchKey);
    // A target without the key, or one whose key was cleared, gives null.
    auto* object = static_cast<IDispatch*>(duk_get_pointer(heap, -1));
    duk_pop(heap);
    return object;
}

duk_ret_t ReleaseDispatch(duk_context* heap)
{
    if (IDispatch* object = TargetDispatch(heap, 0)) {
        // The pointer is cleared before Release, so a second run of the finalizer, or a method
        // call after it, finds null rather than releasing twice.
        duk_push_pointer(heap, nullptr);
        duk_put_prop_string(heap, 0, kDispatchKey);
        object->Release();
    }
    return 0;
}

void Describe(char (&message)[kMessageBytes], const char* what, const std::wstring& name, Com::HResult result)
{
    // For the name Count and result 5, the message is reading 'Count' failed (0x00000005).
    std::snprintf(message, sizeof message, "%s '%s' failed (0x%08X)", what, Platform::WideToUtf8(name).c_str(),
        static_cast<uint32_t>(result));
}

// Reads member key of the object (index 0: the target, 1: the key): pushes
// the property's value, a function that calls the method, or undefined for
// a name the object lacks. False with message when the object refuses.
bool GetMember(duk_context* heap, char (&message)[kMessageBytes])
{
    IDispatch* object = TargetDispatch(heap, 0);
    // Symbol keys and reads after release give undefined without asking the host.
    if (object == nullptr || !duk_is_string(heap, 1) || duk_is_symbol(heap, 1)) {
        duk_push_undefined(heap);
        return true;
    }
    const std::wstring name = ReadText(heap, 1);
    int32_t member = 0;
    if (Com::Failed(object->GetIdOfName(name, member))) {
        duk_push_undefined(heap);
        return true;
    }
    std::vector<Variant> none;
    Variant value;
    // A property read with no arguments is tried first; kMemberNotFound is taken to mean a method,
    // for which a fresh function is built on every read.
    const Com::HResult got = object->Invoke(member, Com::kDispatchPropertyGet, none, &value);
    if (got == Com::kMemberNotFound) {
        duk_push_c_function(heap, CallMember, DUK_VARARGS);
        duk_dup(heap, 0);
        // The function keeps the target, not the proxy, so the target and its reference stay alive
        // while the function is reachable.
        duk_put_prop_string(heap, -2, kTargetKey);
        duk_push_int(heap, member);
        duk_put_prop_string(heap, -2, kMemberKey);
        return true;
    }
    if (Com::Failed(got)) {
        Describe(message, "reading", name, got);
        return false;
    }
    PushValue(heap, value);
    return true;
}

duk_ret_t ProxyGet(duk_context* heap)
{
    char message[kMessageBytes] = {};
    // The error is raised only after GetMember has returned, so its strings and vectors are
    // destroyed before the long jump; the message lives in a plain array.
    if (!GetMember(heap, message))
        return duk_error(heap, DUK_ERR_ERROR, "%s", message);
    return 1;
}

bool PutMember(duk_context* heap, char (&message)[kMessageBytes])
{
    IDispatch* object = TargetDispatch(heap, 0);
    // Writes to a released object, or with a non-string key, are accepted silently.
    if (object == nullptr || !duk_is_string(heap, 1) || duk_is_symbol(heap, 1))
        return true;
    const std::wstring name = ReadText(heap, 1);
    int32_t member = 0;
    Com::HResult result = object->GetIdOfName(name, member);
    if (!Com::Failed(result)) {
        std::vector<Variant> arguments{ReadValue(heap, 2)};
        result = object->Invoke(member, Com::kDispatchPropertyPut, arguments, nullptr);
    }
    if (Com::Failed(result)) {
        Describe(message, "setting", name, result);
        return false;
    }
    return true;
}

duk_ret_t ProxySet(duk_context* heap)
{
    char message[kMessageBytes] = {};
    if (!PutMember(heap, message))
        return duk_error(heap, DUK_ERR_ERROR, "%s", message);
    // Answering true tells the proxy the assignment succeeded; false would throw in strict code.
    duk_push_true(heap);
    return 1;
}

bool InvokeMember(duk_context* heap, char (&message)[kMessageBytes])
{
    // Taken before anything is pushed: the call's own arguments sit at 0 to count - 1.
    const duk_idx_t count = duk_get_top(heap);
    duk_push_current_function(heap);
    duk_get_prop_string(heap, -1, kMemberKey);
    const int32_t member = duk_get_int(heap, -1);
    duk_pop(heap);
    duk_get_prop_string(heap, -1, kTargetKey);
    IDispatch* object = duk_is_object(heap, -1) ? TargetDispatch(heap, -1) : nullptr;
    duk_pop_2(heap);
    // Reached, for instance, when the target's finalizer has already released the reference.
    if (object == nullptr) {
        std::snprintf(message, sizeof message, "the object is gone");
        return false;
    }
    std::vector<Variant> arguments;
    // f(a, b, c) gives c, b, a, the last argument first, as Invoke expects.
    for (duk_idx_t index = count - 1; index >= 0; --index)
        arguments.push_back(ReadValue(heap, index));
    Variant value;
    const Com::HResult result = object->Invoke(member, Com::kDispatchMethod, arguments, &value);
    if (Com::Failed(result)) {
        std::snprintf(message, sizeof message, "calling the method failed (0x%08X)", static_cast<uint32_t>(result));
        return false;
    }
    PushValue(heap, value);
    return true;
}

// Each host object is a proxy over a target that holds its reference.
void PushDispatch(duk_context* heap, IDispatch* object)
{
    duk_push_object(heap);
    // The finalizer on the target releases the reference taken by the AddRef below, one reference
    // per proxy pushed.
    duk_push_c_function(heap, ReleaseDispatch, 1);
    duk_set_finalizer(heap, -2);
    object->AddRef();
    duk_push_pointer(heap, object);
    duk_put_prop_string(heap, -2, kDispatchKey);
    duk_push_object(heap);
    // The trap arities follow get(target, key, receiver) and set(target, key, value, receiver).
    duk_push_c_function(heap, ProxyGet, 3);
    duk_put_prop_string(heap, -2, "get");
    duk_push_c_function(heap, ProxySet, 4);
    duk_put_prop_string(heap, -2, "set");
    // Consumes the target and the handler, leaving the proxy on top; pushing the same object twice
    // makes two proxies with a reference each.
    duk_push_proxy(heap, 0);
}

// duk_safe_call passes one pointer of data, so each safe function gets its inputs and outputs
// through a struct like this.
struct BindItem {
    const char* Name;
    IDispatch* Object;
};

duk_ret_t BindItemSafely(duk_context* heap, void* data)
{
    const auto* item = static_cast<const BindItem*>(data);
    PushDispatch(heap, item->Object);
    // The proxy becomes a global under the item's UTF-8 name; this may raise, hence the safe call.
    duk_put_global_string(heap, item->Name);
    return 0;
}

struct FindFunction {
    const char* Name;
    bool Callable = false;
};

duk_ret_t FindFunctionSafely(duk_context* heap, void* data)
{
    auto* find = static_cast<FindFunction*>(data);
    duk_get_global_string(heap, find->Name);
    find->Callable = duk_is_callable(heap, -1) != 0;
    duk_pop(heap);
    return 0;
}

struct CallFunction {
    const char* Name;
    const std::vector<Variant>* Arguments; // the last first
};

duk_ret_t CallFunctionSafely(duk_context* heap, void* data)
{
    const auto* call = static_cast<const CallFunction*>(data);
    duk_get_global_string(heap, call->Name);
    const auto count = static_cast<duk_idx_t>(call->Arguments->size());
    for (auto argument = call->Arguments->rbegin(); argument != call->Arguments->rend(); ++argument)
        PushValue(heap, *argument);
    // A throw from the function is caught by the enclosing duk_safe_call; on success the one
    // return value is the call's result.
    duk_call(heap, count);
    return 1;
}

struct ErrorDetails {
    int32_t Line = 0;
};

duk_ret_t ReadErrorSafely(duk_context* heap, void* data)
{
    auto* details = static_cast<ErrorDetails*>(data);
    // Only an object is read; a thrown non-object leaves Line at 0.
    if (duk_is_object(heap, -1)) {
        duk_get_prop_string(heap, -1, "lineNumber");
        details->Line = duk_get_int(heap, -1);
        duk_pop(heap);
    }
    return 0;
}

duk_ret_t RunCodeSafely(duk_context* heap, void* data)
{
    const auto index = *static_cast<const uint32_t*>(data);
    duk_push_global_stash(heap);
    duk_get_prop_string(heap, -1, kCodeKey);
    duk_get_prop_index(heap, -1, index);
    duk_call(heap, 0);
    return 0;
}

duk_ret_t KeepCodeSafely(duk_context* heap, void* data)
{
    // [function] -> stash.vekCode[index] = function
    const auto index = *static_cast<const uint32_t*>(data);
    duk_push_global_stash(heap);
    if (!duk_get_prop_string(heap, -1, kCodeKey)) {
        duk_pop(heap);
        duk_push_array(heap);
        duk_dup_top(heap);
        duk_put_prop_string(heap, -3, kCodeKey);
    }
    // Stack: [f] -> [f, stash] -> [f, stash, array] after the get or the lazy creation -> [f,
    // stash, array, f] -> [f, stash, array] once stored -> empty after pop_3; the array is made on
    // the first block only.
    duk_dup(heap, -3);
    duk_put_prop_index(heap, -2, index);
    duk_pop_3(heap);
    return 0;
}

duk_ret_t CallMember(duk_context* heap)
{
    char message[kMessageBytes] = {};
    if (!InvokeMember(heap, message))
        return duk_error(heap, DUK_ERR_ERROR, "%s", message);
    return 1;
}

} // namespace

// --- The script's globals by name ------------------------------------------------------------

class JScriptEngine::Globals final : public IDispatch {
public:
    // The raw engine pointer stays valid until Close calls Forget; after that every call answers
    // kUnexpected, even for a caller still holding this object.
    explicit Globals(JScriptEngine& engine) : m_engine(&engine) {}

    void Forget() { m_engine = nullptr; }

    Com::HResult QueryInterface(const Com::Guid& interfaceId, void** object) override
    {
        if (object == nullptr)
            return Com::kPointer;
        if (interfaceId == Com::kIidUnknown || interfaceId == Com::kIidDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return Com::kOk;
        }
        *object = nullptr;
        return Com::kNoInterface;
    }
    uint32_t AddRef() override { return m_references.fetch_add(1) + 1; }
    uint32_t Release() override
    {
        const uint32_t left = m_references.fetch_sub(1) - 1;
        if (left == 0)
            delete this;
        return left;
    }
    Com::HResult GetIdOfName(std::wstring_view name, int32_t& dispatchId) override
    {
        return m_engine != nullptr ? m_engine->FindGlobalFunction(name, dispatchId) : Com::kUnexpected;
    }
    Com::HResult Invoke(int32_t dispatchId, uint16_t flags, std::vector<Variant>& arguments, Variant* result) override
    {
        // Only method calls are served; property reads and writes answer kMemberNotFound.
        if ((flags & Com::kDispatchMethod) == 0)
            return Com::kMemberNotFound;
        return m_engine != nullptr ? m_engine->CallGlobalFunction(dispatchId, arguments, result) : Com::kUnexpected;
    }

private:
    ~Globals() = default;

    JScriptEngine* m_engine;
    std::atomic<uint32_t> m_references{1};
};

// --- The engine ------------------------------------------------------------------------------

JScriptEngine::~JScriptEngine()
{
    (void)Close();
}

Com::HResult JScriptEngine::SetScriptSite(IActiveScriptSite* site)
{
    m_site = site;
    return Com::kOk;
}

Com::HResult JScriptEngine::InitNew()
{
    (void)Close();
    // Any earlier heap is closed first, which also clears items, blocks and function ids; this
    // engine is the heap's user data.
    m_heap = duk_create_heap(nullptr, nullptr, nullptr, this, FatalError);
    if (m_heap == nullptr)
        return Com::kOutOfMemory;
    m_state = ScriptState::Initialized;
    if (m_site != nullptr)
        (void)m_site->OnStateChange(m_state);
    return Com::kOk;
}

Com::HResult JScriptEngine::AddNamedItem(std::wstring_view name, uint32_t)
{
    if (m_heap == nullptr)
        return Com::kUnexpected;
    // Only remembered here, unbound, with the flags ignored; Start asks the site for the object
    // and makes the global.
    m_items.push_back(NamedItem{std::wstring(name), false});
    return Com::kOk;
}

Com::HResult JScriptEngine::ParseScriptText(std::wstring_view text, uint32_t)
{
    if (m_heap == nullptr)
        return Com::kUnexpected;
    const std::string code = Platform::WideToUtf8(text);
    // The file name is pushed first; the compile replaces it with the function, or with the error
    // that ReportError then reads and pops.
    duk_push_string(m_heap, "script");
    if (duk_pcompile_lstring_filename(m_heap, 0, code.data(), code.size()) != 0)
        return ReportError();
    uint32_t index = m_compiled;
    // KeepCodeSafely consumes the function and leaves one undefined, popped below; blocks are
    // numbered 0, 1, 2 in the order added.
    if (duk_safe_call(m_heap, KeepCodeSafely, &index, 1, 1) != DUK_EXEC_SUCCESS)
        return ReportError();
    duk_pop(m_heap);
    ++m_compiled;
    return Com::kOk;
}

Com::HResult JScriptEngine::Start()
{
    // Items are bound before any block runs, so the code sees them; a bound item is skipped on
    // later starts.
    for (NamedItem& item : m_items) {
        if (item.Bound)
            continue;
        ComPtr<Com::IUnknown> unknown;
        Com::HResult result = m_site != nullptr
            ? m_site->GetItemInfo(item.Name, kItemInfoObject, unknown.Put(), nullptr)
            : Com::kUnexpected;
        if (!Com::Failed(result) && !unknown)
            result = Com::kUnexpected;
        ComPtr<IDispatch> object;
        if (!Com::Failed(result))
            result = unknown->QueryInterface(Com::kIidDispatch, object.PutVoid());
        // A failure here returns the site's or QueryInterface's result without a script error
        // report.
        if (Com::Failed(result))
            return result;
        const std::string name = Platform::WideToUtf8(item.Name);
        BindItem bind{name.c_str(), object.Get()};
        if (duk_safe_call(m_heap, BindItemSafely, &bind, 0, 1) != DUK_EXEC_SUCCESS)
            return ReportError();
        duk_pop(m_heap);
        item.Bound = true;
    }
    while (m_run < m_compiled) {
        // m_run moves on before the block runs, so a failing block is not run again: with three
        // blocks and block 1 failing, m_run is 2 and the next start runs only block 2.
        uint32_t index = m_run++;
        if (m_site != nullptr)
            (void)m_site->OnEnterScript();
        const duk_int_t ran = duk_safe_call(m_heap, RunCodeSafely, &index, 0, 1);
        if (m_site != nullptr)
            (void)m_site->OnLeaveScript();
        if (ran != DUK_EXEC_SUCCESS)
            return ReportError();
        duk_pop(m_heap);
    }
    return Com::kOk;
}

Com::HResult JScriptEngine::SetScriptState(ScriptState state)
{
    if (m_heap == nullptr)
        return Com::kUnexpected;
    // Started and Connected both run Start; any other state is only recorded, and it is recorded
    // only if Start succeeded.
    if (state == ScriptState::Closed)
        return Close();
    if (state == ScriptState::Started || state == ScriptState::Connected) {
        const Com::HResult started = Start();
        if (Com::Failed(started))
            return started;
    }
    m_state = state;
    if (m_site != nullptr)
        (void)m_site->OnStateChange(state);
    return Com::kOk;
}

Com::HResult JScriptEngine::GetScriptDispatch(IDispatch** dispatch)
{
    if (dispatch == nullptr)
        return Com::kPointer;
    *dispatch = nullptr;
    if (m_heap == nullptr)
        return Com::kUnexpected;
    // One Globals per heap, made on first request; the engine keeps the reference it was made
    // with, and each caller gets one more.
    if (m_globals == nullptr)
        m_globals = new Globals(*this);
    m_globals->AddRef();
    *dispatch = m_globals;
    return Com::kOk;
}

Com::HResult JScriptEngine::GetCurrentScriptThreadId(uint32_t* threadId)
{
    if (threadId == nullptr)
        return Com::kPointer;
    *threadId = 0;
    return m_heap != nullptr ? Com::kOk : Com::kUnexpected;
}

Com::HResult JScriptEngine::Close()
{
    if (m_globals != nullptr) {
        m_globals->Forget();
        m_globals->Release();
        m_globals = nullptr;
    }
    if (m_heap != nullptr) {
        // Finalizers run here and release the host's objects.
        duk_destroy_heap(m_heap);
        m_heap = nullptr;
        m_state = ScriptState::Closed;
        if (m_site != nullptr)
            (void)m_site->OnStateChange(m_state);
    }
    // The counters restart, so the next InitNew numbers blocks from 0 and function ids from 1;
    // Close can be called again with nothing left to do.
    m_items.clear();
    m_compiled = 0;
    m_run = 0;
    m_functions.clear();
    return Com::kOk;
}

Com::HResult JScriptEngine::FindGlobalFunction(std::wstring_view name, int32_t& dispatchId)
{
    if (m_heap == nullptr)
        return Com::kUnexpected;
    const std::string utf8 = Platform::WideToUtf8(name);
    FindFunction find{utf8.c_str()};
    if (duk_safe_call(m_heap, FindFunctionSafely, &find, 0, 1) != DUK_EXEC_SUCCESS) {
        duk_pop(m_heap);
        // duk_safe_call leaves one value on failure too, so it is popped on both paths.
        return Com::kUnknownName;
    }
    duk_pop(m_heap);
    if (!find.Callable)
        return Com::kUnknownName;
    // Ids are 1-based positions: main then helper get 1 and 2, and main again gets 1 until Close
    // empties the list.
    for (size_t i = 0; i < m_functions.size(); ++i) {
        if (m_functions[i] == utf8) {
            dispatchId = static_cast<int32_t>(i + 1);
            return Com::kOk;
        }
    }
    m_functions.push_back(utf8);
    dispatchId = static_cast<int32_t>(m_functions.size());
    return Com::kOk;
}

Com::HResult JScriptEngine::CallGlobalFunction(int32_t dispatchId, std::vector<Variant>& arguments, Variant* result)
{
    if (m_heap == nullptr)
        return Com::kUnexpected;
    if (dispatchId < 1 || static_cast<size_t>(dispatchId) > m_functions.size())
        return Com::kMemberNotFound;
    // The name is looked up again at call time, so the global's current value is what is called.
    CallFunction call{m_functions[static_cast<size_t>(dispatchId) - 1].c_str(), &arguments};
    if (m_site != nullptr)
        (void)m_site->OnEnterScript();
    const duk_int_t called = duk_safe_call(m_heap, CallFunctionSafely, &call, 0, 1);
    if (m_site != nullptr)
        (void)m_site->OnLeaveScript();
    if (called != DUK_EXEC_SUCCESS)
        return ReportError();
    if (result != nullptr)
        *result = ReadValue(m_heap, -1);
    duk_pop(m_heap);
    return Com::kOk;
}

Com::HResult JScriptEngine::ReportError()
{
    ScriptErrorReport report;
    ErrorDetails details;
    // Expects the error on top; the copy is consumed by ReadErrorSafely, whose one result is
    // popped, and the error is popped after its text is read, leaving the stack as it was before
    // the error.
    duk_dup_top(m_heap);
    if (duk_safe_call(m_heap, ReadErrorSafely, &details, 1, 1) == DUK_EXEC_SUCCESS)
        report.Line = static_cast<uint32_t>(std::max(details.Line, 0));
    duk_pop(m_heap);
    const char* text = duk_safe_to_string(m_heap, -1);
    report.Description = Platform::Utf8ToWide(text != nullptr ? text : "");
    duk_pop(m_heap);
    if (m_site != nullptr)
        (void)m_site->OnScriptError(report);
    // Every script failure answers this code after the site has the report.
    return Com::kScriptErrorReported;
}

} // namespace CeScript
