// Divisions: what the lists share; the list box; the menu list; the combo box.
#include "display/TVekScrObjList.h"

#include "display/TVekFctDisplayV3.h"
#include "display/TVekScrObjMessage.h"
#include "display/TVekScreen.h"

#include "foundation/TException.h"
#include "foundation/TVekDatabase.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/Text.h"
#include "platform/ui/Dump.h"
#include "platform/ui/WindowCalls.h"

#include <cstdio>

namespace {

uint32_t DigitsValue(std::wstring_view text)
{
    // Only one to nine decimal digits are accepted, so the value fits in 32 bits. "12" gives 12,
    // while "", "1a" and "-3" give 0, which the selectors treat as the first entry.
    if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring_view::npos)
        return 0;
    uint32_t value = 0;
    for (wchar_t c : text)
        value = value * 10 + static_cast<uint32_t>(c - L'0');
    return value;
}

std::string ToScriptBytes(std::wstring_view text, int32_t codePage)
{
    // A negative code page means the script's. If the conversion to that page fails, the ANSI
    // conversion is used instead.
    const unsigned page = codePage < 0 ? GetScriptCodePage() : static_cast<unsigned>(codePage);
    auto bytes = Platform::WideToCodePage(text, page);
    return bytes.Ok() ? std::move(bytes.Value()) : Platform::WideToAnsi(text);
}

// A field of a record of a data file by its logical name; "" when it cannot be read.
std::string ReadRecordField(std::wstring_view dataFile, int64_t record, uint32_t field)
{
    // A record below 0 gives an empty field.
    if (record < 0)
        return {};
    std::unique_ptr<TVekDatabase> file = CVekFileGrid::OpenDataFile(dataFile);
    if (!file)
        return {};
    try {
        TVekDatabase::BatchScope batch(*file);
        // The current record is remembered and restored, so the read leaves it where it was.
        const uint32_t remembered = file->GetCurrentRecord();
        std::string value;
        if (file->GoToRecord(static_cast<uint32_t>(record))) {
            char buffer[CVekFileComboBox::kFieldBuffer];
            // ReadField's return value is the byte count taken into value. A failed GoToRecord
            // leaves the value empty.
            value.assign(buffer, file->ReadField(field, buffer, sizeof buffer));
        }
        (void)file->GoToRecord(remembered);
        return value;
    } catch (const TException&) {
        return {};
    }
}

} // namespace

// --- What the lists share ---------------------------------------------------------------------

TVekScrObjListBase::TVekScrObjListBase(TVekScreen& owner, int32_t x, int32_t y, int32_t kind, bool blocking,
    TVekVariableTable& variables)
    : TVekScrBlockObject(owner, x, y, kind, blocking)
    , m_variables(&variables)
{
}

std::string TVekScrObjListBase::FormatNumber(int64_t n)
{
    char text[24];
    // The number is padded with zeros to six digits: 5 gives "000005" and 0 gives "000000". Wider
    // numbers are written in full.
    std::snprintf(text, sizeof text, "%0*lld", 6, static_cast<long long>(n));
    return text;
}

void TVekScrObjListBase::Write(const std::string& name, std::string_view bytes)
{
    // With an empty name nothing is written, so a statement without a text or index variable
    // writes only the numbered ones.
    if (!name.empty())
        WriteVariable(*m_variables, name, bytes);
}

void TVekScrObjListBase::WriteSystem(uint32_t number, std::string_view bytes)
{
    WriteNumbered(*m_variables, number, bytes);
}

// --- The list box -----------------------------------------------------------------------------

TVekScrObjListBox::TVekScrObjListBox(TVekScreen& owner, int32_t x, int32_t y, bool blocking,
    TVekVariableTable& variables, std::string textVariable, std::string indexVariable)
    : TVekScrObjListBase(owner, x, y, kKind, blocking, variables)
    , m_list(std::make_unique<CVekListBox>(this, nullptr))
    , m_textVariable(std::move(textVariable))
    , m_indexVariable(std::move(indexVariable))
{
}

TVekScrObjListBox::TVekScrObjListBox(TVekScreen& owner, int32_t x, int32_t y, bool blocking,
    TVekVariableTable& variables, std::string textVariable, std::string indexVariable, std::wstring_view dataFile,
    const CVekFileLogicalCompare& filter, int32_t valueField)
    : TVekScrObjListBase(owner, x, y, kKind, blocking, variables)
    , m_grid(std::make_unique<CVekFileGrid>(dataFile, this, filter))
    , m_textVariable(std::move(textVariable))
    , m_indexVariable(std::move(indexVariable))
    , m_valueField(valueField)
    , m_dataFile(dataFile)
{
}

TVekScrObjListBox::~TVekScrObjListBox() = default;

Ui::Window* TVekScrObjListBox::GetControl()
{
    return m_list ? static_cast<Ui::Window*>(m_list.get()) : m_grid.get();
}

bool TVekScrObjListBox::IsEmpty() const
{
    return m_list ? m_list->GetCount() == 0 : m_grid->GetRowCount() == 0;
}

void TVekScrObjListBox::SelectByNumber(uint32_t n)
{
    if (m_list) {
        // A number outside 1 to the count selects the first entry; 3 selects index 2.
        const int32_t index = n >= 1 && n <= static_cast<uint32_t>(m_list->GetCount()) ? static_cast<int32_t>(n - 1) : 0;
        if (index != m_list->GetSelection())
            m_list->SetSelection(index);
        // The selection is scrolled into view whether or not it changed.
        m_list->EnsureVisible(m_list->GetSelection());
    } else {
        // The grid takes a 0-based record, so 0 and 1 both pick record 0.
        m_grid->SetCurRecord(n == 0 ? 0 : n - 1);
    }
    // A blocking list is not notified here. A non-blocking one updates its variables as if the
    // user had moved the selection.
    if (!IsBlocking())
        (void)OnNotify(CVekListBox::kNotifySelection, 0);
}

void TVekScrObjListBox::SelectByText(std::wstring_view text)
{
    if (m_list)
        (void)m_list->SelectString(text);
    else
        m_grid->FindRecord(static_cast<uint32_t>(m_valueField - 1), text);
    if (!IsBlocking())
        (void)OnNotify(CVekListBox::kNotifySelection, 0);
}

void TVekScrObjListBox::FinishEmpty()
{
    // The base BeginInput is called directly, so the control is not disabled. The input then ends
    // at once with an empty text and the index "000000".
    TVekScrBlockObject::BeginInput();
    Write(m_textVariable, "");
    Write(m_indexVariable, FormatNumber(0));
    EndInput(true);
}

std::string TVekScrObjListBox::ReadValue()
{
    if (m_list) {
        const int32_t codePage = m_list->GetCodePage();
        // No selection (-1) gives an empty value; otherwise the selected text is converted in the
        // list's code page.
        return m_list->GetSelection() < 0 ? std::string() : ToScriptBytes(m_list->GetSelText(), codePage);
    }
    // A file list reads the value field of the grid's current record from the data file.
    return ReadRecordField(m_dataFile, m_grid->GetCurRecord(), static_cast<uint32_t>(m_valueField - 1));
}

int32_t TVekScrObjListBox::OnNotify(uint32_t code, uintptr_t)
{
    // Once the input has begun, events are ignored, so a blocking list keeps the variables from
    // its choice.
    if (IsSpeechEvent(code) || IsInputBegun())
        return 0;
    // The numbers from both the list and the grid are made 1-based. No selection (-1) becomes 0,
    // written "000000".
    const int64_t n = m_list ? int64_t(m_list->GetSelection()) + 1 : m_grid->GetCurRecord() + 1;
    const std::string value = ReadValue();
    Write(m_textVariable, value);
    WriteSystem(97, value);
    const std::string number = FormatNumber(n);
    Write(m_indexVariable, number);
    WriteSystem(96, number);
    // Only Enter ends a blocking list; moving the selection only updates the variables.
    if (code == CVekListBox::kNotifyEnter && IsBlocking()) {
        BeginInput();
        EndInput(true);
    }
    return 1;
}

void TVekScrObjListBox::SetFocus()
{
    if (Ui::Window* control = GetControl())
        (void)Ui::SetFocus(control->GetHandle());
}

int32_t TVekScrObjListBox::SetValue(std::wstring_view text)
{
    SelectByNumber(DigitsValue(text));
    return 1;
}

void TVekScrObjListBox::Show(bool shown)
{
    if (Ui::Window* control = GetControl())
        (void)Ui::ShowWindow(control->GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    if (shown && TakesFocusWhenShown())
        SetFocus();
}

void TVekScrObjListBox::BeginInput()
{
    if (!IsBlocking() || IsInputBegun())
        return;
    if (m_grid)
        m_grid->DrawCells(true);
    if (Ui::Window* control = GetControl())
        (void)Ui::EnableWindow(control->GetHandle(), false);
    TVekScrBlockObject::BeginInput();
}

// --- The menu list ----------------------------------------------------------------------------

TVekScrObjMenuList::TVekScrObjMenuList(TVekScreen& owner, int32_t x, int32_t y, bool blocking,
    TVekVariableTable& variables, std::string indexVariable)
    : TVekScrObjListBase(owner, x, y, kKind, blocking, variables)
    , m_indexVariable(std::move(indexVariable))
{
}

TVekScrObjMenuList::~TVekScrObjMenuList() = default;

void TVekScrObjMenuList::SetFocus()
{
    (void)Ui::SetFocus(m_list.GetHandle());
}

void TVekScrObjMenuList::RunChosenEntry()
{
    // The hot keys are disarmed before the entry is checked, even when nothing is chosen.
    DisarmInputHotKeys();
    const int32_t chosen = m_list.GetSelection();
    // No selection, or a selection past the entries, leaves the menu open.
    if (chosen < 0 || chosen >= static_cast<int32_t>(m_entries.size()))
        return;
    const bool blocking = IsBlocking();
    BeginInput();
    // The index is 1-based: the third entry writes "000003".
    Write(m_indexVariable, FormatNumber(chosen + 1));
    // The branch itself moves the script on: the input ends without resuming.
    (void)RunTapAction({TapAction::Kind::Branch, m_entries[static_cast<size_t>(chosen)].Action});
    // A blocking menu ends its input without resuming. A non-blocking menu only runs the branch.
    if (blocking)
        EndInput(false);
}

int32_t TVekScrObjMenuList::OnNotify(uint32_t code, uintptr_t)
{
    if (IsSpeechEvent(code) || IsInputBegun())
        return 0;
    if (code == CVekListBox::kNotifyEnter)
        RunChosenEntry();
    return 1;
}

int32_t TVekScrObjMenuList::OnKey(uint32_t code)
{
    // Lower-case letters are folded, so 'b' matches an entry key 'B'. A key of 0 never matches,
    // and the first matching entry wins.
    if (code >= 'a' && code <= 'z')
        code -= 'a' - 'A';
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].Key != 0 && m_entries[i].Key == code && !IsInputBegun()) {
            m_list.SetSelection(static_cast<int32_t>(i));
            RunChosenEntry();
            break;
        }
    }
    return 1;
}

int32_t TVekScrObjMenuList::SetValue(std::wstring_view text)
{
    const uint32_t n = DigitsValue(text);
    // Text that is out of range or not digits selects the first entry, and no action runs.
    m_list.SetSelection(n >= 1 && n <= static_cast<uint32_t>(m_list.GetCount()) ? static_cast<int32_t>(n - 1) : 0);
    m_list.EnsureVisible(m_list.GetSelection());
    return 1;
}

void TVekScrObjMenuList::Show(bool shown)
{
    (void)Ui::ShowWindow(m_list.GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
    if (shown && TakesFocusWhenShown())
        SetFocus();
}

void TVekScrObjMenuList::BeginInput()
{
    if (!IsBlocking() || IsInputBegun())
        return;
    (void)Ui::EnableWindow(m_list.GetHandle(), false);
    TVekScrBlockObject::BeginInput();
}

void TVekScrObjMenuList::DescribeState(Ui::DumpWriter& writer) const
{
    TVekScrBlockObject::DescribeState(writer);
    // The actions are joined with commas, e.g. "L1,L2".
    std::string actions;
    for (const Entry& entry : m_entries)
        actions += (actions.empty() ? "" : ",") + entry.Action;
    writer.Field("actions", actions);
}

// --- The combo box ----------------------------------------------------------------------------

TVekScrObjComboBox::TVekScrObjComboBox(TVekScreen& owner, int32_t x, int32_t y, TVekVariableTable& variables,
    std::string textVariable, std::string indexVariable)
    : TVekScrObjListBase(owner, x, y, kKindPlain, false, variables)
    , m_textVariable(std::move(textVariable))
    , m_indexVariable(std::move(indexVariable))
{
}

TVekScrObjComboBox::~TVekScrObjComboBox()
{
    // The drop-downs are children of the main window: they go first.
    m_fileCombo.reset();
    m_combo.reset();
}

CVekComboBox& TVekScrObjComboBox::MakeTextCombo()
{
    m_combo = std::make_unique<CVekComboBox>(this);
    return *m_combo;
}

CVekFileComboBox& TVekScrObjComboBox::MakeFileCombo(std::wstring_view dataFile, const CVekFileLogicalCompare& filter,
    int32_t valueField)
{
    // The value field is kept for SelectByText.
    m_valueField = valueField;
    m_fileCombo = std::make_unique<CVekFileComboBox>(this, dataFile, filter, valueField);
    return *m_fileCombo;
}

CVekComboBoxBase* TVekScrObjComboBox::GetCombo()
{
    // The text combo is preferred when both exist; null is returned when neither was made.
    return m_combo ? static_cast<CVekComboBoxBase*>(m_combo.get()) : m_fileCombo.get();
}

void TVekScrObjComboBox::SelectByNumber(uint32_t n)
{
    // A number of 0 selects the first entry in both kinds. The file combo also falls back to row 0
    // past its last row.
    if (m_combo)
        m_combo->SelectIndex(n >= 1 ? static_cast<int32_t>(n - 1) : 0); // tells OnSelectionChosen: 0x603
    else if (m_fileCombo)
        m_fileCombo->GetGrid().SetCurrent(n >= 1 && n <= m_fileCombo->GetGrid().GetRowCount() ? n - 1 : 0);
}

void TVekScrObjComboBox::SelectByText(std::wstring_view text)
{
    if (m_combo) {
        // A match goes through the combo's own chosen-selection path. With no match the variables
        // are still written, from whatever selection the list holds.
        if (m_combo->GetList().SelectString(text))
            m_combo->OnSelectionChosen();
        else
            (void)OnNotify(CVekComboBoxBase::kNotifySelection, 0);
    } else if (m_fileCombo) {
        // Unlike the list box, the value field is passed as stored, not less one.
        m_fileCombo->SetCurRecord(static_cast<uint32_t>(m_valueField), text);
    }
}

void TVekScrObjComboBox::FinishEmpty()
{
    // An empty combo is disabled and its variables are cleared; there is no input to end.
    if (CVekComboBoxBase* combo = GetCombo())
        combo->SetEnabled(false);
    Write(m_textVariable, "");
    Write(m_indexVariable, FormatNumber(0));
}

int32_t TVekScrObjComboBox::OnNotify(uint32_t code, uintptr_t)
{
    // A combo is built non-blocking, so every selection change writes its variables, with n 0 when
    // nothing is selected.
    if (IsSpeechEvent(code))
        return 0;
    std::string value;
    int64_t n = 0;
    if (m_combo) {
        const CVekListBox& list = m_combo->GetList();
        n = list.GetSelection() + 1;
        value = list.GetSelection() < 0 ? std::string() : ToScriptBytes(list.GetSelText(), list.GetCodePage());
    } else if (m_fileCombo) {
        n = m_fileCombo->GetGrid().GetCurRecord() + 1;
        value = m_fileCombo->ReadShownField();
    }
    Write(m_textVariable, value);
    Write(m_indexVariable, FormatNumber(n));
    return 1;
}

void TVekScrObjComboBox::SetFocus()
{
    if (CVekComboBoxBase* combo = GetCombo())
        (void)Ui::SetFocus(combo->GetEdit().GetHandle());
}

int32_t TVekScrObjComboBox::SetValue(std::wstring_view text)
{
    SelectByNumber(DigitsValue(text));
    return 1;
}

void TVekScrObjComboBox::Show(bool shown)
{
    CVekComboBoxBase* combo = GetCombo();
    if (combo == nullptr)
        return;
    // The drop-down is a child of the main window, not of the combo, so hiding closes it first.
    if (!shown)
        combo->ShowDropDown(false, false);
    (void)Ui::ShowWindow(combo->GetHandle(), shown ? Ui::ShowMode::Show : Ui::ShowMode::Hide);
}
