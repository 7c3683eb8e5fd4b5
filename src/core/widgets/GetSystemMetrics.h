#pragma once

namespace GetSystemMetrics {

enum Index {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CXVSCROLL = 2,
    SM_CYHSCROLL = 3,
    SM_CXBORDER = 5,
    SM_CYBORDER = 6,
    SM_CYDLGFRAME = 8,
};

// Pixels; 0 for an index this platform has no counterpart of.
int GetSystemMetricsValue(int Index);

} // namespace GetSystemMetrics
