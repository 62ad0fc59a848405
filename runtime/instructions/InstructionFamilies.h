// Hooks the instruction library's families into an interpreter's dispatcher.
// The runtime program calls it once on its interpreter; tests that run
// scripts with these instructions call it on theirs.
#pragma once

class TVekInterpreter;

void RegisterInstructionFamilies(TVekInterpreter& interpreter);
