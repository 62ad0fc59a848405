/*
 * Turns a two-letter display code into a newly allocated instruction object, and marks which
 * thread runs it. Code packs the letters into one 16-bit value for the case labels, and Make
 * allocates the chosen type with new, so the caller owns the returned raw pointer. The first
 * switch picks the type and returns nullptr for an unlisted code before anything is allocated. The
 * second switch sends BL, LF, LH, SD, SE and WP to the other thread, and every other created
 * object to the user-interface thread.
 */
#include "display/DisplayFamily.h"

#include "display/DisplayButtonInstructions.h"
#include "display/DisplayFormInstructions.h"
#include "display/DisplayInputInstructions.h"
#include "display/DisplayListInstructions.h"
#include "display/DisplayPictureInstructions.h"
#include "display/DisplayTextInstructions.h"
#include "display/TVekFctDisplayDefineStatusElement.h"
#include "display/TVekFctDisplayDxCamera.h"
#include "display/TVekFctDisplayStyleDefinition.h"

#include <memory>

namespace {

// Code('P', 'B') is 0x5042, with the first letter in the high byte. Casting through uint8_t keeps
// a char above 127 from sign-extending into the high bits, and constexpr lets the result serve as
// a case label.
constexpr uint16_t Code(char first, char second)
{
    return static_cast<uint16_t>((static_cast<uint8_t>(first) << 8) | static_cast<uint8_t>(second));
}

// Every instruction type is built with the same four constructor arguments, which is what lets a
// single template serve all the cases.
template <typename T>
TVekFunction* Make(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables, TVekDisplayContext& display)
{
    return new T(code, tokens, variables, display);
}

} // namespace

TVekFunction* CreateDisplayFunction(uint16_t code, TVekTokenList& tokens, TVekVariableTable& variables,
    TVekDisplayContext& display)
{
    TVekFunction* function = nullptr;
    // DI and TI, FB and FL, and MT and ST each share one type. The code passed to the constructor
    // is what separates each pair.
    switch (code) {
    case Code('B', 'I'): function = Make<TVekFctDisplayBarcodeInput>(code, tokens, variables, display); break;
    case Code('C', 'I'): function = Make<TVekFctDisplayCashInput>(code, tokens, variables, display); break;
    case Code('D', 'I'): case Code('T', 'I'):
        function = Make<TVekFctDisplayDateInput>(code, tokens, variables, display);
        break;
    case Code('S', 'I'): function = Make<TVekFctDisplaySpinInput>(code, tokens, variables, display); break;
    case Code('B', 'L'): function = Make<TVekFctDisplayBacklight>(code, tokens, variables, display); break;
    case Code('B', 'T'): function = Make<TVekFctDisplayMovingText>(code, tokens, variables, display); break;
    case Code('C', 'B'): function = Make<TVekFctDisplayComboBox>(code, tokens, variables, display); break;
    case Code('F', 'B'): case Code('F', 'L'):
        function = Make<TVekFctDisplayFileList>(code, tokens, variables, display);
        break;
    case Code('L', 'B'): function = Make<TVekFctDisplayListBox>(code, tokens, variables, display); break;
    case Code('M', 'L'): function = Make<TVekFctDisplayMenuList>(code, tokens, variables, display); break;
    case Code('C', 'L'): function = Make<TVekFctDisplayClearLine>(code, tokens, variables, display); break;
    case Code('C', 'S'): function = Make<TVekFctDisplayClearScreen>(code, tokens, variables, display); break;
    case Code('E', 'F'): function = Make<TVekFctDisplayEndOfForm>(code, tokens, variables, display); break;
    case Code('G', 'G'): function = Make<TVekFctDisplayGauge>(code, tokens, variables, display); break;
    case Code('I', 'I'): function = Make<TVekFctDisplayInkInput>(code, tokens, variables, display); break;
    case Code('L', 'F'): function = Make<TVekFctDisplayListFooter>(code, tokens, variables, display); break;
    case Code('L', 'H'): function = Make<TVekFctDisplayListHeader>(code, tokens, variables, display); break;
    case Code('M', 'B'): function = Make<TVekFctDisplayMessageBox>(code, tokens, variables, display); break;
    case Code('P', 'C'): function = Make<TVekFctDisplayPicture>(code, tokens, variables, display); break;
    case Code('M', 'T'): case Code('S', 'T'):
        function = Make<TVekFctDisplayStaticText>(code, tokens, variables, display);
        break;
    case Code('S', 'D'): function = Make<TVekFctDisplayStyleDefinition>(code, tokens, variables, display); break;
    case Code('S', 'F'): function = Make<TVekFctDisplayStartOfForm>(code, tokens, variables, display); break;
    case Code('S', 'E'): function = Make<TVekFctDisplayDefineStatusElement>(code, tokens, variables, display); break;
    case Code('S', 'H'): function = Make<TVekFctDisplayShape>(code, tokens, variables, display); break;
    case Code('W', 'P'): function = Make<TVekFctDisplayWallpaper>(code, tokens, variables, display); break;
    case Code('B', 'M'): function = Make<TVekFctDisplayButtonMenu>(code, tokens, variables, display); break;
    case Code('P', 'B'): function = Make<TVekFctDisplayPushButton>(code, tokens, variables, display); break;
    case Code('K', 'B'): function = Make<TVekFctDisplayCheckBox>(code, tokens, variables, display); break;
    case Code('R', 'B'): function = Make<TVekFctDisplayRadioButton>(code, tokens, variables, display); break;
    case Code('P', 'I'): function = Make<TVekFctDisplayPictureInput>(code, tokens, variables, display); break;
    case Code('Z', 'Z'): function = Make<TVekFctDisplayDxCamera>(code, tokens, variables, display); break;
    default:
        // No object is created here, so the thread switch below is never reached with a null
        // function.
        return nullptr;
    }
    // The default branch covers every created type not listed here, so any new case added above
    // runs on the user-interface thread unless it is also added to this list.
    switch (code) {
    case Code('B', 'L'): case Code('L', 'F'): case Code('L', 'H'): case Code('S', 'D'): case Code('S', 'E'):
    case Code('W', 'P'):
        function->SetRunsOnUserInterfaceThread(false);
        break;
    default:
        function->SetRunsOnUserInterfaceThread(true);
        break;
    }
    return function;
}
