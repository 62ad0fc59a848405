/*
 * Keeps the last script error of a CeScriptEngine and serves it both through typed getters and by
 * name through IDispatch. The engine calls Reset before a run and Record from its OnScriptError,
 * so Number reads 1 after a reported error and 0 after a reset, while the getters and Invoke only
 * read the fields. A name maps to a dispatch id from 1 to 4 by its place in kMemberNames, which
 * Invoke's switch must follow. References are counted from one for the maker, and the last Release
 * deletes the object.
 */
#include "scriptengine/CeScriptError.h"

#include "scriptengine/ServerObjects.h"

#include "platform/Text.h"

namespace CeScript {

namespace Com = Platform::Com;

namespace {

// The members by name, in the interface's order.
constexpr const wchar_t* kMemberNames[] = {L"Column", L"Description", L"Line", L"Number"};

} // namespace

CeScriptError::CeScriptError()
{
    ServerObjects::Created();
}

CeScriptError::~CeScriptError()
{
    ServerObjects::Destroyed();
}

void CeScriptError::Reset()
{
    m_description.clear();
    m_number = 0;
    m_line = 0;
    m_column = 0;
}

void CeScriptError::Record(std::wstring description, int32_t line, int32_t column)
{
    m_description = std::move(description);
    // Number is always 1 after a record, whatever the engine reported.
    m_number = 1;
    m_line = line;
    m_column = column;
}

HResult CeScriptError::QueryInterface(const Guid& interfaceId, void** object)
{
    if (object == nullptr)
        return Com::kPointer;
    if (interfaceId == Com::kIidUnknown || interfaceId == Com::kIidDispatch || interfaceId == kInterfaceIdError) {
        *object = static_cast<ICeScriptError*>(this);
        AddRef();
        return Com::kOk;
    }
    *object = nullptr;
    return Com::kNoInterface;
}

uint32_t CeScriptError::AddRef()
{
    return m_references.fetch_add(1) + 1;
}

uint32_t CeScriptError::Release()
{
    const uint32_t left = m_references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HResult CeScriptError::GetIdOfName(std::wstring_view name, int32_t& dispatchId)
{
    // Compared without regard to case: "line" matches index 2 and gets id 3; ids start at 1.
    for (int32_t i = 0; i < 4; ++i) {
        if (Platform::EqualsNoCase(name, kMemberNames[i])) {
            dispatchId = i + 1;
            return Com::kOk;
        }
    }
    return Com::kUnknownName;
}

HResult CeScriptError::Invoke(int32_t dispatchId, uint16_t flags, std::vector<Com::Variant>& arguments,
    Com::Variant* result)
{
    // Only property reads with no arguments are served; a method call or a put answers
    // kMemberNotFound.
    if ((flags & Com::kDispatchPropertyGet) == 0 || !arguments.empty())
        return Com::kMemberNotFound;
    if (result == nullptr)
        return Com::kPointer;
    switch (dispatchId) {
    case 1: *result = Com::Variant(m_column); return Com::kOk;
    case 2: *result = Com::Variant(m_description); return Com::kOk;
    case 3: *result = Com::Variant(m_line); return Com::kOk;
    case 4: *result = Com::Variant(m_number); return Com::kOk;
    default: return Com::kMemberNotFound;
    }
}

HResult CeScriptError::GetColumn(int32_t* column)
{
    if (column == nullptr)
        return Com::kPointer;
    *column = m_column;
    return Com::kOk;
}

HResult CeScriptError::GetDescription(std::wstring* description)
{
    if (description == nullptr)
        return Com::kPointer;
    *description = m_description;
    return Com::kOk;
}

HResult CeScriptError::GetLine(int32_t* line)
{
    if (line == nullptr)
        return Com::kPointer;
    *line = m_line;
    return Com::kOk;
}

HResult CeScriptError::GetNumber(int32_t* number)
{
    if (number == nullptr)
        return Com::kPointer;
    *number = m_number;
    return Com::kOk;
}

} // namespace CeScript
