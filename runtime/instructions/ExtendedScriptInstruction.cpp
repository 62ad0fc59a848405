/*
 * Runs one function of a script file through a scripting engine object created from a library
 * loaded for the statement, and reports the outcome in variables 99 and 98. CreateExtendedFunction
 * maps the two-letter code to this one instruction. Execute first resets the status to success,
 * then builds the engine, takes the language and path from argument 1, and loads the file. It then
 * calls the function named by argument 2 with arguments 4 onward as parameters and stores the
 * result as text in the variable of argument 3. Each failure sets status 1 through SetStatus or
 * SetScriptFailure and returns 0.
 */
#include "instructions/ExtendedScriptInstruction.h"

#include "interpreter/TVekInterpreter.h"
#include "shell/ShellLibraries.h"

#include "foundation/RuntimeFolders.h"
#include "platform/Text.h"
#include "scriptengine/ICeScriptEngine.h"

#include <cstdio>
#include <cwchar>

namespace Com = Platform::Com;
using Com::ComPtr;

namespace {

// Gives a blank and the code as eight upper-case hex digits in brackets, e.g. 0x12AB gives "
// [0x000012AB]"; 24 wide characters hold these 13 and the terminator.
std::wstring ResultSuffix(Com::HResult result)
{
    wchar_t text[24];
    std::swprintf(text, sizeof text / sizeof text[0], L" [0x%08X]", static_cast<uint32_t>(result));
    return text;
}

} // namespace

TVekFunction* CreateExtendedFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables)
{
    // The code holds the two letters high byte first, so "ES" is 'E' * 256 + 'S'; any other code
    // returns null.
    if (code == static_cast<uint16_t>(('E' << 8) | 'S'))
        return new TVekFctExtendedExecuteScript(tokens, variables);
    return nullptr;
}

void TVekFctExtendedExecuteScript::SetStatus(uint32_t code, std::wstring text, Com::HResult result)
{
    char digits[16];
    // Width 6 with zero padding: code 1 gives "000001", code 0 gives "000000".
    std::snprintf(digits, sizeof digits, "%0*u", 6, code);
    SetVarText(99, digits);
    // A reported script error adds no bracket, so a script failure whose error object has number 0
    // ends with the plain text.
    if (result != Com::kOk && result != Com::kScriptErrorReported)
        text += ResultSuffix(result);
    SetVarString(98, text);
}

void TVekFctExtendedExecuteScript::SetScriptFailure(std::wstring text, CeScript::ICeScriptError* error,
    Com::HResult result)
{
    // The getters' own results are ignored; number stays 0 when GetNumber fails, which takes the
    // plain-failure path.
    int32_t number = 0;
    (void)error->GetNumber(&number);
    if (number == 0) {
        // The engine failed without saying why: still a failure.
        SetStatus(1, std::move(text), result);
        return;
    }
    std::wstring description;
    int32_t line = 0;
    int32_t column = 0;
    (void)error->GetDescription(&description);
    (void)error->GetLine(&line);
    (void)error->GetColumn(&column);
    wchar_t position[64];
    std::swprintf(position, sizeof position / sizeof position[0], L" (ln %d col %d, rc = %d)", line, column, number);
    SetStatus(1, text + L":" + description + position, Com::kOk);
}

int32_t TVekFctExtendedExecuteScript::Execute()
{
    // Starting at success means 99 is "000000" and 98 empty unless a later step fails.
    SetStatus(0, std::wstring(), Com::kOk);

    // The library is loaded before the engine is made and unloaded after it
    // is released.
    auto library = LoadShellLibrary(kLibraryName);
    ComPtr<CeScript::ICeScriptEngine> engine;
    // A library that does not load is reported as class-not-registered; a success code with a null
    // engine reports the generic failure code, so the bracket never shows 0.
    const Com::HResult created = library.Ok()
        ? Com::CreateServerObject(library.Value(), CeScript::kClassIdEngine, CeScript::kInterfaceIdEngine,
              engine.PutVoid())
        : Com::kClassNotRegistered;
    if (Com::Failed(created) || !engine) {
        SetStatus(1, L"Failed to create scripting engine", Com::Failed(created) ? created : Com::kFail);
        return 0;
    }

    // Runs a failing step's report: the engine's error when it holds one.
    const auto failStep = [&](std::wstring text, Com::HResult result) {
        ComPtr<CeScript::ICeScriptError> error;
        // Only the reported-script-error result asks the engine for its error object; any other
        // code, or a failed or empty GetError, reports the text with the code.
        if (result == Com::kScriptErrorReported && !Com::Failed(engine->GetError(error.Put())) && error)
            SetScriptFailure(std::move(text), error.Get(), result);
        else
            SetStatus(1, std::move(text), result);
    };

    const std::wstring script = GetArgWideString(1, L"");
    std::wstring language;
    std::wstring fileName;
    // "$JScript;calc.js" gives language "JScript" and file "calc.js"; whatever stands before the
    // semicolon goes to Initialize unchecked.
    if (!script.empty() && script[0] == L'$') {
        const size_t semicolon = script.find(L';');
        if (semicolon == std::wstring::npos) {
            SetStatus(1, L"Invalid filename format", Com::kOk);
            return 0;
        }
        language = script.substr(1, semicolon - 1);
        fileName = script.substr(semicolon + 1);
    } else {
        const size_t dot = script.rfind(L'.');
        // Lowering makes the test case-insensitive: "Run.JS" selects JScript, and a name without a
        // dot has an empty extension and fails.
        const std::wstring extension = dot == std::wstring::npos ? std::wstring() : Platform::ToLower(script.substr(dot + 1));
        if (extension == L"js")
            language = L"JScript";
        else if (extension == L"vbs")
            language = L"VBScript";
        else {
            SetStatus(1, L"Invalid file extension", Com::kOk);
            return 0;
        }
        fileName = script;
    }

    Com::HResult step = engine->Initialize(language);
    if (Com::Failed(step)) {
        failStep(L"Unsupported scripting language (" + language + L")", step);
        return 0;
    }
    // A name with any backslash is used as given; otherwise a separator is added when the folder
    // lacks one, so folder "proj" and "calc.js" give "proj\calc.js".
    if (fileName.find(L'\\') == std::wstring::npos) {
        std::wstring folder = GetProjectFolder();
        if (folder.empty() || folder.back() != L'\\')
            folder += L'\\';
        fileName = folder + fileName;
    }
    step = engine->LoadCode(fileName);
    if (Com::Failed(step)) {
        failStep(L"Failed to load script from file \"" + fileName + L"\"", step);
        return 0;
    }

    Com::SafeArray parameters;
    // Arguments from index 4 to the last become the parameters in order; with only three arguments
    // the array is empty.
    for (uint32_t i = 4; i < m_count; ++i)
        parameters.Elements.emplace_back(GetArgWide(i));
    Com::Variant result;
    step = engine->Execute(GetArgWideString(2, L""), &parameters, &result);
    if (Com::Failed(step)) {
        // An unknown function name and this one result code get fixed texts; every other failure
        // goes through failStep, which may add the script error's position.
        if (step == Com::kUnknownName)
            SetStatus(1, L"Unknown function", step);
        else if (step == Com::MakeResult(0x800A01C2))
            SetStatus(1, L"Wrong number of arguments or invalid property assignment", step);
        else
            failStep(L"Error executing script", step);
        return 0;
    }
    // The variable is written only after a successful call and only when argument 3 names one; the
    // result of ToText is ignored.
    if (const std::unique_ptr<TVekVariable> variable = GetArgVariable(3, false)) {
        std::wstring text;
        (void)result.ToText(text);
        TVekInterpreter* interpreter = TVekInterpreter::GetRunning();
        variable->SetText(text, interpreter != nullptr ? interpreter->GetCodePage() : Platform::kAnsiCodePage);
    }
    return 0;
}
