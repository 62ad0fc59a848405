// The special family (S): file translation, the script's own log line, the
// terminal reboot and speech.
//
//   SFC TR|source|target|messages  copies a text file with its "@{name}"
//                                  placeholders replaced by the messages of a
//                                  message file ("project.loc" by default);
//                                  96 the placeholders found, 97 those
//                                  replaced ("%06d", "?" for a plain copy)
//   SLG text                       one "LOG" line in the runtime's log
//   SRB S|W|C|H                    reboots the terminal (warm, or clean):
//                                  here the runtime ends with its reboot
//                                  status and the host is never touched
//
// and the speech instructions SPC, SPD, SPE, SGT, SPO, STS and SPI
// (SpeechInstructions.h; docs/language/speech.md).
#pragma once

#include <cstdint>

class TVekFunction;
class TVekTokenList;
class TVekVariableTable;

// A new instruction for letters 2 and 3 of the mnemonic (the second letter in
// the high byte; compared exactly), or none for a code the family does not know.
[[nodiscard]] TVekFunction* CreateSpecialFunction(uint16_t code, TVekTokenList& tokens,
    TVekVariableTable& variables);
