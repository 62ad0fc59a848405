// Plug-in loading against the test plug-in libraries: the scan of a folder,
// the order of the host plug-ins, the class names, and release exactly once.
#include "core/PluginLoading.h"
#include "core/PluginExports.h"

#include "platform/Library.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace VekAgent;

namespace {

// Finds the built test plug-ins in the "testplugins" subfolder of VEK_TEST_PROGRAM_DIR when that
// variable is set, and of the current working directory otherwise.
std::filesystem::path TestPluginFolder()
{
    const char* folder = std::getenv("VEK_TEST_PROGRAM_DIR");
    return (folder ? std::filesystem::path(folder) : std::filesystem::current_path()) / "testplugins";
}

// Tells whether a library is mapped into this process by searching each line of /proc/self/maps
// for the path as a substring, so it works only where /proc exists.
bool IsMapped(const std::string& fileName)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(fileName) != std::string::npos)
            return true;
    return false;
}

using LiveObjectsFunction = int (*)();

// Each test works in a fresh temporary folder of its own and keeps the host and device plug-in
// lists that LoadPlugins fills.
class PluginFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string folder = (std::filesystem::temp_directory_path() / "vek-plugins-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the string's own buffer, so folder holds the
        // created name afterwards.
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        m_folder = folder;
    }
    void TearDown() override
    {
        // The lists are cleared before the folder is removed, so the plug-ins and the libraries
        // loaded from it are released first.
        m_hosts.Clear();
        m_devices.Clear();
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    // Copies a built test plug-in into the folder under a name of the test's.
    std::filesystem::path Add(const std::string& built, const std::string& as)
    {
        const auto target = m_folder / as;
        std::filesystem::copy_file(TestPluginFolder() / (built + ".so"), target);
        return target;
    }

    // Collects the sort keys in list order, so a test can compare the whole ordering at once.
    std::vector<intptr_t> HostKeys()
    {
        std::vector<intptr_t> keys;
        for (auto* node = m_hosts.GetHead(); node; node = node->GetNext())
            keys.push_back(node->GetItem()->GetSortKey());
        return keys;
    }

    std::filesystem::path m_folder;
    THostPlugins m_hosts;
    TDevicePlugins m_devices;
};

TEST_F(PluginFolder, AnEmptyOrMissingFolderGivesNoPlugins)
{
    LoadPlugins(m_folder, m_hosts, m_devices);
    LoadPlugins(m_folder / "missing", m_hosts, m_devices);
    EXPECT_EQ(m_hosts.GetCount(), 0);
    EXPECT_EQ(m_devices.GetCount(), 0);
}

TEST_F(PluginFolder, HostPluginsAreKeptInSortKeyOrderWhateverTheListingOrder)
{
    // The key-1 plug-in sorts first by name, the key-0 one last.
    Add("VekTestPlugin", "aaa.so");
    Add("VekTestPluginFirst", "zzz.so");
    Add("VekTestNoClass", "mmm.so");
    // broken.so has the library suffix but no library inside, and readme.txt lacks the suffix;
    // neither adds a plug-in, as the count of two keys shows.
    std::ofstream(m_folder / "broken.so") << "not a library";
    std::ofstream(m_folder / "readme.txt") << "not a library either";
    LoadPlugins(m_folder, m_hosts, m_devices);
    // zzz.so (key 0) comes before aaa.so (key 1), so the order follows the key and not the file
    // name.
    EXPECT_EQ(HostKeys(), (std::vector<intptr_t> { 0, 1 }));
    EXPECT_EQ(m_devices.GetCount(), 0);
    // The library that made no plug-in was unloaded again.
    EXPECT_FALSE(IsMapped((m_folder / "mmm.so").string()));
    EXPECT_TRUE(IsMapped((m_folder / "aaa.so").string()));

    // Clearing the list releases each plug-in and unloads its library, which the two map checks
    // after it confirm.
    m_hosts.Clear();
    EXPECT_FALSE(IsMapped((m_folder / "aaa.so").string()));
    EXPECT_FALSE(IsMapped((m_folder / "zzz.so").string()));
}

TEST_F(PluginFolder, EqualKeysKeepLoadOrderAndCompareNotLessBothWays)
{
    // The same built library copied under two names gives two plug-ins with the same sort key.
    const auto first = Add("VekTestPlugin", "one.so");
    const auto second = Add("VekTestPlugin", "two.so");
    void* a = InstantiatePlugin(first, L"THostPlugin");
    void* b = InstantiatePlugin(second, L"THostPlugin");
    ASSERT_TRUE(a && b);
    THostPlugin* pa = THostPlugin::FromHandle(a);
    THostPlugin* pb = THostPlugin::FromHandle(b);
    // Compare is a strict less-than: with equal keys neither is less, so the list keeps the order
    // of adding, as the head checks show.
    EXPECT_FALSE(pa->Compare(pb));
    EXPECT_FALSE(pb->Compare(pa));
    m_hosts.Add(pa, false);
    m_hosts.Add(pb, false);
    EXPECT_EQ(m_hosts.GetHead()->GetItem(), pa);
    EXPECT_EQ(m_hosts.GetHead()->GetNext()->GetItem(), pb);
}

TEST_F(PluginFolder, ClassNamesCompareWithoutCaseAndAHostLibraryMakesNoDevicePlugin)
{
    const auto file = Add("VekTestPlugin", "p.so");
    struct Case {
        const wchar_t* Name;
        bool Made;
    };
    // A name matches without regard to case, but an extra suffix, an empty name or the device
    // class makes nothing from this host library.
    for (const Case& c : { Case { L"THostPlugin", true }, Case { L"thostplugin", true },
             Case { L"TDevicePlugin", false }, Case { L"THostPluginX", false }, Case { L"", false } }) {
        void* handle = InstantiatePlugin(file, c.Name);
        EXPECT_EQ(handle != nullptr, c.Made) << Platform::WideToUtf8(c.Name);
        // Also called with the null handle of a refused case, which does nothing.
        UnloadPlugin(handle);
    }
}

TEST_F(PluginFolder, ReleaseDestroysTheObjectOnceAndTheHandleIsTheModuleWord)
{
    const auto file = Add("VekTestPlugin", "p.so");
    // A reference of the test's own keeps the library and its counter.
    auto library = Platform::Library::Load(Platform::Utf8ToWide(file.string()));
    ASSERT_TRUE(library);
    auto live = library->GetFunction("VekTestPluginLiveObjects");
    ASSERT_TRUE(live);
    const auto liveObjects = reinterpret_cast<LiveObjectsFunction>(*live);

    void* handle = InstantiatePlugin(file, L"THostPlugin");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(liveObjects(), 1);
    // The agent stored its library reference in the third word of the head.
    THostPlugin* plugin = THostPlugin::FromHandle(handle);
    // The handle points two pointer-sized words into the plug-in object, at the stored library
    // reference, which must not be null.
    EXPECT_EQ(static_cast<void*>(reinterpret_cast<void**>(plugin) + 2), handle);
    EXPECT_NE(*static_cast<void**>(handle), nullptr);
    EXPECT_EQ(plugin->GetSortKey(), 1);

    // Unloading releases the object once: the live count falls from 1 to 0.
    UnloadPlugin(handle);
    EXPECT_EQ(liveObjects(), 0);
    UnloadPlugin(nullptr); // nothing to do

    // Release of a null handle through the library itself does nothing.
    auto release = library->GetFunction("Release");
    ASSERT_TRUE(release);
    // Calls the library's exported Release directly with null; the live count stays at 0.
    reinterpret_cast<ReleaseFunction> (*release)(nullptr);
    EXPECT_EQ(liveObjects(), 0);
}

} // namespace
