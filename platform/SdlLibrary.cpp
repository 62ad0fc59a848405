// The binding of SDL2 (SdlLibrary.h); built only with SDL2 present.
#if defined(VEK_HAVE_SDL2)
#include "platform/SdlLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace Platform {

namespace {

constexpr const char* kSoname = "libSDL2-2.0.so.0";

// SDL talks to the desktop's session bus when there is one. Where none is
// configured, the bus library would start one of its own by forking this
// process and waiting on the child: a second bus daemon per process, and, in
// a process of many threads, a child that can hang before its exec (seen
// under the address sanitizer on a loaded machine). With no bus to be found,
// the address is set to one that fails at once.
void AvoidStartingASessionBus()
{
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
        return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        struct stat status {};
        if (::stat((std::string(runtime) + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
            return;
    }
    (void)::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
}

SdlEntries* Bind()
{
    AvoidStartingASessionBus();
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
