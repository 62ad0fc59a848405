/*
 * Implements the file list, which owns a CVekFileListCtrl over the data file. Each notification
 * writes the grid's 1-based current record to numbered variables 91 and 96 and moves a freshly
 * opened data file to that record. It writes the index variable on Enter, or on any selection
 * change when the list is not blocking. For a blocking list, Enter then begins the input and ends
 * it with the resume. SetValue moves the grid from a decimal number. BeginInput disables the grid
 * and control and brings the main window forward.
 */
#include "display/TVekScrObjFileList.h"

#include "display/TVekScrObjList.h"
#include "display/TVekScreen.h"

#include "foundation/TException.h"
#include "foundation/TVekDatabase.h"
#include "platform/ui/WindowCalls.h"

TVekScrObjFileList::TVekScrObjFileList(TVekScreen& owner, int32_t x, int32_t y, bool blocking,
    TVekVariableTable& variables, std::string indexVariable, std::wstring_view dataFile,
    const CVekFileLogicalCompare& filter)
    : TVekScrBlockObject(owner, x, y, kKind, blocking)
    , m_control(std::make_unique<CVekFileListCtrl>(dataFile, this, filter))
    , m_dataFile(dataFile)
    , m_variables(&variables)
    , m_indexVariable(std::move(indexVariable))
{
}

TVekScrObjFileList::~TVekScrObjFileList() = default;

void TVekScrObjFileList::SetFocus()
{
    (void)Ui::SetFocus(m_control->GetHandle());
}

int32_t TVekScrObjFileList::OnNotify(uint32_t code, uintptr_t)
{
    // Once m_inputBegun is set, notifications answer 0 and write nothing.
    if (m_inputBegun)
        return 0;
    // The grid's record is 0-based: record 4 gives n = 5 and the text FormatNumber makes of it. An
    // n of 0 or less skips the data-file step.
    const int64_t n = GetGrid().GetCurRecord() + 1;
    const std::string number = TVekScrObjListBase::FormatNumber(n);
    WriteNumbered(*m_variables, 91, number);
    WriteNumbered(*m_variables, 96, number);
    if (n > 0) {
        // No file opened means no move; a TException from GoToRecord is swallowed.
        if (std::unique_ptr<TVekDatabase> file = CVekFileGrid::OpenDataFile(m_dataFile)) {
            try {
                (void)file->GoToRecord(static_cast<uint32_t>(n - 1));
            } catch (const TException&) {
                // The record stays where it was.
            }
        }
    }
    const bool chosen = code == CVekFileGrid::kNotifyEnter;
    // A blocking list writes the index only on Enter; a non-blocking one writes it on every
    // selection change as well.
    if ((chosen || (code == CVekFileGrid::kNotifySelection && !IsBlocking())) && !m_indexVariable.empty())
        WriteVariable(*m_variables, m_indexVariable, number);
    if (chosen && IsBlocking()) {
        BeginInput();
        EndInput(true);
    }
    return 1;
}

int32_t TVekScrObjFileList::SetValue(std::wstring_view text)
{
    uint32_t n = 0;
    // Only one to nine digits count, and anything else gives 0. "12" moves to record 11, while
    // "0", "1", empty text and non-digits all move to record 0.
    if (!text.empty() && text.size() <= 9 && text.find_first_not_of(L"0123456789") == std::wstring_view::npos) {
        for (wchar_t c : text)
            n = n * 10 + static_cast<uint32_t>(c - L'0');
    }
    GetGrid().SetCurRecord(n == 0 ? 0 : n - 1);
    return 1;
}

void TVekScrObjFileList::Show(bool shown)
{
    (void)Ui::ShowWindow(m_control->GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    if (shown && TakesFocusWhenShown())
        SetFocus();
}

void TVekScrObjFileList::BeginInput()
{
    if (m_inputBegun || IsInputBegun())
        return;
    // The cells are redrawn before both the grid and the control are disabled.
    GetGrid().DrawCells(true);
    (void)Ui::EnableWindow(GetGrid().GetHandle(), false);
    (void)Ui::EnableWindow(m_control->GetHandle(), false);
    const Platform::WindowHandle window = GetMainWindow();
    // The message is posted only when a main window exists.
    if (window != Platform::WindowHandle::None)
        (void)Platform::PostMessage(window, Ui::UM_BRING_TO_FRONT, 0, 0);
    // A non-blocking list is frozen, but m_inputBegun stays false, so its notifications still
    // write the variables.
    if (IsBlocking()) {
        m_inputBegun = true;
        TVekScrBlockObject::BeginInput();
    }
}
