// Divisions: the window class; the camera object's operations; taking in a
// picture; the window (painting, keys, messages, dump).
#include "screen/CVekCamera.h"

#include "screen/CVekInputShape.h"

#include "foundation/FileUtilities.h"
#include "platform/Clock.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

// Set and cleared by the register and unregister functions. CameraCreate makes no window while it
// is false.
std::atomic<bool> g_classRegistered{false};

// Pixel sizes of the layout: the thumbnail bar under the preview, the icon column on the right,
// the margin around the preview, each thumbnail cell with its inner margin, and each brightness
// segment.
constexpr int32_t kButtonBarHeight = 32;
constexpr int32_t kIconColumnWidth = 16;
constexpr int32_t kPreviewInset = 5;
constexpr int32_t kCellWidth = 32;
constexpr int32_t kCellHeight = 25;
constexpr int32_t kCellInset = 2;
constexpr int32_t kLevelSize = 12;
constexpr uint32_t kVirtualKeyF = 'F';

// Without a ResolvePath function, the alias-bearing name is returned unchanged.
std::wstring ResolveCameraPath(const CVekCamera& camera, std::wstring_view name)
{
    return camera.ResolvePath ? camera.ResolvePath(name) : std::wstring(name);
}

void SetBrightness(CVekCamera& camera, int32_t index)
{
    // The index is clamped to 0..6 before use, so stepping past either end stays at that end. For
    // example, index 7 becomes 6 and the library gets 100.
    camera.Brightness = std::clamp(index, 0, CVekCamera::kBrightnessLevels - 1);
    if (camera.Library)
        camera.Library->SetBrightness(CVekCamera::kBrightnessValues[static_cast<size_t>(camera.Brightness)]);
}

bool IsWindowEnabledNow(const CVekCamera& camera)
{
    // False when there is no window or it was never created, so a snap before a successful
    // CameraCreate does nothing beyond noting its time.
    return camera.Window && camera.Window->IsCreated() && Ui::IsWindowEnabled(camera.Window->GetHandle());
}

void Redraw(const CVekCamera& camera)
{
    if (camera.Window && camera.Window->IsCreated())
        (void)Ui::InvalidateRect(camera.Window->GetHandle(), std::nullopt, Ui::Erase::No);
}

// A picture drawn into a box of the given size, stretched; empty when it
// has no size.
void DrawScaled(Gfx::Painter& painter, const CVekBitmap& picture, const Gfx::Rect& box)
{
    // The scale factors map the picture onto the box. For example, a 16 x 16 icon in a 12 x 12
    // segment is drawn at 0.75 both ways.
    if (!picture.IsEmpty() && picture.GetWidth() > 0 && picture.GetHeight() > 0)
        (void)picture.Draw(painter, box.Left, box.Top, Gfx::Rect{},
            static_cast<float>(box.Width()) / static_cast<float>(picture.GetWidth()),
            static_cast<float>(box.Height()) / static_cast<float>(picture.GetHeight()));
}

const char* ModeName(CVekCamera::Mode mode)
{
    switch (mode) {
    case CVekCamera::Mode::Automatic: return "auto";
    case CVekCamera::Mode::Single: return "single";
    case CVekCamera::Mode::Preview: return "preview";
    case CVekCamera::Mode::Bracketing: return "bracketing";
    }
    // Reached only for a mode value outside the enumeration.
    return "?";
}

} // namespace

// --- The window class --------------------------------------------------------------------------------------

void CameraRegisterClass()
{
    g_classRegistered = true;
}

void CameraUnregisterClass()
{
    g_classRegistered = false;
}

bool IsCameraClassRegistered()
{
    return g_classRegistered.load();
}

// --- The camera object's operations ------------------------------------------------------------------------

std::wstring CVekCamera::GetSlotFile(int32_t slot) const
{
    // The slot is padded to three digits with zeros: slot 3 gives <RAM>\.camera_003 plus the
    // extension, which is then resolved to a full path.
    wchar_t number[8];
    std::swprintf(number, sizeof number / sizeof number[0], L"%03d", slot);
    return ResolveCameraPath(*this, std::wstring(L"<RAM>\\.camera_") + number + Extension);
}

Ui::WindowHandle CVekCamera::GetHandle() const
{
    // None when no window object exists.
    return Window ? Window->GetHandle() : Ui::WindowHandle::None;
}

void CameraObjectInit(CVekCamera& camera, IVekControlOwner* owner)
{
    camera.Window.reset();
    camera.SnapTime.reset();
    camera.Library.reset();
    camera.Owner = owner;
    camera.Extension = L".jpg";
    camera.Slots = {};
    camera.PendingFile.clear();
    camera.NextSlot = 0;
    camera.SelectedSlot = 0;
    camera.Brightness = CVekCamera::kInitialBrightness;
}

int32_t CameraCreate(CVekCamera& camera, int32_t resolution, std::wstring_view extension, int32_t flash,
    bool autoFocus, CVekCamera::Mode mode, bool iconColumn, bool enabled, const Gfx::Rect& rect,
    Ui::WindowHandle parent)
{
    camera.CameraMode = mode;
    // Only the preview and bracketing modes reserve room for the thumbnail bar.
    camera.ButtonBar = mode == CVekCamera::Mode::Preview || mode == CVekCamera::Mode::Bracketing;
    camera.IconColumn = iconColumn;
    // An icon that fails to load stays empty, and OnPaint then fills plain white or grey segments
    // for the levels.
    if (iconColumn) {
        for (size_t i = 0; i < camera.Icons.size(); ++i)
            (void)camera.Icons[i].LoadResource(CVekCamera::kIconResources[i]);
    }
    // The pictures of the last camera window go.
    uint32_t deleted = 0;
    (void)DeleteFilesByMask(ResolveCameraPath(camera, L"<RAM>\\.camera_*.*"), deleted);
    // The extension is given without its dot: for example, jpg becomes .jpg, which GetSlotFile
    // appends.
    camera.Extension = L"." + std::wstring(extension);

    // The old pictures are already deleted even when no window can be made, in which case 0 is
    // returned.
    if (!IsCameraClassRegistered())
        return 0;
    camera.Window = std::make_unique<CVekCameraWindow>(camera);
    // Hidden like every new control: its screen object shows it with the form.
    const uint32_t style = Ui::WS_CHILD | (enabled ? 0 : Ui::WS_DISABLED);
    // The window id is 0. A failed creation leaves Window set but not created, which
    // IsWindowEnabledNow and Redraw both check.
    if (!camera.Window->Create({CVekCameraWindow::kClassName, style, rect, parent, 0, L""}))
        return 0;
    Gfx::Rect client = Ui::GetClientRect(camera.Window->GetHandle());
    if (camera.ButtonBar)
        client.Bottom -= kButtonBarHeight;
    if (camera.IconColumn)
        client.Right -= kIconColumnWidth;
    // For example, a 240 x 200 client with both the bar and the column shrinks to 224 x 168,
    // giving a preview rectangle from 5,5 to 219,163.
    camera.PreviewRect = Gfx::Rect{client.Left + kPreviewInset, client.Top + kPreviewInset,
        client.Right - kPreviewInset, client.Bottom - kPreviewInset};

    camera.Library = CVekCameraLibrary::Load(camera.LibraryName);
    const CameraRect preview{camera.PreviewRect.Left, camera.PreviewRect.Top, camera.PreviewRect.Right,
        camera.PreviewRect.Bottom};
    // A missing library, or a negative result from Initialize, leaves the window without a
    // preview, and OnPaint then draws the no-camera picture.
    if (!camera.Library
        || camera.Library->Initialize(resolution, static_cast<uintptr_t>(camera.Window->GetHandle()),
               CVekCamera::kCaptureEventMessage, preview) < 0) {
        camera.Library.reset(); // freed with VEKCAM_UnInitialize
        return 0;
    }
    camera.Library->SetFlashState(flash);
    camera.Library->SetAutoFocus(autoFocus ? 1 : 0);
    // Applies the object's current brightness index, 4 after CameraObjectInit, to the new library.
    SetBrightness(camera, camera.Brightness);
    camera.Library->StartCapture();
    return 1;
}

void CameraSnapPicture(CVekCamera& camera)
{
    // The time is noted before any check, so OnChar also filters the key that made a refused snap.
    camera.SnapTime = Platform::GetTickCount();
    if (!camera.Library || !IsWindowEnabledNow(camera))
        return;
    // A stopped capture, as after a picture is taken in, is restarted by this call, and the next
    // call snaps.
    if (camera.Library->IsRunning() == 0) {
        camera.Library->StartCapture();
        return;
    }
    // A bracketing series begins when the next slot is 0, at brightness index 2. TakeInPicture
    // then raises the index by one for each further slot, so slots 0 to 4 get indexes 2 to 6.
    if (camera.CameraMode == CVekCamera::Mode::Bracketing && camera.NextSlot == 0)
        SetBrightness(camera, CVekCamera::kBracketingBrightness);
    const std::wstring file = camera.GetSlotFile(camera.NextSlot);
    // An old picture in the slot is removed first, with its attributes set to normal so that a
    // read-only attribute does not stand in the way of the delete.
    if (Platform::GetFileStatus(file).Ok()) {
        (void)Platform::SetFileAttributes(file, Platform::FileAttribute::Normal);
        (void)Platform::DeleteFile(file);
    }
    // PendingFile stays set until TakeInPicture handles the capture event, and it marks a snap in
    // progress.
    camera.PendingFile = file;
    camera.Library->SnapPicture(file.c_str());
}

int32_t CameraSavePicture(CVekCamera& camera, std::wstring_view target)
{
    if (target.empty())
        return 0;
    // Whichever slot is selected is copied, whether or not it holds a picture. A failed copy, such
    // as of a file that is not there, gives 0.
    const std::wstring source = camera.GetSlotFile(camera.SelectedSlot);
    (void)CreateFileFolders(target);
    return Platform::CopyFile(source, target, Platform::CopyMode::Overwrite).Ok() ? 1 : 0;
}

void CameraUninitialize(CVekCamera& camera)
{
    // OnPaint draws no bar or icon column while the window is disabled, so the immediate update
    // leaves only the preview area.
    camera.Library.reset(); // VEKCAM_UnInitialize, then the library unloaded
    if (camera.Window && camera.Window->IsCreated()) {
        (void)Ui::EnableWindow(camera.Window->GetHandle(), false);
        Redraw(camera);
        (void)Ui::UpdateWindow(camera.Window->GetHandle());
    }
}

void CameraDestroy(CVekCamera& camera)
{
    // The library stops before the window it posts to goes.
    camera.Library.reset();
    camera.Window.reset();
    // Emptied slots make HasPicture false for every slot.
    camera.Slots = {};
    camera.Icons = {};
    camera.NoCameraPicture = CVekBitmap();
}

// --- Taking in a picture ------------------------------------------------------------------------------------

namespace {

void TakeInPicture(CVekCamera& camera)
{
    // A capture event with no snap pending takes nothing in, but it still runs the series check,
    // the redraw and the notification below.
    if (!camera.PendingFile.empty()) {
        CVekBitmap picture;
        if (picture.LoadFile(camera.PendingFile)) {
            // The picture goes to NextSlot, the slot whose file was named to the library.
            CVekCamera::Slot& slot = camera.Slots[static_cast<size_t>(camera.NextSlot)];
            using Scale = CVekBitmap::ScaleMode;
            // The preview copy matches the preview rectangle and is at least 1 x 1. All three
            // copies are stretched over the background colour at 24 bits.
            slot.Preview = CVekBitmap::CreateScaled(picture, std::max(1, camera.PreviewRect.Width()),
                std::max(1, camera.PreviewRect.Height()), Scale::Stretch, CVekCamera::kBackground, 24);
            slot.Large = CVekBitmap::CreateScaled(picture, 32, 24, Scale::Stretch, CVekCamera::kBackground, 24);
            slot.Small = CVekBitmap::CreateScaled(picture, 28, 21, Scale::Stretch, CVekCamera::kBackground, 24);
            camera.SelectedSlot = camera.NextSlot;
            // After slot 4 the next slot wraps to 0, so the sixth picture overwrites slot 0.
            camera.NextSlot = (camera.NextSlot + 1) % CVekCamera::kSlots;
        }
        // PendingFile is cleared even when the file fails to load, and in that case the slots and
        // the next slot are unchanged.
        camera.PendingFile.clear();
    }
    // A bracketing series goes on until NextSlot wraps back to 0 after the fifth picture. In every
    // other mode the capture stops after each picture.
    const bool seriesGoesOn = camera.CameraMode == CVekCamera::Mode::Bracketing && camera.NextSlot != 0;
    if (!seriesGoesOn) {
        if (camera.Library)
            camera.Library->StopCapture();
    } else {
        // Raises the brightness one step and snaps the next slot at once, so the series drives
        // itself from one capture event to the next.
        SetBrightness(camera, camera.Brightness + 1);
        CameraSnapPicture(camera);
    }
    Redraw(camera);
    // The owner is told after every capture event that passed the library check, even when the
    // file did not load.
    if (camera.Owner != nullptr)
        (void)camera.Owner->OnNotify(CVekCamera::kNotifyPictureTaken, 0);
}

} // namespace

// --- The window ---------------------------------------------------------------------------------------------

CVekCameraWindow::~CVekCameraWindow()
{
    Destroy();
}

void CVekCameraWindow::OnPaint(Gfx::Painter& painter, const Gfx::Rect&)
{
    CVekCamera& camera = m_camera;
    const Gfx::Rect client = Ui::GetClientRect(GetHandle());
    // The whole client area is filled with the background colour, because OnEraseBackground draws
    // nothing.
    painter.FillRect(client, CVekCamera::kBackground);
    const Gfx::Point corner{camera.PreviewRect.Left, camera.PreviewRect.Top};
    // The selected slot's picture comes first. Without one, the no-camera picture shows only when
    // no library is loaded, and otherwise the area stays plain.
    if (camera.HasPicture(camera.SelectedSlot)) {
        (void)camera.Slots[static_cast<size_t>(camera.SelectedSlot)].Preview.Draw(painter, corner.X, corner.Y,
            Gfx::Rect{}, 1.0F, 1.0F);
    } else if (!camera.Library) {
        // The resource load is tried at most once, even when it fails.
        if (!camera.NoCameraPictureTried) {
            camera.NoCameraPictureTried = true;
            (void)camera.NoCameraPicture.LoadResource(CVekCamera::kNoCameraPicture);
        }
        if (!camera.NoCameraPicture.IsEmpty())
            (void)camera.NoCameraPicture.Draw(painter, corner.X, corner.Y, Gfx::Rect{}, 1.0F, 1.0F);
    }
    // A disabled window shows only the preview area, without the bar or the icon column.
    if (!Ui::IsWindowEnabled(GetHandle()))
        return;
    if (camera.ButtonBar) {
        // The five cells are centred: a 240-pixel client gives (240 - 160) / 2 = 40, so the cells
        // span 40 to 200.
        const int32_t left = (client.Width() - CVekCamera::kSlots * kCellWidth) / 2;
        const int32_t top = client.Bottom - 28;
        for (int32_t i = 0; i < CVekCamera::kSlots; ++i) {
            const Gfx::Rect cell{left + kCellWidth * i, top, left + kCellWidth * (i + 1), top + kCellHeight};
            const Gfx::Rect inner{cell.Left + kCellInset, cell.Top + kCellInset, cell.Right - kCellInset,
                cell.Bottom - kCellInset};
            const bool selected = i == camera.SelectedSlot;
            // The selected cell swaps the two colours: a light grey frame around a
            // background-coloured inner box.
            painter.FillRect(cell, selected ? CVekCamera::kLightGrey : CVekCamera::kBackground);
            painter.FillRect(inner, selected ? CVekCamera::kBackground : CVekCamera::kLightGrey);
            if (camera.HasPicture(i))
                (void)camera.Slots[static_cast<size_t>(i)].Small.Draw(painter, inner.Left, inner.Top, Gfx::Rect{},
                    1.0F, 1.0F);
        }
    }
    if (camera.IconColumn) {
        const int32_t left = client.Right - kIconColumnWidth;
        const Gfx::Rect column{left, client.Top, client.Right,
            client.Bottom - (camera.ButtonBar ? kButtonBarHeight : kIconColumnWidth)};
        painter.FillRect(column, CVekCamera::kBackground);
        const bool flashOff = !camera.Library || camera.Library->GetFlashState() == 0;
        DrawScaled(painter, camera.Icons[flashOff ? CVekCamera::kIconFlashOff : CVekCamera::kIconFlashOn],
            Gfx::Rect{left, column.Top + 16, left + kIconColumnWidth, column.Top + 32});
        // Six segments stand for levels 0 to 5, drawn from level 5 at the top down to level 0.
        // Level n is lit when the brightness index exceeds n, so index 4 lights the bottom four
        // and index 6 lights all six.
        for (int32_t level = CVekCamera::kBrightnessLevels - 2; level >= 0; --level) {
            const int32_t y = column.Top + 32 + (CVekCamera::kBrightnessLevels - 2 - level) * kLevelSize;
            const Gfx::Rect segment{left + 2, y, left + 2 + kLevelSize, y + kLevelSize};
            const bool lit = level < camera.Brightness;
            const CVekBitmap& icon = camera.Icons[lit ? CVekCamera::kIconLevelLit : CVekCamera::kIconLevelUnlit];
            if (icon.IsEmpty())
                painter.FillRect(segment, lit ? 0xFFFFFFu : 0x808080u); // without the resource library
            else
                DrawScaled(painter, icon, segment);
        }
    }
}

void CVekCameraWindow::OnKeyDown(uint32_t virtualKey, intptr_t)
{
    CVekCamera& camera = m_camera;
    // Keys are ignored without a library or while the window is disabled, and then no redraw
    // happens.
    if (!camera.Library || !Ui::IsWindowEnabled(GetHandle()))
        return;
    switch (virtualKey) {
    case kVirtualKeyF:
        camera.Library->SetFlashState(camera.Library->GetFlashState() == 0 ? 1 : 0);
        break;
    case Ui::VK_UP: SetBrightness(camera, camera.Brightness + 1); break;
    case Ui::VK_DOWN: SetBrightness(camera, camera.Brightness - 1); break;
    case Ui::VK_LEFT:
    case Ui::VK_RIGHT: {
        // Slot 0 is the first slot to fill, so an empty slot 0 means there is no picture to
        // browse.
        if (!camera.HasPicture(0))
            break;
        // Adding kSlots - 1 modulo kSlots steps back one, so from slot 0, Left gives 4.
        const int32_t step = virtualKey == Ui::VK_RIGHT ? 1 : CVekCamera::kSlots - 1;
        int32_t slot = camera.SelectedSlot;
        // Searches at most one full turn. For example, with pictures in slots 0 to 2 and slot 0
        // selected, Left tries 4, then 3, then stops at 2. When only the selected slot holds a
        // picture, the turn ends back on it.
        for (int32_t tried = 0; tried < CVekCamera::kSlots; ++tried) {
            slot = (slot + step) % CVekCamera::kSlots;
            if (camera.HasPicture(slot))
                break;
        }
        camera.SelectedSlot = slot;
        break;
    }
    case Ui::VK_RETURN: break; // swallowed: the character goes to the owner
    default: return;
    }
    Redraw(camera);
}

void CVekCameraWindow::OnChar(wchar_t character, intptr_t)
{
    CVekCamera& camera = m_camera;
    // A key typed within 250 ms of a snap is dropped (the same press that
    // snapped, bouncing).
    const bool settled = !camera.SnapTime || Platform::GetTickCount() - *camera.SnapTime > CVekCamera::kKeyFilterMs;
    // Any character clears the snap time, so only the first character after a snap is checked.
    camera.SnapTime.reset();
    if (camera.Owner != nullptr && settled)
        (void)camera.Owner->OnNotify(CVekCamera::kNotifyCharacter, static_cast<uintptr_t>(character));
}

void CVekCameraWindow::OnHotKey(int id, uint32_t modifiers, uint32_t virtualKey)
{
    ForwardHotKeyToMainWindow(GetHandle(), id, modifiers, virtualKey);
}

intptr_t CVekCameraWindow::OnOtherMessage(const Ui::Message& message)
{
    if (message.Number != CVekCamera::kCaptureEventMessage)
        return 0;
    // Only a library event that reports a written picture takes it in. Other events on this
    // message are consumed with no effect.
    if (m_camera.Library && m_camera.Library->OnDirectShowEvent() == kCameraPictureWritten)
        TakeInPicture(m_camera);
    return 0;
}

void CVekCameraWindow::DescribeTo(Ui::DumpWriter& writer) const
{
    const CVekCamera& camera = m_camera;
    writer.Field("mode", ModeName(camera.CameraMode));
    writer.Field("library", camera.Library ? 1 : 0);
    // Four 32-bit integers separated by commas fit well within 64 characters.
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", camera.PreviewRect.Left, camera.PreviewRect.Top,
        camera.PreviewRect.Right, camera.PreviewRect.Bottom);
    writer.Field("preview", text);
    writer.Field("button-bar", camera.ButtonBar ? 1 : 0);
    writer.Field("icons", camera.IconColumn ? 1 : 0);
    writer.Field("brightness", camera.Brightness);
    // Counts the slots that hold a thumbnail, from 0 to 5.
    int32_t pictures = 0;
    for (int32_t i = 0; i < CVekCamera::kSlots; ++i)
        pictures += camera.HasPicture(i) ? 1 : 0;
    writer.Field("pictures", pictures);
    writer.Field("next-slot", camera.NextSlot);
    writer.Field("selected-slot", camera.SelectedSlot);
    // Shows the file of a snap that is still waiting for its capture event.
    if (camera.PendingFile.empty())
        writer.Field("snapping", "none");
    else
        writer.TextField("snapping", camera.PendingFile);
    if (camera.Owner != nullptr)
        camera.Owner->DescribeObject(writer);
}
