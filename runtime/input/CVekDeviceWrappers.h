// The application object's device-library wrappers, one per kind, and their
// load operations (the script's initialisation instruction calls them).
//
// Loading a kind replaces its wrapper: the new one is made first, then put in
// place of the old. Every user takes its own reference (GetScanner ...), so a
// wrapper that is replaced while another thread uses it (a scan arriving
// while the script loads a scanner library) lives, with its library, until
// that use ends; nobody ever calls into a freed library. A replaced wrapper
// is retired, and the loading thread frees it at a later load once nobody
// holds it, so libraries are loaded and unloaded on the one thread.
//
//   InitScanner  "SCAN": an unchanged name does nothing; initialised with the
//                main window, else unloaded again with the message "Scanner
//                initialisation failed"
//   InitWLan     "WLAN": no initialisation
//   InitRfid     "RFID": initialised with the main window; kept whatever
//                that answers
//   InitGprs     "GPRS": an unchanged name does nothing; initialised with the
//                main window, else unloaded again without a message
//   InitBluetooth "BT": loaded again even under an unchanged name; a library
//                that does not initialise is not taken; the new one is given
//                the script's default remote address
//   InitVoice    "VOICE": once loaded the voice library stays for the run
//                (a later load does nothing); records "VOICE_DLL" and the
//                engine's version as "VOICE_ENGINE"; the engine is given the
//                runtime's logger
// An empty name unloads the kind. Each load records its component row
// (name, file, version or "n/a") through the recorder.
//
// Thread-safe: loads run on the user-interface thread (the instruction runs
// there), users on any thread.
#pragma once

#include "shell/CVekBluetooth.h"
#include "shell/CVekGprs.h"
#include "shell/CVekRFID.h"
#include "shell/CVekScanner.h"
#include "shell/CVekVoice.h"
#include "shell/CVekWLan.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class IRuntimeLogger;

class CVekDeviceWrappers {
public:
    // Records a component row: (row name, file name, version text).
    using ComponentRecorder = std::function<void(std::wstring_view, std::wstring_view, std::wstring_view)>;
    // Shows the runtime's information box with that text (and waits for it).
    using InformationBox = std::function<void(std::wstring_view)>;

    static constexpr wchar_t kScannerFailedText[] = L"Scanner initialisation failed";

    // The first set made in a process is the process's (GetForProcess) until
    // it goes: the application object's, which the instructions reach (and,
    // through CVekScanner::GetForProcess, the interpreter's variables).
    CVekDeviceWrappers();
    ~CVekDeviceWrappers();
    CVekDeviceWrappers(const CVekDeviceWrappers&) = delete;
    CVekDeviceWrappers& operator=(const CVekDeviceWrappers&) = delete;
    [[nodiscard]] static CVekDeviceWrappers* GetForProcess();

    void SetComponentRecorder(ComponentRecorder recorder);
    void SetInformationBox(InformationBox box);

    // 1 loaded or unloaded as asked, 0 failed (the previous wrapper stays).
    int InitScanner(std::wstring_view fileName);
    int InitWLan(std::wstring_view fileName);
    int InitRfid(std::wstring_view fileName);
    int InitGprs(std::wstring_view fileName);
    int InitBluetooth(std::wstring_view fileName, std::wstring_view defaultAddress);
    int InitVoice(std::wstring_view fileName, IRuntimeLogger* logger);

    [[nodiscard]] std::shared_ptr<CVekScanner> GetScanner() const;
    [[nodiscard]] std::shared_ptr<CVekWLan> GetWLan() const;
    [[nodiscard]] std::shared_ptr<CVekRFID> GetRfid() const;
    [[nodiscard]] std::shared_ptr<CVekGprs> GetGprs() const;
    [[nodiscard]] std::shared_ptr<CVekBluetooth> GetBluetooth() const;
    [[nodiscard]] std::shared_ptr<CVekVoice> GetVoice() const;

    // The version text a kind's wrapper recorded ("n/a" while none is loaded):
    // "SCAN", "WLAN", "RFID", "GPRS", "BT", "VOICE_DLL", and the engine's
    // own version "VOICE_ENGINE".
    [[nodiscard]] std::wstring GetVersionText(std::wstring_view component) const;

    // Unloads the Bluetooth library (shutdown: before the hardware
    // abstraction library goes, the other kinds after it).
    void ReleaseBluetooth();
    // Unloads every kind (shutdown).
    void ReleaseAll();

private:
    enum class LoadStep { Failed, Unchanged, Stored };
    // The first steps of every load: with keepSameName, a library of that
    // name already in the slot stays (Unchanged); otherwise the new wrapper
    // (make; none for an empty name) is recorded and, unless it failed,
    // stored in place of the old one and handed back in loaded.
    template <typename T, typename Make>
    LoadStep Load(std::shared_ptr<T>& slot, std::wstring_view component, std::wstring_view fileName,
        bool keepSameName, Make make, std::shared_ptr<T>& loaded);
    void Record(std::wstring_view component, std::wstring_view file, const CVekDeviceLibrary* wrapper);
    template <typename T>
    void Store(std::shared_ptr<T>& slot, std::shared_ptr<T> wrapper);
    // Frees the retired wrappers nobody holds any more (all with everything).
    void FreeRetired(bool everything);

    mutable std::mutex m_lock; // guards the slots and the callbacks
    std::shared_ptr<CVekScanner> m_scanner;
    std::shared_ptr<CVekWLan> m_wlan;
    std::shared_ptr<CVekRFID> m_rfid;
    std::shared_ptr<CVekGprs> m_gprs;
    std::shared_ptr<CVekBluetooth> m_bluetooth;
    std::shared_ptr<CVekVoice> m_voice;
    std::wstring m_voiceEngineVersion = L"n/a";
    std::vector<std::shared_ptr<CVekDeviceLibrary>> m_retired; // replaced, maybe still in use
    ComponentRecorder m_recorder;
    InformationBox m_box;
};
