// The reserved family (Z): the instructions that set the runtime itself up.
//
//   ZCE keyword|file|...   loads an optional device library through the
//                          runtime's wrappers ("SCAN", "WLAN", "GPRS", "RFID",
//                          "BT"); ZCE BT|G|var and BT|S|address read and set
//                          the Bluetooth library's default remote device;
//                          99 "1" when it fails. Runs on the user-interface
//                          thread, where the libraries' windows and hooks
//                          belong.
//   ZVR key|var|...        component version texts ("EXE", "HAL", "SCAN",
//                          "WLAN", "GPRS", "RFID", "BT", "SCRIPT", "RES";
//                          "n/a" otherwise)
//   ZAS R|var  ZAS W|Y/N   reads or sets the desktop link's automatic connection
//                          (ControlActiveSync); switching on first closes the
//                          classic road's link, device and dial-up included
//   ZRZ                    unloads every program and forgets the logical files
#pragma once

#include <cstdint>

class TVekFunction;
class TVekTokenList;
class TVekVariableTable;

// A new instruction for letters 2 and 3 of the mnemonic (the second letter in
// the high byte; compared exactly), or none for a code the family does not know.
[[nodiscard]] TVekFunction* CreateReservedFunction(uint16_t code, TVekTokenList& tokens,
    TVekVariableTable& variables);
