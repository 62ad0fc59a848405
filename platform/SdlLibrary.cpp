// The binding of SDL2 (SdlLibrary.h); built only with SDL2 present.
#if defined(VEK_HAVE_SDL2)
#include "platform/SdlLibrary.h"

#include <dlfcn.h>

namespace Platform {

namespace {

constexpr const char* kSoname = "libSDL2-2.0.so.0";

SdlEntries* Bind()
{
    void* library = ::dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return nullptr;
    static SdlEntries entries;
    bool complete = true;
#define VEK_SDL_BIND(name)                                                                                   \
    entries.name = reinterpret_cast<decltype(entries.name)>(::dlsym(library, "SDL_" #name));                 \
    complete = complete && entries.name != nullptr;
    VEK_SDL_FUNCTIONS(VEK_SDL_BIND)
#undef VEK_SDL_BIND
    if (!complete) {
        (void)::dlclose(library);
        return nullptr;
    }
    return &entries; // the library stays loaded
}

} // namespace

const SdlEntries* GetSdl()
{
    static const SdlEntries* const entries = Bind();
    return entries;
}

} // namespace Platform

#endif
