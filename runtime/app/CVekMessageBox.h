// The runtime's own message box: a caption bar, an icon, the wrapped text and
// up to three buttons, with a time-out, an optional error sound and a private
// modal loop that also takes number and function keys.
//
// Script errors, fatal start-up errors and the message-box instruction use
// it. DoModal runs on the calling thread (the user-interface thread, or the
// interpreter thread for the script's own reports): the box window belongs to
// that thread for its one run and is destroyed before DoModal returns.
//
// Choosing: a tap on a button, Enter on the selected button (Left/Up and
// Right/Down move the selection, wrapping), the keys "1"/F12, "2"/F13 and "3"
// for the first, second and third button (when the box has it), the
// time-out, or a set wait handle (the first button). DoModal answers the
// chosen button's index + 1, the same whichever way it was chosen.
//
// Layout (on a parent of width W and height H): the box is W - 40 wide
// (W - 10 below 201), at most 240, centred; the text is wrapped beside the
// icon and its height kept between 40 and H - 100 (40 wins on a tiny
// parent); the box is the text height + 70 high, centred vertically.
#pragma once

#include "screen/CVekStyles.h"

#include "platform/Event.h"
#include "platform/ui/Messages.h"
#include "platform/ui/gfx/Geometry.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CVekMessageBox {
public:
    // Style bits 0-3: the button set; bits 4-7: the icon.
    static constexpr uint32_t kIconStop = 0x10;
    static constexpr uint32_t kIconQuestion = 0x20;
    static constexpr uint32_t kIconExclamation = 0x30;

    static constexpr uintptr_t kPollTimer = 1224;
    static constexpr uintptr_t kSoundTimer = 1225;
    static constexpr uintptr_t kTimeoutTimer = 1226;
    static constexpr uint32_t kPollIntervalMs = 50;
    static constexpr uint32_t kSoundRepeatMs = 5000;
    static constexpr uint32_t kFirstButtonId = 1011;
    static constexpr uint32_t kCaptionBarId = 1004;

    static constexpr int32_t kCaptionBarHeight = 20;
    static constexpr int32_t kIconSize = 32;
    static constexpr int32_t kMinTextHeight = 40;

    // The sound file, in the runtime folder.
    static constexpr wchar_t kSoundFileName[] = L"VEKError.wav";

    CVekMessageBox(Ui::WindowHandle owner, uint32_t style, std::wstring_view caption, std::wstring_view text,
        uint32_t timeoutMs, bool sound);
    ~CVekMessageBox();
    CVekMessageBox(const CVekMessageBox&) = delete;
    CVekMessageBox& operator=(const CVekMessageBox&) = delete;

    // Events that close the box with its first button when one is set
    // (looked at every 50 ms); while there are some, the box takes no keys
    // of its own. They must outlive DoModal.
    void SetWaitHandles(std::span<Platform::Event* const> events);

    // Takes the look of the message-box style of the box's icon when the
    // script defined one: the caption bar's and the text's fonts and
    // colours, the buttons' font and colours (their push-button style's text
    // style, or the style's own) and its icon picture in place of the drawn
    // icon. Without a defined style the box keeps its built-in look.
    void SetLook(const CVekStyles& styles);

    // Shows the box and runs its loop; the chosen button's index + 1, or -1
    // when the box could not be made.
    int DoModal();

    // The captions of a style's buttons, from the caption dictionary.
    [[nodiscard]] static std::vector<std::wstring> GetButtonCaptions(uint32_t style);

    // The box's rectangle and its parts (client coordinates of the box) on
    // a parent of that size.
    struct Layout {
        Gfx::Rect Box;  // in the parent's coordinates
        Gfx::Rect Text; // the wrapped text
        Gfx::Rect Icon;
        std::vector<Gfx::Rect> Buttons;
        int32_t TextHeight = 0;
    };
    [[nodiscard]] Layout ComputeLayout(Gfx::Size parent) const;

    // What a defined style gives the box (SetLook).
    struct Look {
        std::unique_ptr<CVekStyles::CTextStyle> Caption;
        std::unique_ptr<CVekStyles::CTextStyle> Message;
        std::unique_ptr<CVekStyles::CTextStyle> Button;
        int32_t ButtonFrameKind = 1; // the buttons' frame (CVekButton.h)
        uint32_t ButtonFrameColor = 0;
        std::unique_ptr<Gfx::Dib> Icon; // none: the drawn icon
    };

    // How many times the box has started its sound (tests).
    [[nodiscard]] uint32_t GetSoundPlayCount() const { return m_soundPlays; }

private:
    class BoxWindow;
    friend class BoxWindow;

    void Choose(int index); // ends the loop with that choice
    void PlaySound();

    Ui::WindowHandle m_owner;
    uint32_t m_style;
    std::wstring m_caption;
    std::wstring m_text;
    uint32_t m_timeoutMs;
    bool m_sound;
    bool m_repeatSound = false;
    std::wstring m_soundFile; // terminal path
    std::wstring m_logTag;    // "Question" or empty
    std::vector<Platform::Event*> m_waitHandles;
    std::vector<std::wstring> m_captions;
    int m_selected = 0;
    int m_choice = 0;
    bool m_closing = false;
    uint32_t m_soundPlays = 0;
    std::unique_ptr<Look> m_look; // none: the built-in look
};
