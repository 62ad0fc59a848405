// The base of the runtime's timer objects: it holds nothing and only gives
// them a common virtual destructor, so an owner can delete any of them
// through the base. The timing itself is Platform::Timer's.
#pragma once

class TTimer {
public:
    TTimer() = default;
    TTimer(const TTimer&) = default;
    TTimer& operator=(const TTimer&) = default;
    virtual ~TTimer() = default;
};
