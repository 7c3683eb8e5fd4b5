#pragma once

#include <span>

namespace dbserver {

struct EngineMessage {
    int number;
    int severity;
    const char* description; // as master..sysmessages gives it
};

// Every message the engine raises, by number.
std::span<const EngineMessage> engineMessages();

} // namespace dbserver
