// Hooks the interpreter's own instruction families (branches "B",
// variables "V") into its dispatcher and its dynamic variables into its
// variable table. The application object calls it once, after building the
// interpreter and before starting it; tests do the same.
#pragma once

class TVekInterpreter;

void RegisterScriptFamilies(TVekInterpreter& interpreter);
