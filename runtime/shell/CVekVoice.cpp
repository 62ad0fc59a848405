// Divisions: loading and binding; forwarders with rules of their own; voice
// objects and their registration.
#include "shell/CVekVoice.h"

#include <cwctype>

namespace {

// Size of the buffer handed to GetVersion. The last element is forced to null afterwards, so the
// kept version text has at most 255 characters even when the engine fills the whole buffer.
constexpr size_t kVersionChars = 256;
// Equals the unset default of VoiceObject X and Y. AddDefaultBlockingObject also passes it as the
// screen position of a wait that has none.
constexpr int32_t kNoPosition = -1;
// Passed as both pair values whenever a registration brings no pair of its own: no voice object,
// or a default wait.
constexpr int32_t kNoPair = 0xFFFF;
// Input class of every AddDefaultBlockingObject call; InputClassOfType never answers it.
constexpr int32_t kDefaultInputClass = 3;

// Copies each text into owned strings, so the caller's pointers need not outlive the call. A null
// text leaves Text empty. A null list gives no words whatever wordCount says: for example, count 3
// with a null list gives none. A null entry inside the list stays as an empty optional, so the
// words keep their positions.
CVekVoice::VoiceObject MakeVoiceObject(int32_t kind, const wchar_t* text, uint32_t wordCount,
    const wchar_t* const* words, int32_t value, uint8_t flag)
{
    CVekVoice::VoiceObject object;
    object.Kind = kind;
    if (text != nullptr)
        object.Text = std::wstring(text);
    if (words != nullptr) {
        for (uint32_t i = 0; i < wordCount; ++i) {
            if (words[i] != nullptr)
                object.Words.emplace_back(std::wstring(words[i]));
            else
                object.Words.emplace_back(std::nullopt);
        }
    }
    object.Value = value;
    object.Flag = flag;
    return object; // the position stays unset: the engine learns it at registration
}

// The word list as the engine reads it: one pointer a word, null where a
// word is missing; empty when there are none.
std::vector<const wchar_t*> WordPointers(const CVekVoice::VoiceObject& object)
{
    // The pointers point into the object's own strings, so they are valid only while that object
    // lives unchanged; callers keep it in a local until the engine call returns.
    std::vector<const wchar_t*> pointers;
    pointers.reserve(object.Words.size());
    for (const auto& word : object.Words)
        pointers.push_back(word ? word->c_str() : nullptr);
    return pointers;
}

// Null when there is no text, unlike an empty text, which still gives a non-null pointer to an
// empty string.
const wchar_t* TextPointer(const CVekVoice::VoiceObject& object)
{
    return object.Text ? object.Text->c_str() : nullptr;
}

} // namespace

// --- Loading and binding ---------------------------------------------------------------

std::shared_ptr<CVekVoice> CVekVoice::Create(std::wstring_view fileName)
{
    // Nothing is returned when the library cannot be loaded.
    auto library = LoadByScriptName(fileName);
    if (!library.Ok())
        return nullptr;
    auto apiVersion = library.Value().GetFunction("VEKVOICE_GetApiVersion");
    // A missing version export or a different answer gives null, and the loaded library is not
    // kept.
    if (!apiVersion.Ok() || reinterpret_cast<int (*)()>(apiVersion.Value())() != kVoiceApiVersion)
        return nullptr;
    // The constructors are private, so the shared pointer is built from new rather than
    // make_shared.
    return std::shared_ptr<CVekVoice>(new CVekVoice(std::move(library.Value()), std::wstring(fileName)));
}

std::shared_ptr<CVekVoice> CVekVoice::CreateForEntries(const Entries& entries)
{
    // No library is loaded and the entries are copied. The destructor still calls their
    // Uninitialize when it is set.
    return std::shared_ptr<CVekVoice>(new CVekVoice(entries));
}

CVekVoice::CVekVoice(Platform::Library library, std::wstring fileName)
    : CVekDeviceLibrary(std::move(library), std::move(fileName), L"NA")
{
    Entries& e = m_entries;
// One line per VEKVOICE_OPERATIONS row: the entry takes whatever Bind answers for "VEKVOICE_"
// followed by the row's name.
#define VEKVOICE_BIND(name, missing, params, args) e.name = Bind<decltype(e.name)>("VEKVOICE_" #name);
    VEKVOICE_OPERATIONS(VEKVOICE_BIND)
#undef VEKVOICE_BIND
#define VEKVOICE_BIND_EXTRA(result, name, params) e.name = Bind<decltype(e.name)>("VEKVOICE_" #name);
    VEKVOICE_EXTRA_EXPORTS(VEKVOICE_BIND_EXTRA)
#undef VEKVOICE_BIND_EXTRA
    if (e.GetVersion != nullptr) {
        // Zero-filled, so the text ends within the buffer even if the engine writes nothing.
        wchar_t buffer[kVersionChars] = {};
        (void)e.GetVersion(buffer, static_cast<VoiceValue>(kVersionChars));
        buffer[kVersionChars - 1] = L'\0';
        m_version = buffer;
    }
}

CVekVoice::CVekVoice(const Entries& entries)
    : CVekDeviceLibrary(Platform::Library(), std::wstring(), L"NA")
    , m_entries(entries)
{
}

CVekVoice::~CVekVoice()
{
    // Runs only when bound; its status is ignored.
    if (m_entries.Uninitialize != nullptr)
        (void)m_entries.Uninitialize();
}

// --- Forwarders with rules of their own -------------------------------------------------

std::wstring CVekVoice::GetErrorMessage(int code)
{
    if (m_entries.GetErrorMessage == nullptr)
        return L"?";
    // The engine's text is copied at once, so its pointer need not stay valid afterwards.
    const wchar_t* text = m_entries.GetErrorMessage(code);
    return text != nullptr ? std::wstring(text) : L"?";
}

int CVekVoice::SetParameter2(VoiceValue a, VoiceValue b, VoiceValue c)
{
    // The third value is dropped: SetParameter2(5, 7, 9) without the export becomes
    // SetParameter(5, 7).
    if (m_entries.SetParameter2 == nullptr)
        return SetParameter(a, b);
    return m_entries.SetParameter2(a, b, c);
}

// --- Voice objects -----------------------------------------------------------------------

// The position a setter is given is not kept: the object is placed when a
// screen object registers with it.
int CVekVoice::SetDefaultVoiceObject(int32_t kind, const wchar_t* text, uint32_t wordCount,
    const wchar_t* const* words, int32_t value, int32_t, int32_t, uint8_t flag)
{
    // The two unnamed position arguments are ignored, so the stored object's X and Y stay at
    // kNoPosition.
    return StoreVoiceObject(m_default, MakeVoiceObject(kind, text, wordCount, words, value, flag));
}

int CVekVoice::SetPendingVoiceObject(int32_t kind, const wchar_t* text, uint32_t wordCount,
    const wchar_t* const* words, int32_t value, int32_t, int32_t, uint8_t flag)
{
    return StoreVoiceObject(m_pending, MakeVoiceObject(kind, text, wordCount, words, value, flag));
}

int CVekVoice::StoreVoiceObject(std::optional<VoiceObject>& slot, VoiceObject object)
{
    std::lock_guard guard(m_lock);
    // Replaces whatever the slot held.
    slot = std::move(object);
    return 0;
}

int CVekVoice::SetFieldWords(std::wstring_view text)
{
    size_t first = 0;
    size_t last = text.size();
    // Trimming works on the view before the lock is taken: "  go left\t" keeps "go left", and text
    // that is all white space keeps an empty string.
    while (first < last && std::iswspace(static_cast<wint_t>(text[first])))
        ++first;
    while (last > first && std::iswspace(static_cast<wint_t>(text[last - 1])))
        --last;
    std::lock_guard guard(m_lock);
    m_fieldWords.assign(text.substr(first, last - first));
    return 0;
}

void CVekVoice::ClearVoiceObjects()
{
    std::lock_guard guard(m_lock);
    // Each registration after this finds no voice object until a setter runs again.
    m_default.reset();
    m_pending.reset();
    m_fieldWords.clear();
}

std::optional<CVekVoice::VoiceObject> CVekVoice::GetDefaultVoiceObject() const
{
    std::lock_guard guard(m_lock);
    return m_default;
}

std::optional<CVekVoice::VoiceObject> CVekVoice::GetPendingVoiceObject() const
{
    std::lock_guard guard(m_lock);
    return m_pending;
}

std::wstring CVekVoice::GetFieldWords() const
{
    std::lock_guard guard(m_lock);
    return m_fieldWords;
}

std::optional<CVekVoice::VoiceObject> CVekVoice::TakeRegistrationObject()
{
    // Caller holds m_lock. Moving out of an optional leaves it engaged, so the reset is what makes
    // the pending object single-use. The default object is copied and stays.
    if (m_pending) {
        std::optional<VoiceObject> taken = std::move(m_pending);
        m_pending.reset();
        return taken;
    }
    return m_default;
}

int CVekVoice::AddNonBlockingVoiceObject(int32_t x, int32_t y)
{
    // Checked before anything is taken, so a missing export leaves the pending object for a later
    // registration.
    if (m_entries.AddNonBlockingVoiceObject == nullptr)
        return kVoiceMissingFunction;
    std::optional<VoiceObject> object;
    {
        std::lock_guard guard(m_lock);
        // The lock covers only the take, so the engine is called without m_lock held.
        object = TakeRegistrationObject();
    }
    if (!object)
        return 0;
    const std::vector<const wchar_t*> words = WordPointers(*object);
    // The first argument is always 0. The words vector lives until this call returns.
    return m_entries.AddNonBlockingVoiceObject(0, x, y, object->Kind, TextPointer(*object),
        static_cast<VoiceValue>(words.size()), words.empty() ? nullptr : words.data());
}

int CVekVoice::AddBlockingVoiceObject(int32_t inputClass, int32_t x, int32_t y, int32_t first, int32_t second,
    uint8_t flag)
{
    if (m_entries.AddBlockingVoiceObject == nullptr)
        return kVoiceMissingFunction;
    std::optional<VoiceObject> object;
    std::wstring fieldWords;
    {
        std::lock_guard guard(m_lock);
        object = TakeRegistrationObject();
        // Copied under the same lock, so the object and the field words come from one consistent
        // moment.
        fieldWords = m_fieldWords;
    }
    // The screen object is registered with the engine even without a voice object, with null
    // texts, no words and kNoPair.
    if (!object)
        return m_entries.AddBlockingVoiceObject(inputClass, x, y, 0, nullptr, 0, nullptr, kNoPair, kNoPair, 0, 0,
            nullptr);
    // A voice object placed on the screen names its own pair and flag.
    const bool placed = object->X != kNoPosition && object->Y != kNoPosition;
    // Only the low 16 bits are sent: a first of 0x12345 goes out as 0x2345.
    const VoiceValue pairFirst = placed ? (object->X & 0xFFFF) : (first & 0xFFFF);
    const VoiceValue pairSecond = placed ? (object->Y & 0xFFFF) : (second & 0xFFFF);
    const VoiceValue pairFlag = placed ? object->Flag : flag;
    const std::vector<const wchar_t*> words = WordPointers(*object);
    return m_entries.AddBlockingVoiceObject(inputClass, x, y, object->Kind, TextPointer(*object),
        static_cast<VoiceValue>(words.size()), words.empty() ? nullptr : words.data(), pairFirst, pairSecond,
        pairFlag, object->Value, fieldWords.empty() ? nullptr : fieldWords.c_str());
}

int CVekVoice::AddDefaultBlockingObject()
{
    if (m_entries.AddBlockingVoiceObject == nullptr)
        return kVoiceMissingFunction;
    std::optional<VoiceObject> object;
    {
        std::lock_guard guard(m_lock);
        object = TakeRegistrationObject();
    }
    if (!object) {
        (void)m_entries.AddBlockingVoiceObject(kDefaultInputClass, kNoPosition, kNoPosition, 0, nullptr, 0, nullptr,
            kNoPair, kNoPair, 0, 0, nullptr);
        // The engine's status is ignored; once the export exists the answer is always 0.
        return 0;
    }
    const std::vector<const wchar_t*> words = WordPointers(*object);
    (void)m_entries.AddBlockingVoiceObject(kDefaultInputClass, kNoPosition, kNoPosition, object->Kind,
        TextPointer(*object), static_cast<VoiceValue>(words.size()), words.empty() ? nullptr : words.data(), kNoPair,
        kNoPair, 0, object->Value, nullptr);
    return 0;
}

int32_t CVekVoice::InputClassOfType(int32_t type)
{
    // Neighbouring values fall through to 4: 0, 6, 10 and 16 each give 4.
    if (type >= 1 && type <= 5)
        return 1;
    if (type == 9 || type == 11 || type == 15)
        return 2;
    return 4;
}
