// The camera of the ZZ instruction: a blocking screen object of kind 16 that
// owns a camera window and its camera object (screen/CVekCamera.h), and
// saves the picture the user takes to the script's target file.
//
// Its input ends, and the script goes on, when it accepts a picture: in
// modes automatic and single the first picture taken; in modes preview and
// bracketing an Enter once a picture has been taken (the arrow keys choose
// among the pictures meanwhile). Accepting frees the camera library, copies
// the selected picture to the target (a failed copy leaves no file; the
// script goes on all the same) and resumes the script. Enter while no
// picture has been taken snaps one; so does the trigger (SnapPicture), in
// every mode, and an Enter within 150 ms of a trigger is ignored.
//
// Without a camera library nothing is ever snapped: only the input hot keys
// (a time-out, a key) end the wait; the library is freed whenever the input
// ends.
//
// User-interface thread, owned by its screen.
#pragma once

#include "display/TVekScrBlockObject.h"

#include "screen/CVekCamera.h"

#include <optional>
#include <string>

class TVekScrObjDxCamera : public TVekScrBlockObject {
public:
    static constexpr int32_t kKindCamera = 16;
    static constexpr uint32_t kEnterKeyDelayMs = 150; // an Enter this soon after the trigger is ignored

    TVekScrObjDxCamera(TVekScreen& owner, int32_t x, int32_t y, std::wstring target, CVekCamera::Mode mode);
    ~TVekScrObjDxCamera() override;

    [[nodiscard]] CVekCamera& GetCamera() { return m_camera; }

    // The camera window over rect of parent, its library started: 1 when the
    // preview runs, else 0 (CameraCreate).
    int32_t Start(int32_t resolution, std::wstring_view extension, int32_t flash, bool autoFocus, bool iconColumn,
        bool enabled, const Gfx::Rect& rect, Ui::WindowHandle parent);

    void SetFocus() override;
    void Show(bool shown) override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    void BeginInput() override;
    // The trigger: a picture snapped, and the time noted for the Enter filter.
    void SnapPicture() override;

protected:
    [[nodiscard]] Platform::WindowHandle GetInputWindow() const override;
    void OnEndInput() override;
    void DescribeState(Ui::DumpWriter& writer) const override;

private:
    void Accept();

    std::wstring m_target; // the full terminal path the picture is saved to; empty: not saved
    CVekCamera::Mode m_mode;
    std::optional<uint32_t> m_keyTime; // tick of the last trigger snap; none when cleared
    bool m_focusOnShow = true;         // the focus it was given while hidden
    CVekCamera m_camera;               // last, so its window goes first
};
