// The runtime's one communication worker of the classic road: a thread with
// a message queue that owns the current link (a link device, an optional
// dial-up connection and a framing protocol), runs one host command at a
// time for the communication instructions, hands every frame the host sends
// to the host command dispatcher, and then wakes the interpreter with reason
// "exchange done".
//
// Divisions of the implementation:
//   TCommThread.cpp              construction, the command loop, opening and
//                                closing links, the device factories
//   TCommThreadExchange.cpp      frame exchanges: send and wait for the
//                                answer, receive and acknowledge errors
//   TCommThreadHostCommands.cpp  the host command dispatcher, the send
//                                router, status answers, the clock, the link
//                                status record
//   TCommThreadDirect.cpp        the link without host framing: direct
//                                output and input, printing a file, dialling
//                                a modem
//
// Commands (code, reply record): 1 ends the loop; 2 and unknown codes do
// nothing and give no reply; 3 send, 4 receive, 5 check, 6 server mode, 7
// direct output, 8 direct input, 10 modem dial, 11 file print each write
// their result (a TFrameOutcome) into the reply record, set its event and
// wake the interpreter, whatever fails on the way. The most recently posted
// command is taken first.
//
// Threads: built and destroyed by the interpreter (user-interface thread);
// the loop runs on its own thread. The interpreter thread opens and closes
// links and fills the frame record only while no command runs, then posts
// one; it reads the record and the results after the command's event. The
// user-interface thread counts abort requests (RequestAbort) and reads the
// link status record (GetLinkStatus, under its lock).
//
// Stopping: PostQuit (any thread) ends the command under way as an abort
// and wakes whatever it waits for, down to a call blocked in the link device
// (the device is interrupted); then the loop ends. The destructor does the
// same and joins the thread before the link goes. A link closed while a
// command still runs on it (the script restarted under it) is taken from
// the command the same way first.
//
// Waits: every wait of a command ends on an abort or a stop. Waiting for the
// host to begin an exchange (the receive, check and server-mode commands,
// the radio host's clock) has no other limit; every frame awaited within an
// exchange (an answer, the next packet of a file) comes within the
// protocol's time-out or the exchange ends with "no answer".
#pragma once

#include "comms/IVekAuxDeviceList.h"
#include "comms/IVekCommThread.h"
#include "comms/PrintConversion.h"
#include "comms/TCommFrame.h"
#include "comms/TCommLists.h"
#include "comms/TConnection.h"
#include "comms/TConnectionRas.h"
#include "comms/TDevice.h"
#include "comms/TProtocol.h"
#include "foundation/TThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CVekBaseBluetooth;

class TLogicalFiles;

// What the worker asks of the application shell; every hook may be empty.
struct TCommHooks {
    // Brackets a transfer: on with the hot-key time-out value, off.
    std::function<void(bool on, uint32_t value)> CommsActivity;
    // The communication indicator's text; empty hides it.
    std::function<void(std::wstring_view text)> ShowIndicator;
    // The link status or the terminal identifier changed.
    std::function<void()> RepaintStatusBar;
    // A message box that closes itself (title, text).
    std::function<void(std::wstring_view title, std::wstring_view text)> ShowMessage;
    std::function<void(std::string_view line)> Log;
    // A received file replaced the program of that path (drop it from the
    // program cache); the programs were erased (drop them all). Run while
    // the script waits for the command.
    std::function<void(std::wstring_view path)> UnloadProgram;
    std::function<void()> ClearPrograms;
    // The terminal's platform text and the application's version text, for
    // the status answer.
    std::function<std::string()> GetPlatformText;
    std::function<std::string()> GetVersionText;
    // The terminal's own link header (the hardware library's 4 bytes; empty:
    // none), put before the frames of a protocol that has none of its own.
    std::function<std::string()> GetLinkHeader;
    // Whether the terminal has a cellular line and a network adapter for it;
    // whether the WLAN library is loaded and associated. Empty: no.
    std::function<bool()> CellularLineUp;
    std::function<bool()> WLanAssociated;
    // The value of a script variable, for the "&" references of a printed
    // file.
    VariableLookup GetVariable;
    // The Bluetooth library the script loaded (null: none).
    std::function<std::shared_ptr<CVekBaseBluetooth>()> GetBluetooth;
    // The registry's platform name of the terminal.
    std::function<std::wstring()> GetPlatformName;
    // The port of the terminal's internal modem (the hardware library's
    // answer; empty when the library or its export is missing).
    std::function<std::wstring()> GetInternalModem;
    // Disables the scanner through the scanner library, when one is loaded.
    std::function<void()> DisableScanner;
    // The interpreter's agent link (made on first use while the agent flag
    // is set; null otherwise): the scan service's link devices ask the agent
    // to give the service up before they open it.
    AgentCtrlAccessor GetAgentCtrl;
    // Dial-up connections: the trace of every telephony and dial-up call
    // (the log at level 254, tag "API") and the GPRS library a script loaded
    // (none: GPRS goes over the modem).
    std::function<void(std::string_view line)> TraceApi;
    std::function<std::shared_ptr<IGprsDialer>()> GetGprs;
};

// How direct input finds a message in what the link delivers: after the
// start marker (none: from the first byte), up to the end marker or the
// fixed length, whichever comes first, once the trailing count of bytes
// stands from the message's end on (the end marker's own bytes count).
struct TDirectInputSettings {
    std::string StartMarker; // up to 64 bytes
    std::string EndMarker; // up to 64 bytes
    uint32_t FixedLength = 0;
    uint32_t Trailing = 0;
};

// What the status bar shows of the link.
struct TLinkStatus {
    // 0 idle, 1 sending a frame, 2 unknown command received, 3 sending a
    // file, 4 receiving a file, 5 dialling up (Text the step, Count the
    // percentage of Total 100), 6 direct output, 7 direct input, 8 printing.
    int32_t State = 0;
    std::wstring Text; // a file name or empty
    uint32_t Total = 0; // bytes of the file in transfer
    uint32_t Count = 0; // bytes moved so far
};

class TCommThread : public TThread, public IVekCommThread {
public:
    enum Command : uint32_t {
        kCmdQuit = 1,
        kCmdConnect = 2,
        kCmdSend = 3,
        kCmdReceive = 4,
        kCmdCheck = 5,
        kCmdServerMode = 6,
        kCmdDirectOut = 7,
        kCmdDirectIn = 8,
        kCmdModemDial = 10,
        kCmdFilePrint = 11,
    };
    // Frame outcomes (results in reply records).
    static constexpr int32_t kResultDone = kFrameGood;
    static constexpr int32_t kResultRejected = kFrameRejected;
    static constexpr int32_t kResultAborted = kFrameAborted;
    // Indicator modes.
    static constexpr uint32_t kIndicatorTexts = 0;
    static constexpr uint32_t kIndicatorArrows = 1;
    static constexpr uint32_t kIndicatorNone = 2;
    // The wait between resends after a "BS" answer.
    static constexpr uint32_t kBusyWaitMs = 1000;
    // The longest single wait for input; abort requests are looked at
    // between two.
    static constexpr uint32_t kInputSliceMs = 50;
    // ReceiveFrame's time-out for a receive without one.
    static constexpr uint32_t kNoTimeLimit = 0xFFFFFFFF;

    // Suspended, with the configured lists' defaults, no link.
    TCommThread(TLogicalFiles& files, TCommCompletion& completion, std::function<void()> wakeInterpreter);
    ~TCommThread() override;

    // The maker the application object hands the interpreter.
    [[nodiscard]] static std::unique_ptr<IVekCommThread> Make(
        TLogicalFiles& files, TCommCompletion& completion, std::function<void()> wakeInterpreter);

    // Set before Start.
    // Also routes the dial-up services' trace and progress to this thread.
    void SetHooks(TCommHooks hooks);

    // Queues a command; reply receives its result (none: the interpreter's
    // completion record).
    void PostCommand(uint32_t code, TCommCompletion* reply = nullptr);
    // Counts an abort request (a hot key during a transfer) and wakes the
    // command's pauses. Any thread.
    void RequestAbort() override;
    [[nodiscard]] bool IsBusy() const override { return m_busy.load(); }
    // The stage the thread is in (a literal; for fault reports). Any thread.
    [[nodiscard]] const char* GetStageLabel() const { return m_stageLabel.load(std::memory_order_relaxed); }

    // --- Links (interpreter thread, while no command runs) --------------------
    // Opens the link of a link entry: 0, or -1 when the name is unknown or
    // the link cannot be opened. linkHeader: up to 4 characters for the
    // protocol's link header, empty for none.
    int32_t Connect(std::wstring_view linkName, std::wstring_view linkHeader);
    // Opens a device entry as the link device (no protocol): 0 or -1.
    int32_t OpenAuxLinkDevice(std::wstring_view deviceName);
    [[nodiscard]] TCommLists& GetLists() { return m_lists; }
    [[nodiscard]] TCommFrame& GetFrame() { return m_frame; }
    [[nodiscard]] TProtocol* GetProtocol() { return m_protocol.get(); }
    [[nodiscard]] TDevice* GetLinkDevice() { return m_linkDevice.get(); }
    [[nodiscard]] const std::wstring& GetLinkEntryName() const { return m_linkEntryName; }
    [[nodiscard]] const std::wstring& GetLinkDeviceName() const { return m_linkDeviceName; }
    [[nodiscard]] const TProtocolEntry* GetProtocolEntry() const { return m_protocolEntry; }
    [[nodiscard]] TConnectionEntry* GetConnectionEntry(std::wstring_view name)
    {
        return m_lists.Connections.Find(name);
    }
    // Add-or-update of a device entry.
    TDeviceEntry& AddDevice(
        std::wstring_view name, uint32_t type, std::wstring_view port, std::wstring_view parameters);
    // Brings up a connection entry: a direct one opens its device as the link
    // device, any other (or an unknown name) selects and connects its dial-up
    // connection. 0 or -1.
    int32_t OpenLinkByConnection(std::wstring_view connectionName);
    // Deletes the dial-up connection, which disconnects it.
    void DropConnection() { m_connection.reset(); }
    // True when the named device is the link device and it is active and open.
    [[nodiscard]] bool IsLinkUp(std::wstring_view deviceName);
    // Whether the connection entry of that name could carry a link now: a
    // PPP entry always; a GPRS entry while the terminal has a cellular line
    // with a network adapter (hook CellularLineUp); a WLAN entry while the
    // WLAN library is loaded and associated (hook WLanAssociated); an
    // unknown name or any other kind never.
    [[nodiscard]] bool IsConnectionAvailable(std::wstring_view connectionName);

    // --- The terminal's infrared and Bluetooth hardware (TCommThreadLinks.cpp)
    // Closes and deactivates a Bluetooth link device (the main window, on
    // the user-interface thread, while no command runs on it).
    void CloseBluetoothLink() override;
    // The internal modem's port; empty without one.
    [[nodiscard]] std::wstring GetInternalModemName() const;
    // The two terminals whose scanner shares the infrared port: the scanner
    // is disabled before an infrared link device is made...
    void DisableScannerOnSymbolIr() const;
    // ... and an infrared link is given up (3000 ms) when a field that takes
    // scans is built.
    void ReleaseIrDALink() override;
    // An IrCOMM link is made again (on external power): deactivated and,
    // 250 ms later, activated under the device's lock.
    void ReopenIrCOMMLink() override;
    // The mode of the next server-mode command's indicator.
    void SetIndicatorMode(uint32_t mode) { m_indicatorMode = mode; }
    [[nodiscard]] uint32_t GetIndicatorMode() const { return m_indicatorMode; }
    // The address a link entry without one opens on.
    void SetDefaultAddress(std::wstring_view address)
    {
        m_defaultAddress = std::wstring(address.substr(0, 63));
    }
    [[nodiscard]] const std::wstring& GetDefaultAddress() const { return m_defaultAddress; }

    // --- Link status (communication thread writes; any thread reads) ----------
    // A count or total of 0 leaves the stored one. The status bar is
    // repainted when the state goes from 0 to another or back.
    void SetLinkStatus(int32_t state, std::wstring_view text, uint32_t count = 0, uint32_t total = 0);
    [[nodiscard]] TLinkStatus GetLinkStatus() const;
    // Asks the shell to repaint the status bar (the agent's link state
    // changed). Any thread.
    void RepaintStatusBar() const;
    // Brackets an exchange that does not run on this thread (the agent's):
    // on with the hot-key time-out value, off. Any thread.
    void SetCommsActivity(bool on, uint32_t value) { CommsActivity(on, value); }

    // --- The link without host framing ------------------------------------------
    // Set by the interpreter thread while no command runs.
    void SetDirectInputSettings(const TDirectInputSettings& settings);
    void SetPrintSettings(std::wstring_view fileName, const PrintSwitches& switches);
    // Communication thread: 5 done, 3 failed, 10 aborted.
    // Writes the frame record's data to the link device as it is.
    int32_t DirectOut();
    // Reads the link until a message is complete; the message becomes the
    // frame record's data.
    int32_t DirectIn();
    // Takes count more bytes of the record's data into the search; true once
    // the message is complete (and moved to the data's front).
    bool MatchDirectInput(uint32_t count);
    // Sends the print file through the print conversion.
    int32_t PrintFile();
    // Writes the record's data as modem commands and reads the modem's answer
    // up to a known result: the answer from the result on becomes the data,
    // the first byte of the command 1 for a failure, 0 otherwise.
    int32_t DialModem();

    // --- Frame exchanges (communication thread) -------------------------------
    // Sends the frame the protocol has built and waits for its answer.
    int32_t Send2Link();
    // Receives one data frame, answering damaged and repeated ones; no
    // answer (kFrameNoAnswer) when none is whole within timeoutMs on the one
    // clock (kNoTimeLimit: none; each frame answered "NK" or "AK" starts the
    // wait again).
    int32_t RcptFromLink(uint32_t timeoutMs);
    // Builds a data frame from the record and sends it (Send2Link).
    int32_t SendFrame(TCommFrame& frame);
    // Receives one frame of an exchange under way into the record
    // (RcptFromLink and extraction), within the protocol's time-out.
    int32_t ReceiveFrame(TCommFrame& frame);
    // The same within timeoutMs (kNoTimeLimit: until aborted).
    int32_t ReceiveFrame(TCommFrame& frame, uint32_t timeoutMs);
    // Sends a reply frame (the protocol's acknowledgement frame) to the peer.
    void Reply(std::string_view command, const char* text = nullptr);
    // Radio protocol: sends the record without waiting for an answer, then
    // receives one frame and expects "TF".
    int32_t SendTFAndReceive(TCommFrame& frame);
    // The dispatcher: 1 when the exchange is complete, 0 to go on receiving.
    int32_t DispatchHostCommand(TCommFrame& frame, std::string_view expected);
    // The send router of the send command.
    int32_t SendCommand(TCommFrame& frame);
    void AnswerStatusRequest(TCommFrame& frame);
    // Files (TCommThreadFiles.cpp): receiving answers every frame itself;
    // sending and requesting give a frame outcome (11: a request without
    // its "|").
    void ReceiveFile(TCommFrame& frame);
    void ReceiveFileRF(TCommFrame& frame);
    int32_t SendFile(TCommFrame& frame);
    int32_t SendFileRF(TCommFrame& frame);
    int32_t RequestFile(TCommFrame& frame);
    void AppendOrCopyFile(TCommFrame& frame, bool append);
    void DeleteFile(TCommFrame& frame);
    void RenameFile(TCommFrame& frame);
    void EraseFiles(TCommFrame& frame);
    void SetClockFromHost(TCommFrame& frame);
    // Over an FTP link: "server name|terminal name"
    // fetched, "terminal name|server name" sent; 5 done, 3 failed, 11 a
    // request without its "|".
    int32_t FtpGet(TCommFrame& frame);
    int32_t FtpPut(TCommFrame& frame);
    int32_t SendClock(TCommFrame& frame);

    // --- IVekCommThread -----------------------------------------------------
    bool Start() override;
    // Any thread; see Stopping above.
    void PostQuit() override;
    void CloseLink(int32_t mode) override;
    [[nodiscard]] uint32_t GetTerminalID() const override { return m_terminalId.load(); }
    void SetTerminalID(uint32_t value) override;
    [[nodiscard]] uint32_t GetSubNetID() const override { return m_subNetId.load(); }
    void SetSubNetID(uint32_t value) override;
    [[nodiscard]] std::wstring GetHostAddress() const override;
    void SetHostAddress(std::wstring_view address) override;
    [[nodiscard]] TCommExchangeResults& GetExchangeResults() override { return m_results; }

protected:
    uint32_t Run() override;

private:
    // Runs one transfer command: its frame outcome. Exceptions of the
    // command's work are turned into an outcome here, so the poster always
    // gets one.
    int32_t RunCommand(uint32_t code);
    int32_t RunCommandWork(uint32_t code);
    // Receives and dispatches until the dispatcher reports completion
    // (expected "??": until server mode ends).
    int32_t ReceiveAndDispatch(std::string_view expected);
    void SelectConnection(std::wstring_view name);
    void SelectProtocol(std::wstring_view name);
    void OpenLinkDevice(std::wstring_view deviceName, uint32_t protocolKind);
    // A new device of a type (the link-by-name column of the factory).
    [[nodiscard]] std::unique_ptr<TDevice> MakeDevice(uint32_t type, const TDeviceEntry* entry) const;
    // The serial, infrared, Bluetooth and scan-service kinds of MakeDevice;
    // TException for a type no device has.
    [[nodiscard]] std::unique_ptr<TDevice> MakeTerminalLinkDevice(uint32_t type, const TDeviceEntry* entry) const;
    void CloseLinkDevice();
    // label: a literal.
    void SetStage(const char* label);
    void Indicate(bool sending);
    void HideIndicator();
    void CommsActivity(bool on, uint32_t value);
    void ShowMessage(std::wstring_view title, std::wstring_view text);
    void Log(std::string_view line);
    // Hands the script the result of a failed network call.
    int32_t NetworkFailure(uint32_t code, const class TXCeptNetwork& e);
    // An abort was asked for, or the thread is stopping.
    [[nodiscard]] bool AbortRequested() const { return m_abortCounter.load() != 0 || m_stopping.load(); }
    // Waits ms on the one clock; false when an abort or a stop cut it short.
    bool PauseUnlessAborted(uint32_t ms);
    // Makes device the link device (none: no link device), under the lock
    // that PostQuit takes to interrupt it; a device made while stopping is
    // interrupted at once.
    void SetLinkDevice(std::shared_ptr<TDevice> device);
    // A device of a type for the link: the Bluetooth device-connection for
    // the Bluetooth type (made once, then reused), else a new one.
    [[nodiscard]] std::shared_ptr<TDevice> TakeLinkDevice(uint32_t type, const TDeviceEntry* entry);
    // Interrupts the link device (a call blocked in it returns).
    void InterruptLinkDevice();
    // File transfer steps (TCommThreadFiles.cpp).
    class TReceivedFile;
    void ReceiveNumberedFile(TCommFrame& frame);
    int32_t SendHashFile(TCommFrame& frame, bool radio);
    int32_t SendNumberedFile(TCommFrame& frame);
    [[nodiscard]] uint32_t GetFramePacketSize() const;
    // The full path of a logical name (its entry made when missing).
    [[nodiscard]] std::wstring FullPathOf(std::string_view name);
    // The logical file of name reads its new content from the start.
    void ForgetPosition(std::string_view name);
    // Free bytes where a terminal folder lies; -1 when unknown.
    [[nodiscard]] static int64_t GetDiskFreeBytes(std::wstring_view folder);
    void UnloadProgramFile(std::wstring_view path);
    // FTP transfers: the command's activity ends before the transfer.
    void EndActivityForFtp();
    [[nodiscard]] bool IsFtpLinkPassive() const;

    TLogicalFiles& m_files;
    TCommCompletion& m_completion;
    std::function<void()> m_wakeInterpreter;
    TCommHooks m_hooks;
    std::atomic<const char*> m_stageLabel{""}; // a literal: the interpreter's Connect sets it too
    std::atomic<uint32_t> m_terminalId { 0 };
    std::atomic<uint32_t> m_subNetId { 0 };
    mutable std::mutex m_lock; // guards m_hostAddress and m_replies
    std::wstring m_hostAddress;
    std::map<uint32_t, TCommCompletion*> m_replies; // by the message parameter
    uint32_t m_nextReply = 1;
    TCommExchangeResults m_results;
    std::atomic<bool> m_busy { false };
    std::atomic<uint32_t> m_abortCounter { 0 };
    std::atomic<bool> m_stopping { false }; // PostQuit was called; never cleared
    bool m_started = false; // Start resumed the thread (owner's thread)
    // Set by an abort request or a stop, so that a pause ends at once;
    // cleared when a command starts unless stopping.
    Platform::Event m_interruptEvent { Platform::ResetMode::Manual };
    // A command runs (between taking it and handing out its result); the
    // loop starts none while CloseLink holds the lock.
    std::mutex m_runLock;
    std::condition_variable m_runEnded;
    bool m_running = false; // guarded by m_runLock

    // The link (interpreter thread while idle, communication thread while a
    // command runs).
    TCommLists m_lists;
    std::unique_ptr<TProtocol> m_protocol;
    // Changed only through SetLinkDevice; PostQuit reads it under the lock.
    std::mutex m_deviceLock;
    std::shared_ptr<TDevice> m_linkDevice;
    // The Bluetooth device-connection: the Bluetooth link device, kept (and
    // its link up) while the link moves to other devices, reused when a link
    // comes back to it; the link device may be this same object. Ends with
    // CloseLink's mode 1 and the thread. Interpreter thread, between
    // commands.
    std::shared_ptr<TDevice> m_bluetoothConnection;
    std::unique_ptr<TConnection> m_connection;
    std::wstring m_linkDeviceName; // empty while no device is open
    std::wstring m_linkEntryName;
    const TProtocolEntry* m_protocolEntry = nullptr; // in m_lists.Protocols
    std::wstring m_defaultAddress;
    TCommFrame m_frame;
    std::string m_lastReplyCommand; // of the last answer received
    std::string m_lastReplyData;
    bool m_serverMode = false;
    uint32_t m_indicatorMode = kIndicatorNone;

    TDirectInputSettings m_directInput;
    uint32_t m_directState = 0; // 0 looking for the start, 1 collecting, 2 end found
    uint32_t m_directScan = 0; // positions in the record's data
    uint32_t m_directStart = 0;
    uint32_t m_directEnd = 0;
    std::wstring m_printFile;
    PrintSwitches m_printSwitches;

    mutable std::mutex m_statusLock; // guards m_linkStatus
    TLinkStatus m_linkStatus;
};
