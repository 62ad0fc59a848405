// Hooks the interpreter's own instruction families (branches "B",
// variables "V") into its dispatcher and its dynamic variables into its
// variable table. The interpreter's constructor calls it, so that no
// program or test that builds an interpreter can forget it.
#pragma once

class TVekInterpreter;

void RegisterScriptFamilies(TVekInterpreter& interpreter);
