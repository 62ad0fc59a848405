// The scanner's dynamic variables (5 decode beep time, 20 enabled decoders,
// 21 check-digit mask, 22 reader parameters) through the scanner library the
// process's device wrappers loaded: the simulated terminal's library and its
// scanning service behind it, or no library at all.
#include "input/CVekDeviceWrappers.h"

#include "foundation/TVekVariable.h"
#include "interpreter/TVekDynamicVariables.h"
#include "platform/TerminalRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

// A variable written (when Written is given), then read through a new
// variable object, so that the value comes from the scanner, not the object.
struct Step {
    uint32_t Number;
    std::optional<std::string> Written;
    std::string Read;
};

// Width flags, "Y" at the positions given.
std::string Flags(size_t width, std::initializer_list<size_t> on = {})
{
    std::string flags(width, 'N');
    for (const size_t position : on)
        flags[position] = 'Y';
    return flags;
}

class ScannerVariables : public testing::Test {
protected:
    void SetUp() override
    {
        m_root = std::filesystem::temp_directory_path() / ("vek-scanvars-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_root);
        Platform::SetTerminalRoot(m_root);
        ASSERT_EQ(CVekDeviceWrappers::GetForProcess(), &m_devices);
    }
    void TearDown() override
    {
        m_devices.ReleaseAll();
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }

    static void Run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            const std::string what = std::to_string(step.Number) + " <- " + step.Written.value_or("(nothing)");
            if (step.Written) {
                const auto variable = TVekDynamicVariables::Get().CreateDynamicVariable(step.Number);
                ASSERT_NE(variable, nullptr) << what;
                variable->Set(step.Written->data(), static_cast<uint32_t>(step.Written->size()));
            }
            const auto variable = TVekDynamicVariables::Get().CreateDynamicVariable(step.Number);
            ASSERT_NE(variable, nullptr) << what;
            const uint8_t* data = variable->GetData();
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), variable->GetLength()), step.Read) << what;
        }
    }

    std::filesystem::path m_root;
    CVekDeviceWrappers m_devices;
};

TEST_F(ScannerVariables, WithoutAScannerTheyReadTheirDefaultsAndWritesAreDropped)
{
    Run({
        {5, std::nullopt, "0"},
        {5, "250", "0"},
        {20, std::nullopt, Flags(44)},
        {20, "YYYY", Flags(44)},
        {21, Flags(32, {0, 1}), Flags(32)},
        {22, std::nullopt, ""},
        {22, "200;3;Y", ""},
    });
}

TEST_F(ScannerVariables, TheyReadAndWriteTheLoadedScannersSettings)
{
    ASSERT_EQ(m_devices.InitScanner(L"VekScanSBL.dll"), 1);
    Run({
        // The beep time: digits only, an empty text is 0, anything else is
        // ignored; a value too large for an int is the largest one.
        {5, "250", "250"},
        {5, "25x", "250"},
        {5, "-5", "250"},
        {5, " 7", "250"},
        {5, "0042", "42"},
        {5, "99999999999", "2147483647"},
        {5, "", "0"},
        // The library's 43 decoder flags, laid over 44: "?" keeps a decoder,
        // positions beyond the text keep theirs.
        {20, Flags(44), Flags(44)},
        {20, "Y?NY", Flags(44, {0, 3})},
        {20, "nY", Flags(44, {1, 3})},
        {20, "", Flags(44, {1, 3})},
        // Only the decoders with a check digit (UPC-A, UPC-E0, UPC-E1, I25,
        // C39, MSI) keep a "Y"; a short mask leaves the rest alone.
        {21, std::string(32, 'Y'), Flags(32, {0, 1, 2, 6, 7, 12})},
        {21, "NY", Flags(32, {1, 2, 6, 7, 12})},
        {21, Flags(32), Flags(32)},
        // Aim and focus of the reader (no focus mode on this reader); an aim
        // beyond 4 is refused.
        {22, "200;3;Y", "200;3;Y"},
        {22, "200;9;N", "200;3;N"},
        {22, "", "200;3;N"},
    });
    // Unloaded, the defaults come back.
    ASSERT_EQ(m_devices.InitScanner(L""), 1);
    Run({
        {5, std::nullopt, "0"},
        {20, std::nullopt, Flags(44)},
        {21, std::nullopt, Flags(32)},
        {22, std::nullopt, ""},
    });
}

TEST_F(ScannerVariables, ALibraryWithoutTheSettingsExportsAnswersNone)
{
    // The WLAN library is no scanner: loaded as one, it has none of them.
    const auto scanner = CVekScanner::Create(L"VekWLanSBL.dll");
    ASSERT_NE(scanner, nullptr);
    EXPECT_EQ(scanner->GetEnabledDecoders(), std::nullopt);
    EXPECT_EQ(scanner->GetCodeCheckMask(), std::nullopt);
    EXPECT_EQ(scanner->GetDecoderParam(), std::nullopt);
    EXPECT_EQ(scanner->SetEnabledDecoders("Y"), 0);
    EXPECT_EQ(scanner->SetCodeCheckMask("Y"), 0);
    EXPECT_EQ(scanner->SetDecoderParam("200;1;N"), 0);
}

} // namespace
