#pragma once

// Document window sizes a user's settings may hold that a window must not take as they are.

#include <QtGlobal>

namespace testing_support {

struct StoredWindowSize {
    const char* name;
    qint32 width, height; // twips
};

inline constexpr StoredWindowSize kBadStoredWindowSizes[] = {{"three lines high", 2385, 1770},
                                                             {"larger than the area", 60000, 45000}};

} // namespace testing_support
