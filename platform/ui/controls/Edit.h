// Edit: a box the user types text into, on one line or many.
//
// Class name "Edit". Styles (ControlMessages.h):
//   ES_MULTILINE     several lines; Enter breaks the line ("\r\n"). Without
//                    ES_AUTOHSCROLL lines wrap between words at the width.
//   ES_AUTOHSCROLL   the text scrolls sideways to keep the caret in view;
//                    without it a single-line edit takes only what fits.
//   ES_AUTOVSCROLL   (multi-line) the lines scroll up and down to keep the
//                    caret in view; without it only the lines that fit.
//   ES_LEFT, ES_CENTER, ES_RIGHT   alignment of each line.
//   ES_PASSWORD      shows "*" (EM_SETPASSWORDCHAR) for every character.
//   ES_UPPERCASE, ES_LOWERCASE     typed and set text is converted.
//   ES_NUMBER        only digits may be typed.
//   ES_READONLY      the caret moves and text can be selected, not changed.
//   ES_NOHIDESEL     the selection shows without the focus too.
//   WS_VSCROLL       (multi-line) a vertical bar of the edit's own at its
//                    right edge shows where the lines shown stand and
//                    scrolls them (the caret stays where it is).
//
// Editing: characters replace the selection; Backspace and Delete remove the
// selection or the character before or after the caret (a "\r\n" as one);
// Left, Right, Up, Down, Home, End (with Control: the whole text), Page Up
// and Page Down move the caret, with Shift extending the selection;
// Control+A selects everything. The stylus places the caret, dragging
// selects and a double tap selects the word under it. At most the limit of
// characters is kept (EM_LIMITTEXT; 30000 by default): typing beyond it
// is refused and the owner told EN_MAXTEXT.
//
// The owner hears EN_CHANGE after every change of the text (also from
// WM_SETTEXT and EM_REPLACESEL), EN_SETFOCUS and EN_KILLFOCUS, and is asked
// for colours with WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC while read-only or
// disabled). The text is the window text, so GetWindowText reads it from any
// thread. Setting the text (WM_SETTEXT) puts the caret at the start, scrolls
// home and clears the modified flag, which every change by the user sets.
//
// Owner thread only for the member functions; the EM_* messages from any
// thread (see Control).
#pragma once

#include "platform/ui/controls/Control.h"
#include "platform/ui/controls/EditLayout.h"

#include <string>
#include <string_view>

namespace Ui {

class Edit : public Control {
public:
    static constexpr wchar_t kClassName[] = L"Edit";
    static constexpr size_t kDefaultLimit = 30000;
    static constexpr size_t kLargestLimit = 0x7FFFFFFE;
    static constexpr int32_t kMargin = 2; // pixels left and right of the text

    ~Edit() override;

    bool Create(WindowHandle parent, uint32_t id, const Gfx::Rect& bounds, uint32_t style,
                const std::wstring& text = {});

    [[nodiscard]] const std::wstring& GetEditText() const { return m_text; }

    // Selection: the anchor stays, the caret moves; start <= end.
    [[nodiscard]] size_t GetSelectionStart() const { return std::min(m_anchor, m_caret); }
    [[nodiscard]] size_t GetSelectionEnd() const { return std::max(m_anchor, m_caret); }
    [[nodiscard]] size_t GetCaretIndex() const { return m_caret; }
    // Selects from anchor to caret (clamped to the text; kAll selects to the
    // end) and scrolls the caret into view.
    static constexpr size_t kAll = static_cast<size_t>(-1);
    void SetSelection(size_t anchor, size_t caret);
    void SelectAll() { SetSelection(0, kAll); }
    // Replaces the selection as typing would (limit, case, read-only aside).
    void ReplaceSelection(std::wstring_view text);

    [[nodiscard]] bool IsModified() const { return m_modified; }
    void SetModified(bool modified);
    [[nodiscard]] bool IsReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    [[nodiscard]] size_t GetLimit() const { return m_limit; }
    // 0 sets the largest limit. A text already longer is kept.
    void SetLimit(size_t limit);
    void SetPasswordChar(wchar_t character);

    // Where the caret is drawn (client coordinates of its top); the character
    // boundary nearest to a client point.
    [[nodiscard]] Gfx::Point GetCaretPoint() const;
    [[nodiscard]] Gfx::Point PointOfIndex(size_t index) const;
    [[nodiscard]] size_t IndexFromPoint(Gfx::Point point) const;
    [[nodiscard]] size_t GetLineCount() const { return m_layout.GetLineCount(); }
    [[nodiscard]] size_t GetFirstVisibleLine() const { return m_firstLine; }
    [[nodiscard]] int32_t GetScrollX() const { return m_scrollX; }
    // Scrolls so that the caret shows.
    void ScrollToCaret();

protected:
    int OnCreate() override;
    void OnPaint(Gfx::Painter& painter, const Gfx::Rect& dirty) override;
    void OnSize(Gfx::Size size) override;
    void OnSetText(const std::wstring& text) override;
    void OnSetFont(bool redraw) override;
    void OnSetFocus(WindowHandle previous) override;
    void OnKillFocus(WindowHandle next) override;
    void OnChar(wchar_t character, intptr_t keyParam) override;
    void OnKeyDown(uint32_t virtualKey, intptr_t keyParam) override;
    void OnStylusDown(Gfx::Point point) override;
    void OnStylusMove(Gfx::Point point, bool down) override;
    void OnStylusUp(Gfx::Point point) override;
    void OnDoubleTap(Gfx::Point point) override;
    void OnCaptureChanged(WindowHandle next) override;
    intptr_t OnOtherMessage(const Message& message) override;
    void DescribeTo(DumpWriter& writer) const override;

private:
    enum class Change { ByUser, ByProgram };

    [[nodiscard]] uint32_t GetStyle() const;
    [[nodiscard]] bool IsMultiLine() const;
    [[nodiscard]] Gfx::Rect GetTextArea() const;
    [[nodiscard]] int32_t GetLineHeight() const;
    [[nodiscard]] size_t GetVisibleLines() const;
    [[nodiscard]] int32_t LineLeft(size_t line) const;

    void Relayout();
    // A multi-line edit with WS_VSCROLL keeps a vertical bar of its own that
    // shows and moves its lines.
    [[nodiscard]] bool HasOwnBar() const;
    void UpdateScrollBar();
    void ScrollLines(int64_t firstLine);
    // Replaces [start, end) with the text; false when refused (limit,
    // fitting); tells the owner EN_CHANGE and, when cut or refused, EN_MAXTEXT.
    bool ReplaceRange(size_t start, size_t end, std::wstring text, Change change);
    [[nodiscard]] std::wstring ConvertCase(std::wstring_view text) const;
    [[nodiscard]] bool Fits(const std::wstring& text);
    void MoveCaret(size_t caret, bool extend);
    void PublishText();
    [[nodiscard]] size_t StepLeft(size_t index) const;
    [[nodiscard]] size_t StepRight(size_t index) const;
    [[nodiscard]] size_t LineStartOf(size_t index) const;
    [[nodiscard]] size_t LineEndOf(size_t index) const;
    [[nodiscard]] size_t VerticalMove(size_t index, ptrdiff_t lines) const;

    std::wstring m_text;
    EditLayout m_layout;
    size_t m_anchor = 0;
    size_t m_caret = 0;
    size_t m_limit = kDefaultLimit;
    bool m_modified = false;
    bool m_readOnly = false;
    wchar_t m_passwordChar = 0;
    int32_t m_scrollX = 0;     // pixels scrolled off at the left
    size_t m_firstLine = 0;    // multi-line: the top line shown
    int32_t m_caretGoalX = -1; // Up and Down keep to this x (-1: the caret's own)
    bool m_selecting = false;  // the stylus is dragging a selection
    bool m_publishing = false; // our own WM_SETTEXT is on its way round
};

} // namespace Ui
