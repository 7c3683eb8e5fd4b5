#pragma once

#include "core/TAVROError.h"

#include <functional>

// The number of the TAVROError that call raises, 0 when it raises none.
inline long errorNumberOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const TAVROError& e) {
        return e.number();
    }
    return 0;
}
