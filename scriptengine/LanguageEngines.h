// The languages that have an engine here, by program identifier: "JScript"
// (the identifier compared without regard to case, as the terminal's class
// table compares it). Internal to the library.
#pragma once

#include "scriptengine/ActiveScript.h"

#include <memory>
#include <string_view>

namespace CeScript {

// A new engine, or none for a language without one (or whose engine's
// library cannot be loaded).
[[nodiscard]] std::unique_ptr<IActiveScript> CreateLanguageEngine(std::wstring_view programId);

} // namespace CeScript
