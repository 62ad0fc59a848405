/*
 * Gives the variant value its reference counting, copy and swap, and its conversion to text; gives
 * arrays element access from their lower bound, keeps error information per thread, makes server
 * objects through DllGetClassObject and formats GUIDs. A variant holding an object takes its own
 * reference and releases it when destroyed. Moves and assignments go through Swap, so objects pass
 * between variants without extra AddRef or Release calls.
 */
#include "platform/Com.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Platform::Com {

// --- Variant ---------------------------------------------------------------------------------

Variant::Variant(IDispatch* object)
    : m_type(object != nullptr ? VariantType::Dispatch : VariantType::Empty)
    , m_object(object)
{
    if (m_object != nullptr)
        m_object->AddRef();
}

Variant Variant::MakeNull()
{
    Variant value;
    value.m_type = VariantType::Null;
    return value;
}

Variant::Variant(const Variant& other)
    : m_type(other.m_type)
    , m_integer(other.m_integer)
    , m_number(other.m_number)
    , m_text(other.m_text)
    , m_object(other.m_object)
{
    if (m_object != nullptr)
        m_object->AddRef();
}

// Swapping with a default-made variant leaves other empty with a null object, so its destructor
// releases nothing.
Variant::Variant(Variant&& other) noexcept
{
    Swap(other);
}

// The parameter is a copy or a moved value; after the swap, the old contents die with it. This
// also covers self-assignment.
Variant& Variant::operator=(Variant other) noexcept
{
    Swap(other);
    return *this;
}

Variant::~Variant()
{
    if (m_object != nullptr)
        m_object->Release();
}

void Variant::Swap(Variant& other) noexcept
{
    std::swap(m_type, other.m_type);
    std::swap(m_integer, other.m_integer);
    std::swap(m_number, other.m_number);
    m_text.swap(other.m_text);
    std::swap(m_object, other.m_object);
}

HResult Variant::ToText(std::wstring& text) const
{
    switch (m_type) {
    case VariantType::Empty:
        text.clear();
        return kOk;
    case VariantType::Int32:
        text = std::to_wstring(m_integer);
        return kOk;
    case VariantType::Bool:
        // True reads as "-1", not "1".
        text = m_integer != 0 ? L"-1" : L"0";
        return kOk;
    case VariantType::Text:
        text = m_text;
        return kOk;
    case VariantType::Double: {
        if (std::isnan(m_number) || std::isinf(m_number)) {
            text = std::isnan(m_number) ? L"NaN" : (m_number > 0 ? L"Infinity" : L"-Infinity");
            return kOk;
        }
        // The fewest digits that read back as the same double.
        char buffer[40];
        // Stops at the first precision that reads back equal: 0.1 stops at 15 digits as "0.1".
        // When no earlier precision matches, the 17-digit form is kept, which every finite double
        // reads back from.
        for (int digits = 15; digits <= 17; ++digits) {
            std::snprintf(buffer, sizeof buffer, "%.*g", digits, m_number);
            if (std::strtod(buffer, nullptr) == m_number)
                break;
        }
        // snprintf wrote plain ASCII, so each char widens to one wchar_t.
        text.assign(buffer, buffer + std::char_traits<char>::length(buffer));
        return kOk;
    }
    case VariantType::Null:
    case VariantType::Dispatch:
        break;
    }
    return kTypeMismatch;
}

// --- Arrays ----------------------------------------------------------------------------------

HResult SafeArray::GetElement(int32_t index, Variant& element) const
{
    // Computed in 64 bits so that index minus LowerBound cannot overflow. With LowerBound 1, index
    // 0 gives offset -1, so the answer is kBadIndex.
    const int64_t offset = static_cast<int64_t>(index) - LowerBound;
    if (offset < 0 || offset >= static_cast<int64_t>(Elements.size()))
        return kBadIndex;
    element = Elements[static_cast<size_t>(offset)];
    return kOk;
}

// --- Error information -----------------------------------------------------------------------

namespace {

thread_local std::optional<ErrorInfo> t_errorInfo;

} // namespace

void SetErrorInfo(ErrorInfo info)
{
    t_errorInfo = std::move(info);
}

std::optional<ErrorInfo> TakeErrorInfo()
{
    // Clears as it reads, so each error is taken once.
    return std::exchange(t_errorInfo, std::nullopt);
}

// --- Servers ---------------------------------------------------------------------------------

HResult CreateServerObject(const Library& server, const Guid& classId, const Guid& interfaceId, void** object)
{
    if (object == nullptr)
        return kPointer;
    *object = nullptr;
    auto entry = server.GetFunction("DllGetClassObject");
    if (!entry.Ok())
        return kClassNotRegistered;
    const auto getClassObject = reinterpret_cast<GetClassObjectFunction>(entry.Value());
    ComPtr<IClassFactory> factory;
    // The factory's reference is released when factory goes out of scope, after CreateInstance.
    const HResult found = getClassObject(&classId, &kIidClassFactory, factory.PutVoid());
    if (Failed(found))
        return found;
    if (!factory)
        return kClassNotAvailable;
    return factory->CreateInstance(nullptr, interfaceId, object);
}

std::wstring GuidToText(const Guid& guid)
{
    char text[40];
    // 38 characters plus the terminator fit in 40.
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
        guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
        guid.Data4[6], guid.Data4[7]);
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

} // namespace Platform::Com
