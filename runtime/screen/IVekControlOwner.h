// What a form's control knows of the screen object that owns it: where to
// report taps and other notifications, and how to describe the object in the
// structural dump (under the control's window line).
//
// Called on the user-interface thread, which owns both.
#pragma once

#include <cstdint>

namespace Ui {
class DumpWriter;
}

class IVekControlOwner {
public:
    // Notification codes a control reports.
    static constexpr uint32_t kNotifyStaticClick = 0x111;

    virtual ~IVekControlOwner() = default;
    // A notification of the control (code, data word); non-zero: handled.
    virtual int32_t OnNotify(uint32_t code, uintptr_t data) = 0;
    // Writes the object's dump line.
    virtual void DescribeObject(Ui::DumpWriter& writer) const = 0;
};
