// The reserved family's instruction classes (ReservedFamily.h tells what
// each does). Made by the family's factory on the interpreter thread; ZCE is
// run on the user-interface thread, the others on the interpreter thread.
#pragma once

#include "interpreter/TVekFunction.h"

#include <string>
#include <string_view>

class CVekDeviceWrappers;

class TVekFctReservedInitializeCE final : public TVekFunction {
public:
    TVekFctReservedInitializeCE(TVekTokenList& tokens, TVekVariableTable& variables);

protected:
    void CheckParams() override {}
    int32_t Execute() override;

private:
    static constexpr size_t kMaxAddressChars = 127;
    int InitBluetooth(CVekDeviceWrappers* devices, const std::wstring& argument);
    // "VOICE": loads the engine and, when it is the engine the runtime
    // initialises itself, initialises it with its folders (arguments 3 to 5).
    int InitVoice(CVekDeviceWrappers* devices, const std::wstring& fileName);
};

class TVekFctReservedGetVersion final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

    // The version text of a component key; "n/a" for a key that names none
    // or a component that is not there.
    [[nodiscard]] static std::wstring GetComponentVersion(std::wstring_view key);

protected:
    void CheckParams() override { CheckOddCount(); }
    int32_t Execute() override;
};

class TVekFctReservedActiveSync final : public TVekFunction {
public:
    // Where the desktop link keeps its automatic-connection switch.
    static constexpr wchar_t kKey[] = L"ControlPanel\\Comm";
    static constexpr wchar_t kValue[] = L"AutoCnct";

    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override;
    int32_t Execute() override;
};

class TVekFctReservedReset final : public TVekFunction {
public:
    using TVekFunction::TVekFunction;

protected:
    void CheckParams() override {}
    int32_t Execute() override;
};
