/*
 * Switches the terminal's soft input panel to one of three input methods by calling functions the
 * core library exports. The library is loaded and both functions are looked up by name once, on
 * first use, and kept for the life of the process. The method number 1..3 picks one class
 * identifier from a fixed table.
 */
#include "input/SoftInputPanel.h"

#include "shell/ShellLibraries.h"

#include "platform/terminal/CoreApi.h"

#include <mutex>
#include <optional>

namespace {

// The input methods' class identifiers: the keyboard and the two recognisers.
constexpr CoreGuid kInputMethods[] = {
    {0x42429667, 0xAE04, 0x11D0, {0xA4, 0xF8, 0x00, 0xAA, 0x00, 0xA7, 0x49, 0xB9}},
    {0x42429690, 0xAE04, 0x11D0, {0xA4, 0xF8, 0x00, 0xAA, 0x00, 0xA7, 0x49, 0xB9}},
    {0x42429691, 0xAE04, 0x11D0, {0xA4, 0xF8, 0x00, 0xAA, 0x00, 0xA7, 0x49, 0xB9}},
};

// The shared state of the single binding: a library that failed to load leaves both pointers null.
struct CoreBinding {
    std::once_flag Once;
    std::optional<Platform::Library> Library;
    void* GetInfo = nullptr;
    void* SetCurrentIM = nullptr;
};

CoreBinding& Core()
{
    static CoreBinding binding;
    // call_once makes concurrent first callers wait for one load instead of loading twice.
    std::call_once(binding.Once, [] {
        auto loaded = LoadShellLibrary("coredll.dll");
        if (!loaded.Ok())
            return;
        // The library object is kept so that the function pointers taken from it stay valid.
        binding.Library.emplace(std::move(loaded.Value()));
        binding.GetInfo = FindShellFunction(*binding.Library, "SipGetInfo");
        binding.SetCurrentIM = FindShellFunction(*binding.Library, "SipSetCurrentIM");
    });
    return binding;
}

} // namespace

int SelectInputMethod(int32_t method)
{
    const CoreBinding& core = Core();
    if (core.GetInfo == nullptr)
        return 1; // no soft input panel
    if (method < 1 || method > 3)
        return 1;
    if (core.SetCurrentIM == nullptr)
        return 0;
    // Example: method 2 passes &kInputMethods[1].
    return reinterpret_cast<CoreSipSetCurrentImFunction>(core.SetCurrentIM)(&kInputMethods[method - 1]);
}
