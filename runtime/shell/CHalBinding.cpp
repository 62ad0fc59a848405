/*
 * Loads the named shell library at most once, fills the entry table by looking up every name
 * listed in VEK_HAL_EXPORTS, and reads the library's version text when it exports GetDllVersion.
 * Bind succeeds as soon as the library loads; exports that cannot be found do not make it fail,
 * and CountBoundEntries reports how many entries are non-null.
 */
#include "shell/CHalBinding.h"

#include "platform/Text.h"
#include "shell/ShellLibraries.h"

#include <utility>

namespace {

// GetDllVersion writes single-byte text; 19 bytes are the least it needs.
constexpr size_t kVersionBytes = 64;
using GetDllVersionFunction = char* (*)(char* buffer);

} // namespace

CHalBinding::CHalBinding(std::string dllName)
    : m_dllName(std::move(dllName))
{
}

bool CHalBinding::Bind()
{
    // Later calls return the first attempt's outcome without loading again, so a failed load is
    // not retried.
    if (m_attempted)
        return m_library.IsLoaded();
    m_attempted = true;

    auto library = LoadShellLibrary(m_dllName);
    if (!library.Ok())
        return false;
    m_library = std::move(library.Value());

// Expands once per listed export, storing whatever FindShellFunction returns for that name.
#define VEK_HAL_BIND(name, result, parameters) \
    m_entries.name = reinterpret_cast<result(*) parameters>(FindShellFunction(m_library, #name));
    VEK_HAL_EXPORTS(VEK_HAL_BIND)
#undef VEK_HAL_BIND

    auto getVersion = reinterpret_cast<GetDllVersionFunction>(FindShellFunction(m_library, "GetDllVersion"));
    if (getVersion != nullptr) {
        char buffer[kVersionBytes] = {};
        getVersion(buffer);
        // The last byte is set to zero, so the conversion stops inside the buffer even if no
        // terminator was written.
        buffer[kVersionBytes - 1] = '\0';
        m_version = Platform::AnsiToWide(buffer);
    }
    return true;
}

int CHalBinding::CountBoundEntries() const
{
    int count = 0;
#define VEK_HAL_COUNT(name, result, parameters) count += m_entries.name != nullptr ? 1 : 0;
    VEK_HAL_EXPORTS(VEK_HAL_COUNT)
#undef VEK_HAL_COUNT
    return count;
}
