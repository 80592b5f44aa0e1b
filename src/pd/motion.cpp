#include "motion.h"

namespace orba {

Motion* motionPages[kMotionPages];

namespace {
uint32_t used = 0;
}  // namespace

// Past a million objects the last one's Motion is shared rather than none given.
uint32_t newMotion()
{
    if (used == kMotionPage * kMotionPages) return used - 1;
    if (used % kMotionPage == 0) motionPages[used / kMotionPage] = new Motion[kMotionPage];
    const uint32_t number = used++;
    motionAt(number) = Motion{};
    return number;
}

}  // namespace orba
