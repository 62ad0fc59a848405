// What the benchmarks that run scripts share: a temporary folder for a
// terminal root or a peer's files, and the application shell as far as a
// script needs it (a main window on the bench thread that receives the quit
// message, an expression parser, recorded message boxes).
#pragma once

#include "interpreter/CExpressionParser.h"
#include "interpreter/IVekInterpreterHost.h"

#include "foundation/MainWindow.h"
#include "foundation/RuntimeFolders.h"
#include "platform/MessageQueue.h"
#include "platform/TerminalRoot.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace VekBench {

// A temporary folder removed at the end of its scope.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = folder;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    void Write(const std::string& relative, const std::string& content) const
    {
        const std::filesystem::path path = m_path / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    std::string Read(const std::string& relative) const
    {
        std::ifstream in(m_path / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_path;
};

// A folder made the terminal root for a script run, with the runtime's
// folders and the script as system.sys; the previous root comes back at the
// end of the scope.
class ScriptRoot {
public:
    ScriptRoot(const TemporaryFolder& folder, const std::string& script)
        : m_previous(Platform::GetTerminalRoot())
    {
        folder.Write("Program Files/VEK/System/system.sys", script);
        std::filesystem::create_directories(folder.Path() / "Program Files/VEK/Runtime");
        std::filesystem::create_directories(folder.Path() / "Program Files/VEK/Projects/Default");
        Platform::SetTerminalRoot(folder.Path());
        SetBaseFolder(kDefaultBaseFolder);
    }
    ~ScriptRoot() { Platform::SetTerminalRoot(m_previous); }
    ScriptRoot(const ScriptRoot&) = delete;
    ScriptRoot& operator=(const ScriptRoot&) = delete;

private:
    std::filesystem::path m_previous;
};

// The shell of a benchmark's interpreter; a message box means the script
// reported an error.
class BenchShell : public IVekInterpreterHost, public Platform::MessageHandler {
public:
    BenchShell() : m_parser(nullptr)
    {
        m_parser.BuildFunctionTable();
        m_window = Platform::RegisterWindow(*this);
        SetMainWindowHandle(m_window);
    }
    ~BenchShell() override
    {
        SetMainWindowHandle(Platform::WindowHandle::None);
        Platform::UnregisterWindow(m_window);
    }
    BenchShell(const BenchShell&) = delete;
    BenchShell& operator=(const BenchShell&) = delete;

    void ShowMessageBox(uint32_t, std::wstring_view, std::wstring_view text, uint32_t, bool,
        std::span<Platform::Event* const>) override
    {
        std::lock_guard lock(m_lock);
        ++m_boxes;
        for (const wchar_t c : text)
            m_boxTexts += static_cast<char>(c < 0x80 ? c : '?');
        m_boxTexts += '\n';
    }
    CExpressionParser* GetExpressionParser() override { return &m_parser; }
    intptr_t HandleMessage(const Platform::Message&) override { return 0; }

    // Serves the main window until the quit message: false when nothing came
    // for ten minutes (a hung script).
    bool RunUntilQuit()
    {
        for (;;) {
            Platform::Message message;
            while (Platform::PeekMessage(message, Platform::PeekMode::Remove)) {
                if (message.Number == Platform::kQuitMessage && message.Target == m_window)
                    return true;
                Platform::DispatchMessage(message);
            }
            if (Platform::WaitMessage(600000) != Platform::WaitResult::Signaled)
                return false;
        }
    }
    int Boxes()
    {
        std::lock_guard lock(m_lock);
        return m_boxes;
    }
    std::string BoxTexts()
    {
        std::lock_guard lock(m_lock);
        return m_boxTexts;
    }

private:
    std::mutex m_lock;
    int m_boxes = 0;
    std::string m_boxTexts;
    CExpressionParser m_parser;
    Platform::WindowHandle m_window;
};

} // namespace VekBench
