#include "RegistryAccess.h"

namespace RegistryAccess {

std::optional<uint32_t> ReadNumber(Root, std::wstring_view, std::wstring_view)
{
    return std::nullopt;
}

std::optional<std::wstring> ReadText(Root, std::wstring_view, std::wstring_view, size_t)
{
    return std::nullopt;
}

bool KeyExists(Root, std::wstring_view)
{
    return false;
}

bool WriteNumber(Root, std::wstring_view, std::wstring_view, uint32_t)
{
    return false;
}

} // namespace RegistryAccess
