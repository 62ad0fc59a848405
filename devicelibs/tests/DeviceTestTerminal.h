// Test fixture: a fresh terminal root with a profile (none when it is
// empty), and device libraries
// loaded by file name from the program folder, as the runtime loads them.
#pragma once

#include "platform/TerminalRoot.h"
#include "platform/terminal/SimulatorControl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

// Each test builds one of these first: it makes a temporary root, writes the profile as
// terminal.ini, points the platform at the root, and takes the simulator control for it; the
// destructor deletes the tree and ignores errors.
class DeviceTestTerminal {
public:
    explicit DeviceTestTerminal(const std::string& profile)
    {
        // mkdtemp replaces the X's in this array in place, so it must be writable and outlive the
        // call.
        char pattern[] = "/tmp/vekdevXXXXXX";
        m_root = mkdtemp(pattern);
        if (!profile.empty())
            std::ofstream(m_root / "terminal.ini") << profile;
        Platform::SetTerminalRoot(m_root);
        auto control = Platform::SimulatorControl::ForCurrentTerminal();
        // A constructor cannot use ASSERT, so a failure is recorded and the control is left empty.
        EXPECT_TRUE(control.Ok());
        if (control.Ok())
            m_control = control.Value();
    }
    ~DeviceTestTerminal()
    {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    [[nodiscard]] const std::filesystem::path& Root() const { return m_root; }
    [[nodiscard]] Platform::SimulatorControl& Control() { return *m_control; }

    static std::filesystem::path ProgramFolder()
    {
        // The environment variable overrides the platform's program folder when set.
        const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
        return folder ? std::filesystem::path(folder) : Platform::GetProgramFolder();
    }

private:
    std::filesystem::path m_root;
    std::shared_ptr<Platform::SimulatorControl> m_control;
};

// A device library loaded for one test; unloading it ends its object.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::string& fileName)
        : m_handle(dlopen((DeviceTestTerminal::ProgramFolder() / fileName).c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(m_handle, nullptr) << dlerror();
    }
    ~LoadedLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    template <typename Function>
    Function Get(const char* name)
    {
        // A failed load gives null for every name and records one more failure, naming the symbol.
        void* symbol = m_handle ? dlsym(m_handle, name) : nullptr;
        EXPECT_NE(symbol, nullptr) << name;
        return reinterpret_cast<Function>(symbol);
    }

private:
    void* m_handle;
};

// The profile most tests share: a PocketPC on 5.1.1700 with a 20-byte unique id, an ESN with
// trailing blanks, and a WLAN and scanner section.
inline const char* kMc9090Profile = "[Identity]\nOem=Symbol MC9090-G\nPlatformType=PocketPC\nOsVersion=5.1.1700\n"
                                    "UniqueId=000102030405060708090A0B0C0D0E0F10111213\nEsn=S1234567890   \n"
                                    "[Wlan]\nMac=00-A0-F8-12-34-56\nQuality=25\nAssociated=1\n"
                                    "[Scanner]\nSupportedDecoders=0123456789:;<>?@BEHIJLVW\nEnabledDecoders=0124\n";
