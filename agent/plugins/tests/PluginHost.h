// The host plug-ins end to end: a private vekagent (agent/tests/AgentProcess.h)
// with the real plug-in libraries of the build in its plug-in folder, an
// application whose address the host reaches over UDP on loopback, and
// vekhost (tools/vekhost) as the host, running a script of requests, pushes
// and pulls and telling what came back.
#pragma once

#include "agent/tests/AgentProcess.h"
#include "agent/tests/FreePorts.h"
#include "rpc/TVekAgentClient.h"
#include "tools/vekhost/HostProgram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace VekTest {

class PluginHost : public AgentProcess {
protected:
    // The office host is (1, 2), the scanner application (3, 4).
    static constexpr int kHostGroup = 2;
    static constexpr int kAppGroup = 4;

    PluginHost()
        : AgentProcess("vekagent-plugins-")
    {
    }

    void SetUp() override
    {
        AgentProcess::SetUp();
        m_base = FreeUdpPortBase(8);
        m_default = m_root / "Program Files" / "VEK" / "Projects" / "Default";
        std::filesystem::create_directories(m_default);
        WriteAgentIni("");
    }

    // "agent.ini" with the office host and the scanner application, and
    // further lines (a protocol's block size, aliases).
    void WriteAgentIni(const std::string& more, const std::string& protocol = "Default")
    {
        const auto folder = m_root / "Program Files" / "VEK" / "Agent";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "agent.ini")
            << "[Settings]\nBasePort=" << m_base
            << "\n[Host.Office]\nDeviceID=1\nGroupID=2\nProtocol=" << protocol
            << "\nAddress=127.0.0.1\n[Application]\nA=Scanner\n[Application.Scanner]\nDeviceID=3\nGroupID=4\n"
               "Host=Office\n"
            << more;
    }

    // The agent with the named plug-in libraries of the program folder, and
    // the scanner application connected to it (so the agent listens for it).
    void Start(const std::vector<std::string>& plugins = { "Quarlin", "VekPlugin" })
    {
        for (const std::string& name : plugins)
            std::filesystem::copy_file(ProgramFolder() / (name + ".so"), m_plugins / (name + ".so"),
                std::filesystem::copy_options::overwrite_existing);
        StartAgent();
        m_client = std::make_unique<VekAgent::TVekAgentClient>(L"Scanner");
        ConnectWhenReady(*m_client);
    }

    static std::filesystem::path ProgramFolder()
    {
        return std::filesystem::path(AgentProgram()).parent_path();
    }

    // vekhost started on a script against the agent (it ends by itself).
    std::unique_ptr<VekHost::HostProgram> StartHost(const std::string& script)
    {
        const auto file = m_root.parent_path() / (m_root.filename().string() + ".script");
        std::ofstream(file) << script;
        m_hostFiles.push_back(file);
        const std::string link = "udp:" + std::to_string(m_base + kHostGroup)
            + ":127.0.0.1:" + std::to_string(m_base + kAppGroup);
        auto host = std::make_unique<VekHost::HostProgram>((ProgramFolder() / "vekhost").string(),
            "--link " + link + " --ids 1,2,3,4 --script " + file.string());
        EXPECT_FALSE(host->Ready().empty()) << "vekhost did not start";
        return host;
    }
    // Runs a vekhost script against the agent: every line it printed after
    // "ready".
    std::vector<std::string> Run(const std::string& script)
    {
        auto host = StartHost(script);
        std::vector<std::string> lines = host->Rest();
        EXPECT_EQ(host->Close(), 0);
        return lines;
    }
    // The one line a one-line script printed.
    std::string RunOne(const std::string& line)
    {
        const std::vector<std::string> lines = Run(line + "\n");
        return lines.empty() ? std::string("(nothing)") : lines.front();
    }

    // Files of the test's own, beside the terminal root.
    std::filesystem::path HostFile(const std::string& name, const std::string& content)
    {
        const auto path = m_root.parent_path() / (m_root.filename().string() + "-" + name);
        std::ofstream(path, std::ios::binary) << content;
        m_hostFiles.push_back(path);
        return path;
    }
    static void Write(const std::filesystem::path& path, const std::string& content)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    static std::string Read(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The names in a host folder.
    static std::vector<std::string> Names(const std::filesystem::path& folder)
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Waits, bounded, for what a program does after its last answer.
    template <typename Condition> static bool WaitUntil(Condition condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    static std::string Pattern(size_t size, unsigned seed)
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF); // every byte value
        return bytes;
    }

    void TearDown() override
    {
        m_client.reset();
        for (const auto& path : m_hostFiles) {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
        AgentProcess::TearDown();
    }

    uint16_t m_base = 0;
    std::filesystem::path m_default; // the "DEFAULT" folder on the host
    std::unique_ptr<VekAgent::TVekAgentClient> m_client;
    std::vector<std::filesystem::path> m_hostFiles;
};

} // namespace VekTest
