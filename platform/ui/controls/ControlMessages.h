// Messages, notifications and style bits of the standard controls.
//
// The controls tell their parent (the owner) what happened the way such
// controls always have:
//   WM_COMMAND    WParam: the control id in the low 16 bits, the notification
//                 code (BN_*, STN_*, EN_*, DTN_*) in the high 16 bits;
//                 LParam: the control's handle. Sent, so the owner has handled
//                 it when the control goes on.
//   WM_VSCROLL, WM_HSCROLL
//                 from scroll bars and sliders: WParam the request (SB_*) in
//                 the low 16 bits and, for SB_THUMBTRACK and SB_THUMBPOSITION,
//                 the position in the high 16 bits; LParam the control's
//                 handle, or 0 from a window's own scroll bar.
//   WM_CTLCOLOR*  a colour query before painting: WParam points to a
//                 ControlColors (ControlColors.h) holding the control's
//                 defaults, which the owner may change; LParam the control.
// Control messages (BM_*, EM_*, SBM_*, TBM_*, DTM_*) may be sent from any
// thread; the control handles them on its owner thread.
#pragma once

#include "platform/ui/Messages.h"

#include <cstdint>

namespace Ui {

inline constexpr uint32_t WM_CTLCOLORBTN = 0x0135;
inline constexpr uint32_t WM_CTLCOLORSCROLLBAR = 0x0137;

[[nodiscard]] constexpr uintptr_t MakeCommandParam(uint32_t controlId, uint16_t code)
{
    return (static_cast<uintptr_t>(code) << 16) | (controlId & 0xFFFF);
}
[[nodiscard]] constexpr uint32_t CommandParamId(uintptr_t wParam) { return static_cast<uint32_t>(wParam & 0xFFFF); }
[[nodiscard]] constexpr uint16_t CommandParamCode(uintptr_t wParam) { return static_cast<uint16_t>(wParam >> 16); }

// ---------------------------------------------------------------------------
// Static text

inline constexpr uint32_t SS_LEFT = 0x0000;
inline constexpr uint32_t SS_CENTER = 0x0001;
inline constexpr uint32_t SS_RIGHT = 0x0002;
inline constexpr uint32_t SS_ALIGNMASK = 0x0003;
inline constexpr uint32_t SS_NOTIFY = 0x0100;       // a tap is reported STN_CLICKED
inline constexpr uint32_t SS_CENTERIMAGE = 0x0200;  // one line, centred vertically
inline constexpr uint32_t SS_NOPREFIX = 0x0080;     // "&" is an ordinary character
inline constexpr uint16_t STN_CLICKED = 0;

// ---------------------------------------------------------------------------
// Buttons

inline constexpr uint32_t BS_PUSHBUTTON = 0x0000;
inline constexpr uint32_t BS_DEFPUSHBUTTON = 0x0001; // drawn with a heavier frame
inline constexpr uint32_t BS_CHECKBOX = 0x0002;      // the owner sets the check
inline constexpr uint32_t BS_AUTOCHECKBOX = 0x0003;  // a click toggles the check
inline constexpr uint32_t BS_TYPEMASK = 0x000F;
inline constexpr uint32_t BS_LEFTTEXT = 0x0020;      // check box: text left of the box

inline constexpr uint32_t BM_GETCHECK = 0x00F0;
inline constexpr uint32_t BM_SETCHECK = 0x00F1;
inline constexpr uint32_t BM_GETSTATE = 0x00F2;
inline constexpr uint32_t BM_SETSTATE = 0x00F3;
inline constexpr uint32_t BM_CLICK = 0x00F5;

inline constexpr uint32_t BST_UNCHECKED = 0x0000;
inline constexpr uint32_t BST_CHECKED = 0x0001;
inline constexpr uint32_t BST_PUSHED = 0x0004;
inline constexpr uint32_t BST_FOCUS = 0x0008;

inline constexpr uint16_t BN_CLICKED = 0;

// ---------------------------------------------------------------------------
// Edit

inline constexpr uint32_t ES_LEFT = 0x0000;
inline constexpr uint32_t ES_CENTER = 0x0001;
inline constexpr uint32_t ES_RIGHT = 0x0002;
inline constexpr uint32_t ES_ALIGNMASK = 0x0003;
inline constexpr uint32_t ES_MULTILINE = 0x0004;
inline constexpr uint32_t ES_UPPERCASE = 0x0008;
inline constexpr uint32_t ES_LOWERCASE = 0x0010;
inline constexpr uint32_t ES_PASSWORD = 0x0020;
inline constexpr uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr uint32_t ES_AUTOHSCROLL = 0x0080;
inline constexpr uint32_t ES_NOHIDESEL = 0x0100;
inline constexpr uint32_t ES_READONLY = 0x0800;
inline constexpr uint32_t ES_NUMBER = 0x2000;

inline constexpr uint32_t EM_GETSEL = 0x00B0;
inline constexpr uint32_t EM_SETSEL = 0x00B1;
inline constexpr uint32_t EM_LINESCROLL = 0x00B6;
inline constexpr uint32_t EM_SCROLLCARET = 0x00B7;
inline constexpr uint32_t EM_GETMODIFY = 0x00B8;
inline constexpr uint32_t EM_SETMODIFY = 0x00B9;
inline constexpr uint32_t EM_GETLINECOUNT = 0x00BA;
inline constexpr uint32_t EM_LINEINDEX = 0x00BB;
inline constexpr uint32_t EM_LINELENGTH = 0x00C1;
inline constexpr uint32_t EM_REPLACESEL = 0x00C2;     // LParam: const wchar_t*, terminated
inline constexpr uint32_t EM_LIMITTEXT = 0x00C5;      // WParam: characters, 0 for the largest
inline constexpr uint32_t EM_LINEFROMCHAR = 0x00C9;
inline constexpr uint32_t EM_SETPASSWORDCHAR = 0x00CC;
inline constexpr uint32_t EM_GETFIRSTVISIBLELINE = 0x00CE;
inline constexpr uint32_t EM_SETREADONLY = 0x00CF;
inline constexpr uint32_t EM_GETLIMITTEXT = 0x00D5;
inline constexpr uint32_t EM_POSFROMCHAR = 0x00D6;    // answers the point packed as a stylus LParam, -1 past the end
inline constexpr uint32_t EM_CHARFROMPOS = 0x00D7;    // LParam: point; answers the line << 16 | the character

inline constexpr uint16_t EN_SETFOCUS = 0x0100;
inline constexpr uint16_t EN_KILLFOCUS = 0x0200;
inline constexpr uint16_t EN_CHANGE = 0x0300;
inline constexpr uint16_t EN_MAXTEXT = 0x0501;

// ---------------------------------------------------------------------------
// Scroll bars

inline constexpr uint32_t SBS_HORZ = 0x0000;
inline constexpr uint32_t SBS_VERT = 0x0001;

// Requests in the low word of WM_VSCROLL and WM_HSCROLL (LINELEFT = LINEUP ...).
inline constexpr uint16_t SB_LINEUP = 0;
inline constexpr uint16_t SB_LINEDOWN = 1;
inline constexpr uint16_t SB_PAGEUP = 2;
inline constexpr uint16_t SB_PAGEDOWN = 3;
inline constexpr uint16_t SB_THUMBPOSITION = 4;
inline constexpr uint16_t SB_THUMBTRACK = 5;
inline constexpr uint16_t SB_TOP = 6;
inline constexpr uint16_t SB_BOTTOM = 7;
inline constexpr uint16_t SB_ENDSCROLL = 8;

inline constexpr uint32_t SBM_SETPOS = 0x00E0;          // WParam the position, LParam nonzero: repaint; answers the old one
inline constexpr uint32_t SBM_GETPOS = 0x00E1;
inline constexpr uint32_t SBM_SETRANGE = 0x00E2;        // WParam the minimum, LParam the maximum
inline constexpr uint32_t SBM_GETRANGE = 0x00E3;        // WParam, LParam: int32_t* for the minimum and maximum
inline constexpr uint32_t SBM_SETSCROLLINFO = 0x00E9;   // WParam nonzero: repaint; LParam: const ScrollInfo*
inline constexpr uint32_t SBM_GETSCROLLINFO = 0x00EA;   // LParam: ScrollInfo*, its Mask says what to fill

inline constexpr uint32_t SIF_RANGE = 0x0001;
inline constexpr uint32_t SIF_PAGE = 0x0002;
inline constexpr uint32_t SIF_POS = 0x0004;
inline constexpr uint32_t SIF_TRACKPOS = 0x0010;
inline constexpr uint32_t SIF_ALL = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS;

// What a scroll bar shows: a range, the page that fits (0: no page), the
// position and, while the thumb is dragged, the position it is dragged to.
struct ScrollInfo {
    uint32_t Mask = SIF_ALL;
    int32_t Min = 0;
    int32_t Max = 100;
    int32_t Page = 0;
    int32_t Pos = 0;
    int32_t TrackPos = 0;
};

// ---------------------------------------------------------------------------
// Sliders

inline constexpr uint32_t TBS_HORZ = 0x0000;
inline constexpr uint32_t TBS_AUTOTICKS = 0x0001; // a tick at every tick step (TBM_SETTICFREQ)
inline constexpr uint32_t TBS_VERT = 0x0002;      // the minimum at the top
inline constexpr uint32_t TBS_TOP = 0x0004;       // ticks above (left of) the channel instead of below (right)
inline constexpr uint32_t TBS_LEFT = TBS_TOP;
inline constexpr uint32_t TBS_BOTH = 0x0008;      // ticks on both sides
inline constexpr uint32_t TBS_NOTICKS = 0x0010;

inline constexpr uint32_t TBM_GETPOS = 0x0400;
inline constexpr uint32_t TBM_GETRANGEMIN = 0x0401;
inline constexpr uint32_t TBM_GETRANGEMAX = 0x0402;
inline constexpr uint32_t TBM_SETPOS = 0x0405;      // WParam nonzero: repaint; LParam the position
inline constexpr uint32_t TBM_SETRANGE = 0x0406;    // WParam nonzero: repaint; LParam minimum | maximum << 16
inline constexpr uint32_t TBM_SETRANGEMIN = 0x0407; // WParam nonzero: repaint; LParam the minimum
inline constexpr uint32_t TBM_SETRANGEMAX = 0x0408; // WParam nonzero: repaint; LParam the maximum
inline constexpr uint32_t TBM_SETTICFREQ = 0x0414;  // WParam the tick step
inline constexpr uint32_t TBM_SETPAGESIZE = 0x0415; // LParam the page; answers the old one
inline constexpr uint32_t TBM_GETPAGESIZE = 0x0416;
inline constexpr uint32_t TBM_SETLINESIZE = 0x0417; // LParam the line; answers the old one
inline constexpr uint32_t TBM_GETLINESIZE = 0x0418;

// What a slider says it did, in the low word of WM_HSCROLL (WM_VSCROLL when vertical).
inline constexpr uint16_t TB_LINEUP = 0;
inline constexpr uint16_t TB_LINEDOWN = 1;
inline constexpr uint16_t TB_PAGEUP = 2;
inline constexpr uint16_t TB_PAGEDOWN = 3;
inline constexpr uint16_t TB_THUMBPOSITION = 4;
inline constexpr uint16_t TB_THUMBTRACK = 5;
inline constexpr uint16_t TB_TOP = 6;
inline constexpr uint16_t TB_BOTTOM = 7;
inline constexpr uint16_t TB_ENDTRACK = 8;

// ---------------------------------------------------------------------------
// Date-time picker and month calendar (values are Platform::LocalTime)

inline constexpr uint32_t DTS_SHORTDATEFORMAT = 0x0000; // "M/d/yyyy"
inline constexpr uint32_t DTS_UPDOWN = 0x0001;          // up-down buttons instead of the drop-down calendar
inline constexpr uint32_t DTS_LONGDATEFORMAT = 0x0004;  // "dddd, MMMM dd, yyyy"
inline constexpr uint32_t DTS_TIMEFORMAT = 0x0009;      // "h:mm:ss tt", with up-down buttons
inline constexpr uint32_t DTS_RIGHTALIGN = 0x0020;      // the calendar drops aligned to the right edge

inline constexpr uint32_t DTM_GETSYSTEMTIME = 0x1001;   // LParam: LocalTime* to fill; answers 0
inline constexpr uint32_t DTM_SETSYSTEMTIME = 0x1002;   // LParam: const LocalTime*; answers 1 when taken
inline constexpr uint32_t DTM_GETMONTHCAL = 0x1008;     // answers the open calendar's handle, or 0
inline constexpr uint32_t DTM_SETMCFONT = 0x1009;       // LParam: const Gfx::FontDescription*, null: the picker's own
inline constexpr uint32_t DTM_GETMCFONT = 0x100A;       // LParam: Gfx::FontDescription* to fill; answers 1 when one is set
inline constexpr uint32_t DTM_SETFORMAT = 0x1032;       // LParam: const wchar_t*, null: the style's default

inline constexpr uint16_t DTN_DATETIMECHANGE = 0x0300;  // in WM_COMMAND, like the other controls' codes
inline constexpr uint16_t DTN_DROPDOWN = 0x0700;
inline constexpr uint16_t DTN_CLOSEUP = 0x0701;

inline constexpr uint32_t MCM_GETCURSEL = 0x1001;       // LParam: LocalTime* to fill (the date part)
inline constexpr uint32_t MCM_SETCURSEL = 0x1002;       // LParam: const LocalTime*; answers 1 when taken

inline constexpr uint16_t MCN_SELCHANGE = 0x0101;       // the selection moved
inline constexpr uint16_t MCN_SELECT = 0x0102;          // a date was chosen (Enter, a tap on a day)
inline constexpr uint16_t MCN_CANCEL = 0x0103;          // Escape, or the focus went elsewhere

} // namespace Ui
