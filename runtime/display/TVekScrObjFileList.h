// The screen object of the file list instructions (FL, FB): a file list
// control (CVekFileListCtrl) over a data file, whose grid shows the records.
//
// At every change of the current row the object writes the record's number
// ("%06d", from 1) into 91 and 96 and makes the record the data file's
// current one (which the script's field variables of the file read); the
// index variable takes it at every change while the list does not block,
// and when the user chooses a record. A blocking list (FB always, FL with
// "_B") then lets the script go on; afterwards it stays on the form,
// disabled, and takes no notification.
//
// Owned by its screen; user-interface thread.
#pragma once

#include "display/TVekScrBlockObject.h"

#include "screen/CVekFileListCtrl.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TVekVariableTable;

class TVekScrObjFileList : public TVekScrBlockObject {
public:
    static constexpr int32_t kKind = 8;

    TVekScrObjFileList(TVekScreen& owner, int32_t x, int32_t y, bool blocking, TVekVariableTable& variables,
        std::string indexVariable, std::wstring_view dataFile, const CVekFileLogicalCompare& filter);
    ~TVekScrObjFileList() override;

    [[nodiscard]] CVekFileListCtrl& GetControl() { return *m_control; }
    [[nodiscard]] CVekFileGrid& GetGrid() { return m_control->GetGrid(); }

    void SetFocus() override;
    int32_t OnNotify(uint32_t code, uintptr_t data) override;
    int32_t SetValue(std::wstring_view text) override;
    void Show(bool shown) override;
    void BeginInput() override;

private:
    std::unique_ptr<CVekFileListCtrl> m_control;
    std::wstring m_dataFile;
    TVekVariableTable* m_variables;
    std::string m_indexVariable;
    bool m_inputBegun = false; // also for a list that does not block
};
