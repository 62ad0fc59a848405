// The count of this library's live objects and server locks, which tells
// whether the library may be unloaded. Any thread.
#pragma once

namespace CeScript::ServerObjects {

void Created();
void Destroyed();
void Lock(bool lock);
// True when no object lives and no lock is held.
[[nodiscard]] bool CanUnload();

} // namespace CeScript::ServerObjects
