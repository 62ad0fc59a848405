// The folders of the terminal's storage card, flash card and RAM disk, as the
// hardware abstraction library names them. The alias definer uses them for
// the path codes "#SC", "#FC" and "#RD"; the interpreter start for its
// default aliases.
//
//   GetStorageCardFolder  "\<name>\", then "My Vek Projects" with projects;
//                         false (out untouched) without a card or a library
//   GetFlashCardFolder    "\<name>", then "\VEK\My Vek Projects" with
//                         projects, else "\"; false as above
//   GetRamDiskFolder      "\<name>", then "\VEK\Data" with data; without a
//                         RAM disk "\My Documents", still true
//
// A name that already starts with a backslash gets no second one. Each first
// makes sure the library is bound. Any thread.
#pragma once

#include <string>

class CHalBinding;

bool GetStorageCardFolder(std::wstring& out, bool projects);
bool GetFlashCardFolder(std::wstring& out, bool projects);
bool GetRamDiskFolder(std::wstring& out, bool data);

// The same over a given binding.
bool GetStorageCardFolder(CHalBinding& hal, std::wstring& out, bool projects);
bool GetFlashCardFolder(CHalBinding& hal, std::wstring& out, bool projects);
bool GetRamDiskFolder(CHalBinding& hal, std::wstring& out, bool data);
