// Divisions: shared readers (styles, the data-file argument, columns); LB;
// ML; CB; FL and FB.
#include "display/DisplayListInstructions.h"

#include "display/IVekScreenHost.h"
#include "display/TVekScrObjFileList.h"
#include "display/TVekScrObjList.h"
#include "display/TVekScrObjMessage.h"
#include "display/TVekScreen.h"
#include "display/TVekFctDisplayStyleDefinition.h"

#include "foundation/CVekFileLogicalCompare.h"
#include "foundation/TException.h"
#include "foundation/TLogicalFiles.h"
#include "foundation/TVekDatabase.h"
#include "foundation/TVekVariable.h"
#include "foundation/TVekVariableTable.h"
#include "interpreter/TVekInterpreter.h"
#include "platform/Text.h"
#include "platform/ui/Display.h"
#include "screen/TVekTextGrid.h"
#include "shell/ParseKeyName.h"

#include <algorithm>
#include <cwctype>

namespace {

// The FB code has 'F' in the high byte and 'B' in the low, the form GetCode() is compared against
// in FileList.
constexpr uint16_t kCodeFB = static_cast<uint16_t>(('F' << 8) | 'B');

// The grids open data files through the running interpreter.
void InstallGridOpener()
{
    // The opener looks up the running interpreter each time it is called, not when it is
    // installed, and answers null when none runs.
    CVekFileGrid::SetDataFileOpener([](std::wstring_view name) -> std::unique_ptr<TVekDatabase> {
        TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
        return interpreter != nullptr ? interpreter->OpenDataFile(name) : nullptr;
    });
}

std::vector<std::string_view> SplitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> fields;
    // Every separator starts a new field, so "a;;b" gives "a", "" and "b", "a;" gives "a" and "",
    // and "" gives one empty field. The result is never empty.
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        fields.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

bool AllDigits(std::string_view text)
{
    // The limit of 9 digits keeps Number from overflowing uint32_t, since 999999999 fits.
    return !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Number expects digits only, as AllDigits checks, and does no checking of its own.
uint32_t Number(std::string_view digits)
{
    uint32_t value = 0;
    for (char c : digits)
        value = value * 10 + static_cast<uint32_t>(c - '0');
    return value;
}

// A list or combo style argument: digits name a style of the table (its
// default when it has none), anything else is an inline description.
CVekListStyleRef EvalListStyle(const TVekFctDisplayV3& function, uint32_t i, bool combo)
{
    CVekStyles& styles = RequireScreenHost().GetStyles();
    const std::string_view text = function.ArgText(i);
    CVekStyles::CListStyle list;
    if (text.empty() || AllDigits(text)) {
        // Empty text asks for style -1. The table answers its default when it has no style of that
        // number.
        const int64_t number = text.empty() ? -1 : Number(text);
        list = combo ? styles.GetComboBoxStyle(number) : styles.GetListBoxStyle(number);
    } else {
        try {
            // A description that does not parse is reported as a bad argument i.
            list = CVekStyles::ParseListStyle(text, true);
        } catch (const TException&) {
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        }
    }
    return CVekListStyleRef{&styles.GetTextStyle(list.TextStyle), list.OwnSelectionColors, list.SelectionText,
        list.SelectionBack};
}

// The name of an optional variable argument ("" when absent or empty);
// TXCeptInterpreterBadParam when it names no variable.
std::string EvalVariableName(const TVekFctDisplayV3& function, uint32_t i)
{
    if (!function.HasArg(i) || function.ArgText(i).empty())
        return {};
    if (!function.GetArgVariable(i, true))
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    return std::string(function.ArgText(i));
}

// The data file argument of LB and CB: "file;value field;columns...".
struct FileArgument {
    std::wstring Name;
    int32_t ValueField = 1;         // 1-based
    std::vector<int32_t> Columns;   // 1-based
    std::vector<uint32_t> Widths;   // the fields' widths in the file
};

FileArgument EvalFileArgument(const TVekFctDisplayV3& function, uint32_t i)
{
    // fields[0] always exists, because SplitAt returns at least one field.
    const std::vector<std::string_view> fields = SplitAt(function.ArgText(i), ';');
    FileArgument file;
    file.Name = TVekFctDisplayV3::MultiByteToCString(fields[0], -1);
    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // An empty name, no running interpreter, or a file that does not open are all reported as a
    // bad argument i.
    std::unique_ptr<TVekDatabase> data = interpreter != nullptr && !file.Name.empty() ? interpreter->OpenDataFile(file.Name) : nullptr;
    if (!data)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    const uint32_t defined = data->GetDescription().GetFieldCount();
    // The description's field count wins. The file's own count is used only when the description
    // defines no fields.
    const uint32_t fieldCount = defined > 0 ? defined : data->GetFieldCount();
    auto field = [&](std::string_view text) {
        // Field numbers are 1-based and must lie within 1..fieldCount, so with 5 fields both "0"
        // and "6" are refused.
        if (!AllDigits(text) || Number(text) == 0 || Number(text) > fieldCount)
            throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
        return static_cast<int32_t>(Number(text));
    };
    // Without a value field the default 1 is kept, unless the file has no fields at all.
    if (fields.size() > 1 && !fields[1].empty())
        file.ValueField = field(fields[1]);
    else if (fieldCount == 0)
        throw TXCeptInterpreterBadParam(static_cast<int32_t>(i));
    for (size_t n = 2; n < fields.size(); ++n) {
        if (!fields[n].empty())
            file.Columns.push_back(field(fields[n]));
    }
    // When no columns are given, the value field alone is shown, so "items;3" shows field 3.
    if (file.Columns.empty())
        file.Columns.push_back(file.ValueField);
    // Widths run parallel to Columns, index for index, and AddGridColumns relies on that.
    for (int32_t column : file.Columns)
        file.Widths.push_back(data->GetFieldWidth(static_cast<uint32_t>(column - 1)));
    return file;
}

// The optional record filter at first, first + 1, first + 2.
CVekFileLogicalCompare EvalFilter(const TVekFctDisplayV3& function, uint32_t first)
{
    CVekFileLogicalCompare filter;
    if (!function.HasArg(first) || function.ArgText(first).empty())
        return filter;
    // LoadFilterCondition answers below 0 for a wrong argument count, and above 0 with the number
    // of the failing argument.
    const int32_t result = function.LoadFilterCondition(first, filter);
    if (result < 0)
        throw TXCeptInterpreterBadParamsNumber();
    if (result > 0)
        throw TXCeptInterpreterBadParam(result);
    return filter;
}

// Columns of a list or combo grid: a field's width in the style's average
// characters, at least 20 pixels; a single column takes the whole width;
// without a width, half of it.
void AddGridColumns(CVekFileGrid& grid, const FileArgument& file, const CVekStyles::CTextStyle& style, int32_t width,
    bool lastTakesRest)
{
    const int32_t average = std::max(style.GetMetrics().AveCharWidth, 1);
    int32_t used = 0;
    for (size_t n = 0; n < file.Columns.size(); ++n) {
        // A field with a width gets that width times the average character, at least 20. At 7
        // pixels, 3 characters give 21, while 2 give 14 and become 20.
        int32_t columnWidth = file.Widths[n] > 0 ? std::max(static_cast<int32_t>(file.Widths[n]) * average, 20) : width / 2;
        if (file.Columns.size() == 1)
            columnWidth = width;
        else if (lastTakesRest && n + 1 == file.Columns.size() && used + columnWidth < width)
            columnWidth = width - used;
        used += columnWidth;
        (void)grid.AddColumn(nullptr, file.Columns[n] - 1, columnWidth);
    }
}

// The text variable's value as wide text ("" without one).
std::wstring VariableText(const TVekFctDisplayV3& function, uint32_t i)
{
    if (!function.HasArg(i) || function.ArgText(i).empty())
        return {};
    std::unique_ptr<TVekVariable> variable = function.GetArgVariable(i, false);
    // A name that does not resolve to a variable gives empty text rather than an error.
    return variable ? TVekFctDisplayV3::MultiByteToCString(variable->GetText(), -1) : std::wstring();
}

// Links a new list object and hands it back; its window is made by the caller.
template <typename T>
T& LinkObject(TVekScreen& screen, std::unique_ptr<T> object, const char* letters)
{
    // The letters are set before the move, since after Link the object is reached only through the
    // returned reference.
    object->SetInstruction(letters);
    return screen.Link(std::move(object));
}

template <typename T>
[[noreturn]] void FailBuild(TVekScreen& screen, T& object)
{
    // The linked object is removed from the screen before throwing, so a control whose window
    // cannot be made leaves nothing behind.
    screen.RemoveScreenObject(object);
    throw TException();
}

} // namespace

// --- LB ---------------------------------------------------------------------------------------

int32_t TVekFctDisplayListBox::Display()
{
    // LB needs at least 13 arguments; the items of the 'S' kind start at argument 13.
    if (GetCount() < 13)
        throw TXCeptInterpreterBadParamsNumber();
    InstallGridOpener();
    // 0 means no item number, and the text variable then picks the item below.
    const uint32_t initial = GetArgUInt16Or(8, 0);
    const std::string textVariable = EvalVariableName(*this, 9);
    const std::string indexVariable = EvalVariableName(*this, 10);
    const bool wrapSwitch = ArgText(11) == "R";
    // The kind is the first letter of argument 12: 'S' lists the arguments and 'F' a data file.
    // Empty means 'S', and any other letter is refused.
    const char kind = ArgText(12).empty() ? 'S' : ArgText(12)[0];
    if (kind != 'S' && kind != 'F')
        throw TXCeptInterpreterBadParam(12);
    FileArgument file;
    CVekFileLogicalCompare filter;
    // The file and the filter are read only for 'F', so for 'S' argument 13 is never checked as a
    // file.
    if (kind == 'F') {
        file = EvalFileArgument(*this, 13);
        filter = EvalFilter(*this, 14);
    }
    const CVekListStyleRef style = EvalListStyle(*this, 6, false);
    const int32_t x = EvalX(2);
    const int32_t y = EvalY(1);
    const int32_t height = EvalHeight(3);
    const int32_t width = EvalWidth(4);
    const bool shown = EvalShowFlag(5);
    const bool enabled = EvalEnableFlag(5);
    (void)EvalTapAction(7);
    const bool blocking = HasBMarker();
    const Gfx::Rect rect = Gfx::Rect::FromSize(x, y, width, height);
    const Ui::WindowHandle parent = RequireScreenHost().GetWindow();

    TVekScreen& screen = GetScreen();
    TVekScrObjListBox* object = nullptr;
    if (kind == 'S') {
        object = &LinkObject(screen,
            std::make_unique<TVekScrObjListBox>(screen, x, y, blocking, *m_variables, textVariable, indexVariable), "LB");
        CVekListBox& list = *object->GetList();
        // "R" in argument 11 sets wrapSwitch, which Create receives inverted.
        if (!list.Create(false, enabled, rect, style, !wrapSwitch, parent, object->GetId()))
            FailBuild(screen, *object);
        // Trailing empty arguments are dropped, then the items are added from the last argument
        // back to 13. With 13 "a", 14 "b" and 15 "", AddItem gets "b" and then "a".
        uint32_t last = GetCount() - 1;
        while (last >= 13 && ArgText(last).empty())
            --last;
        for (uint32_t i = last; i >= 13; --i)
            list.AddItem(ArgText(i));
    } else {
        object = &LinkObject(screen, std::make_unique<TVekScrObjListBox>(screen, x, y, blocking, *m_variables,
            textVariable, indexVariable, file.Name, filter, file.ValueField), "LB");
        CVekFileGrid& grid = *object->GetGrid();
        AddGridColumns(grid, file, *style.Text, width, false);
        GridStyleSet styles;
        styles.CaptionStyles.push_back(style.Text);
        styles.CellStyles.push_back(style.Text);
        // The list always has a border, and is disabled only when the enable flag is off.
        if (!grid.Create(Ui::WS_CHILD | Ui::WS_BORDER | (enabled ? 0u : Ui::WS_DISABLED), rect, styles, false, false,
                false, 0, parent, object->GetId(), wrapSwitch))
            FailBuild(screen, *object);
        grid.SetSelectionColors(style.SelectionText, style.SelectionBack);
    }
    // The hot keys are armed before the empty check, and again after the focus for a blocking
    // list.
    TVekScrBlockObject::ArmInputHotKeys();
    object->SetDeferredShow(shown);
    // An empty list finishes at once, without focus or selection, and the call still returns 1.
    if (object->IsEmpty()) {
        object->FinishEmpty();
        return 1;
    }
    // An item number wins over the text variable. With neither, the list keeps the selection
    // Create gave it.
    if (initial != 0)
        object->SelectByNumber(initial);
    else if (!textVariable.empty())
        object->SelectByText(VariableText(*this, 9));
    object->SetFocus();
    if (object->IsBlocking())
        TVekScrBlockObject::ArmInputHotKeys();
    return 1;
}

// --- ML ---------------------------------------------------------------------------------------

int32_t TVekFctDisplayMenuList::Display()
{
    const uint32_t initial = GetArgUInt16Or(8, 1);
    const std::string indexVariable = EvalVariableName(*this, 9);
    const bool wrapSwitch = ArgText(10) == "R";
    const CVekListStyleRef style = EvalListStyle(*this, 6, false);
    const int32_t x = EvalX(2);
    const int32_t y = EvalY(1);
    const int32_t height = EvalHeight(3);
    const int32_t width = EvalWidth(4);
    const bool shown = EvalShowFlag(5);
    const bool enabled = EvalEnableFlag(5);
    (void)EvalTapAction(7);
    const bool blocking = HasBMarker();

    // Pairs from the last argument back; an action never stands at 11 or before.
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    // The arguments pair text with action, counting back from the last. With 16 arguments the
    // pairs are 14/15 and then 12/13; the loop stops below 12, and the reverse puts the pairs in
    // argument order.
    for (uint32_t action = GetCount() - 1; action >= 12; action -= 2)
        pairs.emplace_back(ArgText(action - 1), ArgText(action));
    std::reverse(pairs.begin(), pairs.end());

    TVekScreen& screen = GetScreen();
    auto& object = LinkObject(screen,
        std::make_unique<TVekScrObjMenuList>(screen, x, y, blocking, *m_variables, indexVariable), "ML");
    CVekListBox& list = object.GetList();
    if (!list.Create(false, enabled, Gfx::Rect::FromSize(x, y, width, height), style, !wrapSwitch,
            RequireScreenHost().GetWindow(), object.GetId()))
        FailBuild(screen, object);
    std::vector<TVekScrObjMenuList::Entry> entries;
    std::vector<std::wstring> texts;
    for (const auto& [text, action] : pairs) {
        TVekScrObjMenuList::Entry entry;
        entry.Action = std::string(action);
        std::string_view shownText = text;
        // A text whose part before the first ';' has two characters is read as a key name.
        // "F1;Pay" parses F1 and shows "Pay", "F1" alone parses and shows "F1", and "Pay;x" is
        // shown whole.
        const size_t semicolon = text.find(';');
        const std::string_view name = text.substr(0, semicolon);
        if (name.size() == 2) {
            entry.Key = ParseKeyName(MultiByteToCString(name, -1));
            if (semicolon != std::string_view::npos)
                shownText = text.substr(semicolon + 1);
        }
        texts.push_back(MultiByteToCString(shownText, list.GetCodePage()));
        entries.push_back(std::move(entry));
    }
    // The texts are added from the last entry back, while the entries stay in argument order.
    for (auto it = texts.rbegin(); it != texts.rend(); ++it)
        list.AddItemText(*it);
    object.SetEntries(std::move(entries));
    TVekScrBlockObject::ArmInputHotKeys();
    object.SetDeferredShow(shown);
    if (list.GetCount() == 0) {
        // Nothing to choose: the script does not wait for it.
        object.TVekScrBlockObject::BeginInput();
        object.EndInput(true);
        return 1;
    }
    (void)object.SetValue(std::to_wstring(initial));
    object.SetFocus();
    return 1;
}

// --- CB ---------------------------------------------------------------------------------------

int32_t TVekFctDisplayComboBox::Display()
{
    InstallGridOpener();
    const uint32_t initial = GetArgUInt16Or(8, 1);
    const std::string textVariable = EvalVariableName(*this, 9);
    const std::string indexVariable = EvalVariableName(*this, 10);
    // The combo shows 5 rows by default, and a drop width of 0 is passed on as given.
    const uint32_t rows = GetArgUInt16Or(11, 5);
    const uint32_t dropWidth = GetArgUInt16Or(12, 0);
    // Only an "F" as the first letter of argument 13 makes the combo editable.
    const bool editable = ArgText(13).substr(0, 1) == "F";
    const char kind = ArgText(14).empty() ? 'S' : ArgText(14)[0];
    if (kind != 'S' && kind != 'F')
        throw TXCeptInterpreterBadParam(14);
    FileArgument file;
    CVekFileLogicalCompare filter;
    if (kind == 'F') {
        file = EvalFileArgument(*this, 15);
        filter = EvalFilter(*this, 16);
    }
    const CVekListStyleRef style = EvalListStyle(*this, 6, true);
    const int32_t x = EvalX(2);
    const int32_t y = EvalY(1);
    int32_t height = EvalHeight(3);
    int32_t width = EvalWidth(4);
    const bool shown = EvalShowFlag(5);
    const bool enabled = EvalEnableFlag(5);
    (void)EvalTapAction(7);
    // The default size is 50 pixels wide and the height of one 'W' in the style's font.
    if (width == 0)
        width = 50;
    if (height == 0)
        height = style.Text->GetTextExtent(L"W").Height;
    const Ui::WindowHandle parent = RequireScreenHost().GetWindow();
    const Gfx::Rect rect = Gfx::Rect::FromSize(x, y, width, height);

    TVekScreen& screen = GetScreen();
    auto& object = LinkObject(screen,
        std::make_unique<TVekScrObjComboBox>(screen, x, y, *m_variables, textVariable, indexVariable), "CB");
    if (kind == 'S') {
        CVekComboBox& combo = object.MakeTextCombo();
        if (!combo.Create(false, enabled, rect, style, static_cast<int32_t>(rows), static_cast<int32_t>(dropWidth),
                editable, parent, object.GetId()))
            FailBuild(screen, object);
        // As in LB, trailing empty arguments are dropped and the items are added from the last
        // argument back, here down to 15.
        uint32_t last = GetCount() - 1;
        while (last >= 15 && ArgText(last).empty())
            --last;
        for (uint32_t i = last; i >= 15; --i)
            combo.GetList().AddItem(ArgText(i));
    } else {
        // The value field is 1-based in the argument and passed 0-based here. The columns are
        // added before Create.
        CVekFileComboBox& combo = object.MakeFileCombo(file.Name, filter, file.ValueField - 1);
        // The columns fill the drop width when one is given, otherwise the field width, and the
        // last column takes what is left.
        AddGridColumns(combo.GetGrid(), file, *style.Text, dropWidth > 0 ? static_cast<int32_t>(dropWidth) : width, true);
        if (!combo.Create(false, enabled, rect, style, static_cast<int32_t>(rows), static_cast<int32_t>(dropWidth),
                editable, parent, object.GetId()))
            FailBuild(screen, object);
    }
    object.SetDeferredShow(shown);
    // An empty combo finishes at once without focus or selection, as in LB.
    if (object.GetCombo()->GetItemCount() == 0) {
        object.FinishEmpty();
        return 1;
    }
    if (initial != 0)
        object.SelectByNumber(initial);
    else if (!textVariable.empty())
        object.SelectByText(VariableText(*this, 9));
    object.SetFocus();
    return 1;
}

// --- FL and FB --------------------------------------------------------------------------------

int32_t TVekFctDisplayFileList::Display()
{
    InstallGridOpener();
    IVekScreenHost& host = RequireScreenHost();
    CVekStyles& styles = host.GetStyles();
    TVekScreen& screen = GetScreen();
    TVekListDecoration& decoration = screen.GetListDecoration();
    // FB is the short form, and any other code takes the FL path.
    const bool shortForm = GetCode() == kCodeFB;

    std::string indexVariable;
    std::wstring dataFile;
    std::vector<int32_t> columns;
    bool captionRow = false;
    bool footerLine = false;
    bool horizontalBar = false;
    bool verticalBar = false;
    uint32_t fixedColumns = 0;
    CVekFileLogicalCompare filter;
    CVekStyles::CFileListStyle listStyle;
    const CVekStyles::CFileListStyle* chosenStyle = nullptr;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool shown = true;
    bool enabled = true;
    bool blocking = true;
    bool refreshFooterLine = false;
    const TVekTextGridValues grid = TVekTextGrid::Get();

    if (shortForm) {
        // The kept definitions are reset even when a later argument fails.
        decoration.Columns.clear();
        decoration.FooterStyle = std::make_unique<CVekStyles::CTextStyle>(styles.GetTextStyle(2));
        decoration.FooterText = L"%4r/%4R";
        // FB sits at the grid's left origin and ends 2 pixels short of the right screen edge.
        // Argument 2 gives both its top and its first row, and its height is one grid line per row
        // from first to last, at least one: rows 3 to 7 give 5 lines.
        dataFile = GetArgWideString(1, L"");
        y = EvalY(2);
        const uint32_t first = GetArgUInt16Or(2, 1);
        const uint32_t last = HasArg(3) && !ArgText(3).empty() ? GetArgUInt16(3) : 10;
        footerLine = ArgText(4).substr(0, 1) == "Y";
        x = static_cast<int32_t>(grid.LeftOrigin);
        width = Ui::Display::GetScreenSize().Width - x - 2;
        const int64_t lines = std::max<int64_t>(int64_t(last) - int64_t(first) + 1, 1);
        height = static_cast<int32_t>(grid.LineHeight * lines);
        // The area without its footer line, its last row included.
        screen.ClearScreenArea(static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(x + width + 1),
            static_cast<uint32_t>(y + height));
        // The footer line is added only after the clear, so the cleared area leaves out the footer
        // line.
        if (footerLine)
            height += static_cast<int32_t>(grid.LineHeight);
        // Every argument from 6 on is read as a column number.
        for (uint32_t i = 6; i < GetCount(); ++i)
            columns.push_back(static_cast<int32_t>(GetArgUInt16(i)));
        refreshFooterLine = footerLine;
        // FB takes the own style kept by the style definition. When that is null, the built-in
        // look below applies.
        chosenStyle = TVekFctDisplayStyleDefinition::GetFileListOwnStyle();
    } else {
        // FL needs at least 9 arguments.
        if (GetCount() < 9)
            throw TXCeptInterpreterBadParamsNumber();
        indexVariable = EvalVariableName(*this, 8);
        dataFile = GetArgWideString(9, L"");
        // Column numbers stop at the first field that is not all digits, so "1;3;x;5" gives 1 and
        // 3.
        for (std::string_view field : SplitAt(ArgText(10), ';')) {
            if (!AllDigits(field))
                break;
            columns.push_back(static_cast<int32_t>(Number(field)));
        }
        // The caption row is on when argument 11 is absent, empty or starts with 'Y'.
        captionRow = !HasArg(11) || ArgText(11).empty() || ArgText(11)[0] == 'Y';
        footerLine = ArgText(12).substr(0, 1) == "Y";
        const std::string_view bars = ArgText(13);
        // Argument 13 may hold h/H and v/V in any order, so "hv" asks for both bars.
        horizontalBar = bars.find_first_of("hH") != std::string_view::npos;
        verticalBar = bars.find_first_of("vV") != std::string_view::npos;
        fixedColumns = HasArg(14) && !ArgText(14).empty() ? GetArgUInt16(14) : 0;
        if (HasArg(15) && !ArgText(15).empty())
            filter = EvalFilter(*this, 15);
        const std::string_view styleText = ArgText(6);
        if (styleText.empty() || styleText.find_first_not_of("0123456789") == std::string_view::npos) {
            // Digits or empty text name a style of the table. More than 9 digits ask for -1, as
            // empty text does, which keeps Number from overflowing.
            chosenStyle = &styles.GetFileListStyle(styleText.empty() || styleText.size() > 9 ? -1 : Number(styleText));
        } else {
            listStyle = CVekStyles::ParseFileListStyle(styleText, true);
            chosenStyle = &listStyle;
        }
        x = EvalX(2);
        y = EvalY(1);
        height = EvalHeight(3);
        width = EvalWidth(4);
        shown = EvalShowFlag(5);
        enabled = EvalEnableFlag(5);
        (void)EvalTapAction(7);
        blocking = HasBMarker();
    }

    TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
    // The data file must be known among the interpreter's logical files. Otherwise variable 99
    // gets "1" and nothing is built.
    TFileDescription* entry = interpreter != nullptr && !dataFile.empty()
        ? interpreter->GetLogicalFiles().Find(dataFile, true) : nullptr;
    // The result code goes into variable 99, shared when possible and otherwise through the
    // variable's bytes. A missing variable 99 is passed over.
    auto setReturnCode = [&](std::string_view code) {
        if (m_variables->SetShared(99, code))
            return;
        if (std::unique_ptr<TVekVariable> result = m_variables->GetVariable(99))
            result->SetBytes(code);
    };
    if (entry == nullptr) {
        setReturnCode("1");
        return 1;
    }
    setReturnCode("0");
    if (columns.empty()) {
        // When no columns are given, every field of the file is shown, from 1 to the file's field
        // count.
        for (uint32_t field = 1; field <= entry->GetFieldCount(); ++field)
            columns.push_back(static_cast<int32_t>(field));
    }

    // The style: the given one, else the short list's, else its built-in look.
    CVekStyles::CFileListStyle builtIn;
    // Only FB can reach this with a null style, when no own style is kept.
    if (chosenStyle == nullptr) {
        builtIn.GridLineColor = 0xC0C0C0;
        builtIn.CaptionStyles = {9011};
        builtIn.CellsByRecord = 1;
        builtIn.CellStyles = {9011};
        chosenStyle = &builtIn;
    }
    GridStyleSet gridStyles;
    gridStyles.GridLineColor = chosenStyle->GridLineColor;
    for (int32_t number : chosenStyle->CaptionStyles)
        gridStyles.CaptionStyles.push_back(&styles.GetTextStyle(number));
    gridStyles.CellsByRecord = chosenStyle->CellsByRecord != 0;
    for (int32_t number : chosenStyle->CellStyles)
        gridStyles.CellStyles.push_back(&styles.GetTextStyle(number));
    const CVekStyles::CTextStyle& unitStyle =
        styles.GetTextStyle(chosenStyle->CellStyles.empty() ? -1 : chosenStyle->CellStyles.front());
    // The unit is half the width of 'W' in the first cell style, or in style -1 when there is
    // none.
    const int32_t unit = unitStyle.GetTextExtent(L"W").Width / 2;

    auto& object = LinkObject(screen, std::make_unique<TVekScrObjFileList>(screen, x, y, blocking, *m_variables,
        indexVariable, dataFile, filter), shortForm ? "FB" : "FL");
    CVekFileGrid& fileGrid = object.GetGrid();
    // interpreter is not null here, since entry could only have been found through it.
    std::unique_ptr<TVekDatabase> file = interpreter->OpenDataFile(dataFile);
    // The current record is remembered before the file is read for widths, and restored on the
    // grid once the grid exists.
    const uint32_t startRecord = file ? file->GetCurrentRecord() : 0;
    // A single column takes the whole width and the last kept header's title. With several
    // columns, the columns are added only when the file opens.
    if (columns.size() == 1) {
        const std::string* title = nullptr;
        std::string titleBytes;
        if (!decoration.Columns.empty()) {
            titleBytes = Platform::WideToAnsi(decoration.Columns.back().Title, GetScriptCodePage());
            title = &titleBytes;
        }
        (void)fileGrid.AddColumn(title, columns.front() - 1, width);
    } else if (file) {
        int32_t used = 0;
        for (size_t j = 0; j < columns.size(); ++j) {
            const TVekListDecoration::Column* header = j < decoration.Columns.size() ? &decoration.Columns[j] : nullptr;
            int32_t columnWidth = header != nullptr ? header->Width : 0;
            if (columnWidth == 0) {
                const uint32_t fieldWidth = file->GetFieldWidth(static_cast<uint32_t>(columns[j] - 1));
                // Without a kept header width, a column is sized from its field: a 10-character
                // field with a 6-pixel unit gives 63. Without a field width it takes half the
                // list, at least 20 pixels.
                columnWidth = fieldWidth > 0 ? std::max(static_cast<int32_t>(fieldWidth) * unit + 3, 20)
                                             : std::max(width / 2, 20);
            }
            // The last column stretches to fill the list's width but is never shrunk.
            if (j + 1 == columns.size() && used + columnWidth < width)
                columnWidth = width - used;
            used += columnWidth;
            std::string title;
            if (header != nullptr)
                title = Platform::WideToAnsi(header->Title, GetScriptCodePage());
            (void)fileGrid.AddColumn(header != nullptr ? &title : nullptr, columns[j] - 1, columnWidth);
        }
    }
    // The file is closed before the grid is made; only the widths and the start record were needed
    // from it.
    file.reset();

    // A kept footer style wins; otherwise text style 9002 is used.
    const CVekStyles::CTextStyle* footerLook =
        decoration.FooterStyle ? decoration.FooterStyle.get() : &styles.GetTextStyle(9002);
    if (!object.GetControl().Create(enabled, Gfx::Rect::FromSize(x, y, width, height), gridStyles, footerLook,
            decoration.FooterText, captionRow, footerLine, static_cast<int32_t>(fixedColumns), horizontalBar,
            verticalBar, host.GetWindow(), object.GetId()))
        FailBuild(screen, object);
    if (refreshFooterLine) {
        // A static text on the footer line is laid out again over the list.
        TVekScrObject* below = screen.FindScreenObjectAt(x, y + height - static_cast<int32_t>(grid.LineHeight));
        if (below != nullptr && below->GetKind() == TVekScrObject::kKindStaticText) {
            CVekStaticText& text = static_cast<TVekScrObjMessage*>(below)->GetStaticText();
            std::wstring content = text.GetText();
            while (!content.empty() && std::iswspace(static_cast<wint_t>(content.back())))
                content.pop_back();
            text.SetText(content);
        }
    }
    object.SetDeferredShow(shown);
    // The grid starts on the record that was current when the file was opened above.
    fileGrid.SetCurRecord(startRecord);
    TVekScrBlockObject::ArmInputHotKeys();
    object.SetFocus();
    return 1;
}
