// The input fields beside the input box, each over its own control: the
// amount (CI, TVekScrObjCashInput over CVekInputCash), the date and the time
// (DI and TI, TVekScrObjDateInput and TVekScrObjTimeInput over
// CVekDateTimeCtrl) and the number between limits (SI, TVekScrObjSpinInput
// over CVekSpinInput). Each writes its value into its target variable when
// the user confirms it (Enter), then lets the script go on; the amount also
// sets 92 (its length, "00012") and 97 ("*"). A spin input without the
// blocking mark does not stop the script and keeps its variable equal to the
// value shown at every step.
//
// User-interface thread, owned by their screen.
#pragma once

#include "display/TVekScrBlockObject.h"

#include "screen/CVekDateTimeCtrl.h"
#include "screen/CVekInputCash.h"
#include "screen/CVekSpinInput.h"

#include <string>

class TVekVariableTable;

// What every value field keeps: its target variable by name and the table.
class TVekScrObjValueInput : public TVekScrBlockObject {
public:
    TVekScrObjValueInput(TVekScreen& owner, int32_t x, int32_t y, int32_t kind, TVekVariableTable& variables,
        std::string target, bool blocking = true);

protected:
    // The value into the target variable.
    void Store(std::string_view bytes);
    // While blocking: the input begins, then ends with the script resumed.
    void Finish();
    [[nodiscard]] TVekVariableTable& GetVariables() const { return *m_variables; }

private:
    TVekVariableTable* m_variables;
    std::string m_target;
};

class TVekScrObjCashInput : public TVekScrObjValueInput {
public:
    static constexpr int32_t kKind = 4;
    using TVekScrObjValueInput::TVekScrObjValueInput;
    ~TVekScrObjCashInput() override;

    [[nodiscard]] CVekInputCash& GetControl() { return m_control; }
    void SetFocus() override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    int32_t SetValue(std::wstring_view text) override;
    void Show(bool shown) override;
    void BeginInput() override;

protected:
    // The voice engine's input goes to the control (the base operation).
    [[nodiscard]] Platform::WindowHandle GetInputWindow() const override { return m_control.GetHandle(); }

private:
    CVekInputCash m_control{this};
};

class TVekScrObjDateInput : public TVekScrObjValueInput {
public:
    static constexpr int32_t kKind = 2;
    using TVekScrObjValueInput::TVekScrObjValueInput;
    ~TVekScrObjDateInput() override;

    [[nodiscard]] CVekDateTimeCtrl& GetControl() { return m_control; }
    void SetFocus() override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    void Show(bool shown) override;
    void BeginInput() override;

protected:
    // The voice engine's input goes to the control (the base operation).
    [[nodiscard]] Platform::WindowHandle GetInputWindow() const override { return m_control.GetHandle(); }

private:
    CVekDateTimeCtrl m_control{this};
};

class TVekScrObjTimeInput : public TVekScrObjDateInput {
public:
    static constexpr int32_t kKind = 3;
    using TVekScrObjDateInput::TVekScrObjDateInput;
};

class TVekScrObjSpinInput : public TVekScrObjValueInput {
public:
    static constexpr int32_t kKind = 5;
    using TVekScrObjValueInput::TVekScrObjValueInput;
    ~TVekScrObjSpinInput() override;

    [[nodiscard]] CVekSpinInput& GetControl() { return m_control; }
    void SetFocus() override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    int32_t SetValue(std::wstring_view text) override;
    void Show(bool shown) override;
    void BeginInput() override;

protected:
    // The voice engine's input goes to the control (the base operation).
    [[nodiscard]] Platform::WindowHandle GetInputWindow() const override { return m_control.GetHandle(); }

private:
    CVekSpinInput m_control{this};
};
