// The camera window and its camera object: a preview of the terminal's
// camera in a child window of the main window, up to five pictures snapped
// into the RAM folder, browsed with the arrow keys, and the chosen one copied
// to the file a script names.
//
// The preview and the capture are the camera library's ("VekDSCamera.dll",
// shell/CVekCameraLibrary.h), loaded when the window is created and freed when
// its input ends (CameraUninitialize) or the window goes (CameraDestroy).
// Without the library the window shows the resource library's picture 1142
// and every camera call does nothing.
//
// Pictures: slot n (0 to 4) is the file "<RAM>\.camera_00n" plus the
// extension. A snap names the next slot's file to the library, which writes
// it and posts kCaptureEventMessage to the window; the window then takes the
// picture in (scaled copies for the preview and two thumbnail sizes), selects
// that slot, moves the next slot on (the sixth picture overwrites slot 0) and
// tells its owner kNotifyPictureTaken. Typed characters go to the owner as
// kNotifyCharacter, but not within 250 ms of a snap. Creating a camera window
// deletes every "<RAM>\.camera_*.*" file first.
//
// Keys of the window (while it is enabled with a library): "F" toggles the
// flash, up and down step the brightness (0 to 6, table kBrightnessValues),
// left and right move the selection among the slots that hold pictures.
// Modes: 0 automatic, 1 single, 2 preview with choice and 3 bracketing (a
// series of five pictures at rising brightness, each snapped when the one
// before it has been taken in); 2 and 3 show the bar of thumbnails.
//
// The window class "VEKDXCAMERA" is registered once for the process
// (CameraRegisterClass, at the runtime's start); a camera window is created
// only while it is.
//
// The camera object belongs to its screen object (display/TVekScrObjDxCamera.h);
// everything here runs on the user-interface thread.
#pragma once

#include "screen/CVekBitmap.h"
#include "screen/IVekControlOwner.h"

#include "platform/ui/Window.h"
#include "shell/CVekCameraLibrary.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct CVekCamera;

class CVekCameraWindow : public Ui::Window {
public:
    static constexpr wchar_t kClassName[] = L"VEKDXCAMERA";
    explicit CVekCameraWindow(CVekCamera& camera) : m_camera(camera) {}
    ~CVekCameraWindow() override;

protected:
    bool OnEraseBackground(Gfx::Painter&) override { return true; }
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey) override;
    intptr_t OnOtherMessage(const Ui::Message& message) override;
    void DescribeTo(Ui::DumpWriter& writer) const override;

private:
    CVekCamera& m_camera;
};

struct CVekCamera {
    enum class Mode : int32_t { Automatic = 0, Single = 1, Preview = 2, Bracketing = 3 };

    static constexpr int32_t kSlots = 5;
    static constexpr int32_t kBrightnessLevels = 7;
    static constexpr std::array<int, kBrightnessLevels> kBrightnessValues = {0, 16, 32, 50, 66, 82, 100};
    static constexpr int32_t kInitialBrightness = 4;
    static constexpr int32_t kBracketingBrightness = 2; // where a series starts
    static constexpr uint32_t kCaptureEventMessage = 0x901;
    static constexpr uint32_t kNotifyCharacter = 0x600;
    static constexpr uint32_t kNotifyPictureTaken = 0x504;
    static constexpr uint32_t kKeyFilterMs = 250; // typed keys dropped after a snap
    static constexpr uint32_t kBackground = 0xB4B4B4;
    static constexpr uint32_t kLightGrey = 0xDCDCDC;
    static constexpr uint32_t kNoCameraPicture = 1142;
    // The icons of the resource library, in the order of Icons.
    enum Icon : int32_t { kIconFlashOn = 0, kIconFlashOff = 1, kIconLevelLit = 2, kIconLevelUnlit = 3, kIconCount = 4 };
    static constexpr std::array<uint32_t, kIconCount> kIconResources = {1143, 1144, 1146, 1145};

    // The three pictures of a slot (all empty when the slot holds none).
    struct Slot {
        CVekBitmap Preview; // scaled to the preview rectangle
        CVekBitmap Large;   // 32 x 24
        CVekBitmap Small;   // 28 x 21, the button bar's thumbnail
    };

    std::unique_ptr<CVekCameraWindow> Window; // null until created
    std::optional<uint32_t> SnapTime;          // tick of the last snap; none when cleared
    std::unique_ptr<CVekCameraLibrary> Library; // null when none is loaded
    IVekControlOwner* Owner = nullptr;
    std::array<CVekBitmap, kIconCount> Icons;
    CVekBitmap NoCameraPicture; // decoded by the first paint that needs it
    bool NoCameraPictureTried = false;
    Mode CameraMode = Mode::Single;
    Gfx::Rect PreviewRect;
    bool ButtonBar = false;
    bool IconColumn = false;
    int32_t Brightness = kInitialBrightness;
    int32_t NextSlot = 0;
    int32_t SelectedSlot = 0;
    std::wstring Extension = L".jpg";
    std::wstring PendingFile; // the picture being snapped; empty when none
    std::array<Slot, kSlots> Slots;

    // Turns a name with path aliases ("<RAM>\...") into a full terminal
    // path (the script's aliases); the name as it is when unset.
    std::function<std::wstring(std::wstring_view)> ResolvePath;
    // The camera library's file name (tests name a missing one).
    std::string LibraryName = CVekCameraLibrary::kFileName;

    [[nodiscard]] bool HasPicture(int32_t slot) const { return !Slots[static_cast<size_t>(slot)].Small.IsEmpty(); }
    // The full terminal path of a slot's picture file.
    [[nodiscard]] std::wstring GetSlotFile(int32_t slot) const;
    [[nodiscard]] Ui::WindowHandle GetHandle() const;
};

// The process's window class "VEKDXCAMERA": registered at the runtime's
// start, unregistered at its end.
void CameraRegisterClass();
void CameraUnregisterClass();
[[nodiscard]] bool IsCameraClassRegistered();

// No window, no snap time, no library, extension ".jpg", five empty slots,
// brightness index 4; the owner is told of keys and pictures.
void CameraObjectInit(CVekCamera& camera, IVekControlOwner* owner);
// Creates the window (disabled unless enabled) over rect of parent, loads
// the library and starts the preview: 1 when the preview runs, else 0 (the
// window stays, without preview). Flash: kCameraFlashOff, On or Automatic.
int32_t CameraCreate(CVekCamera& camera, int32_t resolution, std::wstring_view extension, int32_t flash,
    bool autoFocus, CVekCamera::Mode mode, bool iconColumn, bool enabled, const Gfx::Rect& rect,
    Ui::WindowHandle parent);
// Snaps the next slot's picture: notes the snap time; nothing more without a
// library or while the window is disabled; restarts a stopped preview
// instead of snapping.
void CameraSnapPicture(CVekCamera& camera);
// Copies the selected slot's picture file to target (a full terminal path;
// its folders made first), replacing a file there: 1 when copied.
int32_t CameraSavePicture(CVekCamera& camera, std::wstring_view target);
// Frees the library, disables the window and redraws it at once.
void CameraUninitialize(CVekCamera& camera);
// Frees the library, destroys the window and drops the pictures.
void CameraDestroy(CVekCamera& camera);
