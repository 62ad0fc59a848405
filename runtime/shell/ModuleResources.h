// Resources of the runtime's libraries: pictures and texts that a library
// carries by kind ("BITMAP", "STRING", "JPEG") and number. A library offers
// them through its export VekFindResource(kind, id, size out), which answers
// the bytes (kept as long as the library) or null.
//
// Two libraries are asked: the resource library "VekRes.dll", loaded on the
// first ask and kept for the process (ReleaseResourceLibrary, at the
// application object's end, only forgets it), and the hardware abstraction
// library (HalLibrary.h). A library that is missing or has no such export
// has no resources.
//
// Any thread; the resource library is loaded once under a lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ResourceModule { ResourceLibrary, HalLibrary };

inline constexpr char kResourceLibraryName[] = "VekRes.dll";

// A copy of the resource's bytes; empty when the module has none.
[[nodiscard]] std::vector<uint8_t> FindModuleResource(
    ResourceModule module, std::string_view kind, uint32_t id);

// The resource library's version: its GetDllVersion writes single-byte text
// (at most 63 bytes are read); "n/a" when the library or export is missing.
[[nodiscard]] std::wstring GetResourceLibraryVersion();

// Forgets the resource library: the next question asks the loader again
// (the library itself stays loaded for the process).
void ReleaseResourceLibrary();
