// PXS: keys of INI files and values of the terminal's registry.
//
//   PXS|S|file|section|key|value|unused|section|key|value|unused|...
//   PXS|G|file|section|key|variable|unused|...
//   PXS|S|%REG|keypath|name|data|type|...
//   PXS|G|%REG|keypath|name|datavariable|typevariable|...
//
// Argument 2 chooses the store: exactly "%REG" the registry, anything else a
// logical file name (resolved through the logical-file table, created when
// absent). Groups of four arguments follow from argument 3, each processed
// while its third argument exists.
//
// INI files are edited with TParamIniFile: the file is read once, every
// change is written through to it as it is made (a later group sees an
// earlier one's edit), and comments, order and unknown lines stay. A get of
// the key "*" lists the section's key lines into the variable and their count
// into variable 98.
//
// Registry values go through the shell's registry functions
// (shell/RegistryValues.h), texts in the script's code page: key paths are a
// root name (HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_LOCAL_MACHINE,
// HKEY_USERS, any case), a backslash and the sub-key (made when missing, also
// by a get); type letters S (text), E (expandable text), M (multi-text: its
// items are the argument's pieces between zero bytes, and it reads back as
// every item with its terminator), D (32-bit number; a text that is no number
// is refused as a bad type), B (binary: the argument's bytes as they stand).
// Without a type letter a value that reads as an integer is written as D,
// anything else as S. A value that is not there reads as a bad type.
//
// Results: variable 99 "0" at the start and "1" after a failure; variable 95
// the message of the last failure ("The key is incorrect", "The type is
// incorrect", "The value is incorrect", "Uknwown Error", "The file does not
// exists", "section not found", "value name not found"). An empty section,
// key, key path or value name, or a get without a receiving variable, is
// TXCeptInterpreterBadParam for that argument; earlier groups stay applied.
#pragma once

#include "instructions/ParamInstruction.h"

#include <string>
#include <string_view>
#include <utility>

class TParamIniFile;

class TVekFctParamsSystemParameter final : public TVekFctParams {
public:
    using TVekFctParams::TVekFctParams;

protected:
    void Set() override;
    void Get() override;

private:
    void Run(bool set);
    // The key path and value name of the group at i; an empty one is
    // TXCeptInterpreterBadParam for its argument.
    [[nodiscard]] std::pair<std::wstring, std::wstring> RegistryNames(uint32_t i) const;
    void SetRegistryGroup(uint32_t i);
    void GetRegistryGroup(uint32_t i);
    void SetIniGroup(TParamIniFile& file, uint32_t i);
    void GetIniGroup(TParamIniFile& file, uint32_t i);
    // The section and key of the group at i; an empty one sets variable 99
    // and is TXCeptInterpreterBadParam.
    void CheckSectionAndKey(uint32_t i);
    void Fail(const char* message);
};
