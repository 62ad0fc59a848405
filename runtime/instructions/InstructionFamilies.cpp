#include "instructions/InstructionFamilies.h"

#include "interpreter/TVekInterpreter.h"

void RegisterInstructionFamilies(TVekInterpreter& interpreter)
{
    // One line per family, each added with the family's factory.
    (void)interpreter;
}
