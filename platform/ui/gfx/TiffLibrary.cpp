// The binding of libtiff (TiffLibrary.h).
#include "platform/ui/gfx/TiffLibrary.h"

#include "platform/Library.h"

#include <dlfcn.h>

namespace Gfx {

std::optional<TiffEntries> BindTiff(const char* fileName, std::string& error)
{
    void* library = Platform::OpenHostLibrary(fileName, error);
    if (library == nullptr)
        return std::nullopt;
    // Never closed: the entries are used for the life of the process.
    TiffEntries entries;
    const char* missing = nullptr;
// The macro sets each entry from dlsym of "TIFF" plus its name and keeps only the first name that
// is missing, so the error names one function even when several are absent; binding goes on past a
// miss.
#define VEK_TIFF_BIND(name)                                                                                  \
    entries.name = reinterpret_cast<decltype(entries.name)>(::dlsym(library, "TIFF" #name));                 \
    if (entries.name == nullptr && missing == nullptr)                                                       \
        missing = "TIFF" #name;
    VEK_TIFF_FUNCTIONS(VEK_TIFF_BIND)
#undef VEK_TIFF_BIND
    if (missing != nullptr) {
        error = std::string(fileName) + " has no function " + missing;
        return std::nullopt;
    }
    return entries;
}

const TiffEntries* GetTiff(std::string* error)
{
    static std::string failure;
    // A function-local static is set up once, so BindTiff runs on the first call only and every
    // later call sees that same answer, failure included; failure is declared first so it exists
    // before the binding writes into it.
    static const std::optional<TiffEntries> entries = BindTiff(kTiffSoname, failure);
    if (!entries && error != nullptr)
        *error = failure;
    return entries ? &*entries : nullptr;
}

} // namespace Gfx
