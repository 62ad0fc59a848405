// The export of the JScript engine's library (VekJScript.so): a new engine.
// The script enabler loads this library at its first JScript engine
// (LanguageEngines.cpp), so that Duktape, which only this library links, is
// loaded by the scripts that run JScript and not at every load of the
// enabler.
#include "scriptengine/JScriptEngine.h"

#define VEK_EXPORT extern "C" __attribute__((visibility("default")))

// A new engine, owned by the caller (deleted through IActiveScript's virtual
// destructor, in this library's code).
VEK_EXPORT CeScript::IActiveScript* CreateJScriptEngine()
{
    return new CeScript::JScriptEngine();
}
