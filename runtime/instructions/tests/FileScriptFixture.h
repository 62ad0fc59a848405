// Runs scripts with the file instructions end to end: system.sys in a
// temporary terminal root, run by the interpreter thread with the
// interpreter's own families and the instruction library registered. Data
// files land in the default project folder.
#pragma once

#include "interpreter/tests/InterpreterFixture.h"

#include "instructions/InstructionFamilies.h"
#include "interpreter/ScriptFamilies.h"

#include <functional>
#include <string>
#include <vector>

namespace VekTest {

class FileScriptFixture : public InterpreterFixture {
protected:
    static constexpr const char* kProject = "Program Files/VEK/Projects/Default/";

    // Runs system.sys (lines joined with CR LF) to its end.
    void RunScript(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        m_interpreter.reset();
        MakeSystemProgram(text);
        Platform::Message stale; // the quit of a previous run
        while (Platform::PeekMessage(stale, Platform::PeekMode::Remove)) {
        }
        m_interpreter = std::make_unique<TVekInterpreter>(m_shell);
        RegisterScriptFamilies(*m_interpreter);
        RegisterInstructionFamilies(*m_interpreter);
        if (m_beforeStart)
            m_beforeStart(*m_interpreter);
        m_interpreter->Start();
        ASSERT_TRUE(m_shell.RunUntilQuit());
    }

    // Called on each interpreter of RunScript before it starts (a test family).
    std::function<void(TVekInterpreter&)> m_beforeStart;

    // A file of the default project folder.
    std::string ProjectFile(const std::string& name) const { return ReadHost(kProject + name); }
    void MakeProjectFile(const std::string& name, const std::string& content) { MakeFile(kProject + name, content); }

    // The first lines of the script errors reported, in order.
    std::vector<std::wstring> Errors()
    {
        std::vector<std::wstring> texts;
        for (const RecordedBox& box : m_shell.Boxes())
            texts.push_back(box.Text.substr(0, box.Text.find(L'\r')));
        return texts;
    }
};

} // namespace VekTest
