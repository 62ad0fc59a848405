// The small process-wide operations through which instructions, dynamic
// variables and the shell reach the terminal: power and battery, free
// space, the platform's name, the clock, reboot, the audio volume, the
// Bluetooth scan service, pairing state and local address, processes and
// network adapters. Registry values are in shell/RegistryValues.h, the
// desktop link in shell/DesktopSync.h, the wake-up notification in
// shell/CWakeUpNotification.h.
//
// The terminal here is the simulated one: power from its core library's
// power status, the clock as the terminal's offset from the host clock
// (the host clock is never set), adapters from the IP stack
// (Platform::NetStack). Reboot never touches the host: it hands the
// request to the handler the runtime program installs, which ends the
// runtime.
//
// Failures are results (0, -1, "?", empty); nothing throws. Any thread; the
// optional libraries are bound once and kept until ReleasePlatformBindings.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class CVekTime;

// 0 battery high, 1 low, 2 critical, 3 any other state (charging among
// them); 0 when the terminal cannot tell.
[[nodiscard]] int GetBatteryLevelCode();
// True on external power, and when the terminal cannot tell.
[[nodiscard]] bool IsOnAcPower();

// Bytes free to the caller on the volume of a terminal path; -1 when the
// path or the volume cannot be read.
[[nodiscard]] int64_t GetDiskFreeBytes(std::wstring_view terminalPath);

// HKEY_LOCAL_MACHINE "Platform" "Name"; else the hardware abstraction
// library's platform name; else the terminal's OEM text; else empty.
[[nodiscard]] std::wstring GetPlatformName();
// The terminal's operating system is at least version 3 and calls its
// platform type "PocketPC".
[[nodiscard]] bool IsPocketPcPlatform();

// Sets the terminal's clock (the host clock stays as it is) and repaints
// the status bar. False for a time that does not exist.
bool SetLocalClock(const CVekTime& time);

// What repaints the status bar in this process (the main window installs
// it; none: nothing). RepaintStatusBar may be called from any thread.
void SetStatusBarRepaintHandler(std::function<void()> handler);
void RepaintStatusBar();

// What a reboot request does in this process: the runtime program ends
// itself. clean: the terminal was asked to clear its memory as it restarts.
using RebootHandler = std::function<void(bool clean)>;
void SetRebootHandler(RebootHandler handler);
// Asks for a reboot; false when nothing in this process takes it.
bool RebootTerminal(bool clean);

// VEKHAL_SetAudioVolume (0 when unbound) and VEKHAL_GetAudioVolume (-1).
int HalSetAudioVolume(int volume, int kind);
[[nodiscard]] int HalGetAudioVolume(int kind);

// Sets the Bluetooth scan service to wantedState through the hardware
// abstraction library: 1 when it already is; else the library's answer (0
// when it lacks the exports), and a changed service is given 10 s (on the
// one clock) to settle before this returns.
int SetBluetoothScanService(int wantedState);
// "XX:XX:XX:XX:XX:XX" of the terminal's Bluetooth radio through the
// Bluetooth stack's customer library ("CustomerDLL.dll"); "?" when the scan
// service is off or the library cannot tell.
[[nodiscard]] std::string GetLocalBluetoothAddress();
// "1" while the manual-reset named event "VekBTExpPair" is set (another
// program paired a device), else "0". The event is made on the first call.
[[nodiscard]] std::string WaitBtExpPairing();

// Starts a program (Platform::StartProcess): 1 started (with wait: and
// ended), 0 not.
int RunProcess(std::wstring_view program, std::wstring_view commandLine, bool wait);

// The first adapter whose name holds text decides: true when one of its
// addresses is a non-zero IPv4 address.
[[nodiscard]] bool FindAdapterIpAddress(std::string_view text);

// Binds the terminal's core library ("coredll.dll") into the cache the
// operations here share, where it stays until ReleasePlatformBindings; false
// when it is missing. The main window binds it as it is made, so that the
// device libraries' many short uses of it find it loaded rather than load and
// unload it each time.
bool BindCoreLibrary();

// The soft input panel's state as SipGetInfo of the core library reports it
// into info (a record of info's own size in its first word): its answer, or 0
// when the library lacks the function (terminals without a soft keyboard).
[[nodiscard]] int SipGetInfoBound(void* info);
// SipShowIM of the core library (1 show, 0 hide): its answer, or 0 when the
// library lacks the function.
int SipShowImBound(uint32_t flags);

// Frees what the operations above bound (libraries, the pairing event).
void ReleasePlatformBindings();
