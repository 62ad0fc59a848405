// A temporary terminal root with the runtime's folders and the default
// aliases a program look-up needs.
#pragma once

#include "interpreter/SetPathAlias.h"

#include "foundation/RuntimeFolders.h"
#include "foundation/TPathAliases.h"
#include "platform/tests/TemporaryTerminalRoot.h"

#include <string>

namespace VekTest {

class SourceFixture : public TemporaryTerminalRoot {
protected:
    void SetUp() override
    {
        TemporaryTerminalRoot::SetUp();
        SetBaseFolder(kDefaultBaseFolder);
        MakeFolder("Program Files/VEK/System");
        MakeFolder("Program Files/VEK/Projects/Default");
        SetPathAlias(m_aliases, L"VEK", kDefaultBaseFolder);
        SetPathAlias(m_aliases, L"PRJ", L"<VEK>\\Projects");
        SetPathAlias(m_aliases, L"DEFAULT", L"<PRJ>\\Default");
    }

    // A program file in the default project folder.
    void MakeProgram(const std::string& fileName, const std::string& text)
    {
        MakeFile("Program Files/VEK/Projects/Default/" + fileName, text);
    }
    void MakeSystemProgram(const std::string& text) { MakeFile("Program Files/VEK/System/system.sys", text); }

    TPathAliases m_aliases;
};

} // namespace VekTest
