// SDL2, bound when first needed.
//
// Only the desktop window and the host's sound card use SDL, and SDL brings
// some fifty desktop libraries with it (sound servers, X11, Wayland, the
// desktop bus). Linking it would make every run load them before main, the
// headless runs of tests and CI included; so the two users ask for the
// entries here, and the library is opened by its soname on the first ask.
//
// Once opened it stays loaded for the life of the process (SDL's threads and
// exit handlers may outlive any user). Thread-safe. Only for sources built
// with SDL2's headers (VEK_HAVE_SDL2).
#pragma once

#include <SDL.h>

namespace Platform {

// The SDL functions the system calls, under their names without "SDL_".
#define VEK_SDL_FUNCTIONS(X)                                                                                 \
    X(CloseAudioDevice)                                                                                      \
    X(CreateRenderer)                                                                                        \
    X(CreateTexture)                                                                                         \
    X(CreateWindow)                                                                                          \
    X(DestroyRenderer)                                                                                       \
    X(DestroyTexture)                                                                                        \
    X(DestroyWindow)                                                                                         \
    X(GetError)                                                                                              \
    X(InitSubSystem)                                                                                         \
    X(OpenAudioDevice)                                                                                       \
    X(PauseAudioDevice)                                                                                      \
    X(PollEvent)                                                                                             \
    X(Quit)                                                                                                  \
    X(QuitSubSystem)                                                                                         \
    X(RenderClear)                                                                                           \
    X(RenderCopy)                                                                                            \
    X(RenderPresent)                                                                                         \
    X(SetHintWithPriority)                                                                                   \
    X(SetWindowSize)                                                                                         \
    X(TLSCleanup)                                                                                            \
    X(UpdateTexture)                                                                                         \
    X(WaitEventTimeout)                                                                                      \
    X(WasInit)

struct SdlEntries {
#define VEK_SDL_ENTRY(name) decltype(&::SDL_##name) name = nullptr;
    VEK_SDL_FUNCTIONS(VEK_SDL_ENTRY)
#undef VEK_SDL_ENTRY
};

// Every entry bound, or null when the library cannot be opened or lacks one
// of them (the caller then reports that SDL is not available). The answer of
// the first call is kept.
[[nodiscard]] const SdlEntries* GetSdl();

} // namespace Platform
