// libFuzzer target: untrusted bytes as the terminal profile "terminal.ini".
// The profile is loaded as the simulator loads it and seeds the simulator's
// shared state; every value must come out within the bounds that the
// stand-in libraries copy into fixed buffers and the ranges the simulator
// shows.
#include "platform/fuzz/FuzzRoot.h"
#include "platform/terminal/SimulatorControl.h"
#include "platform/terminal/TerminalProfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Platform::TerminalProfile;

// Printing the reason and then aborting makes libFuzzer record the current input as a crash, so
// each violated bound shows up as a finding together with its message.
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "terminal profile: %s\n", what);
    std::abort();
}

void Check(bool holds, const char* what)
{
    if (!holds)
        Fail(what);
}

void CheckBounds(const TerminalProfile& profile)
{
    Check(profile.OemText.size() <= 126 && profile.PlatformType.size() <= 126, "identity text too long");
    Check(profile.Esn.size() <= 40 && profile.MakerSerial.size() <= 100 && profile.PhoneSerial.size() <= 40,
        "serial text too long");
    Check(profile.PresetId.size() <= 64 && profile.PlatformId.size() <= 64, "device identifier too long");
    Check(profile.UniqueId.size() <= 20 && profile.UnitId.size() <= 24, "unique or unit id too long");
    Check(profile.BatteryPercent >= 0 && profile.BatteryPercent <= 100, "battery out of range");
    Check(profile.ScreenWidth >= 1 && profile.ScreenWidth <= 4096 && profile.ScreenHeight >= 1
            && profile.ScreenHeight <= 4096,
        "screen size out of range");
    Check(profile.BacklightLevels >= 0 && profile.BacklightLevels <= 100 && profile.BacklightIntensity >= 0,
        "backlight out of range");
    // MUDLL passes the quality to callers as a 16-bit word, so anything above 0xFFFF would be cut
    // off there.
    Check(profile.WlanQuality >= 0 && profile.WlanQuality <= 0xFFFF, "radio quality out of range");
    Check(profile.WlanMac.size() == 6, "radio address not 6 bytes");
    Check(profile.NetworkAdapters.size() <= TerminalProfile::kMaxNetworkAdapters, "too many adapters");
    for (const auto& [name, description] : profile.NetworkAdapters)
        Check(name.size() <= 255 && description.size() <= 127, "adapter text too long");
    Check(profile.SupportedDecoders.size() <= 120 && profile.EnabledDecoders.size() <= 120,
        "decoder list too long");
    Check(profile.HostRs232.size() <= 8 && profile.HostUsb.size() <= 8 && profile.HostRaw.size() <= 8,
        "scanner host attributes too long");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is written as "terminal.ini" and read back through GetPath. The load therefore
    // takes the same file path as a real run, not a parser fed from memory.
    VekFuzz::WriteInput("terminal.ini", data, size);
    auto loaded = TerminalProfile::LoadFrom(TerminalProfile::GetPath());
    if (!loaded) {
        // A profile that does not parse may only fail with InvalidData. Any other error means the
        // file that was just written was not found.
        Check(loaded.GetError() == Platform::Error::InvalidData, "a present profile was not found");
        return 0;
    }
    CheckBounds(loaded.Value());

    // The simulator seeds its shared state from the same file.
    static const std::shared_ptr<Platform::SimulatorControl> simulator = [] {
        auto opened = Platform::SimulatorControl::ForCurrentTerminal();
        if (!opened)
            Fail("the simulator state did not open");
        return opened.Value();
    }();
    // Reset reseeds the shared state from this input's file. Without it, the comparisons would see
    // the values from the previous input.
    simulator->Reset();
    Check(
        simulator->GetBatteryPercent() == loaded->BatteryPercent, "the simulator took another battery level");
    Check(simulator->GetBacklightIntensity() == loaded->BacklightIntensity,
        "the simulator took another backlight intensity");
    return 0;
}
