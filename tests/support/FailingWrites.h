#pragma once

#include "platform/base/FileWrite.h"

#include <cerrno>

#include <unistd.h>

// A disk that fills up after some writes: while it lives, every write of the
// files written whole (platform::AtomicFile) from the n-th on fails with
// ENOSPC; with n = 0 none fails and count() tells how many there were. Tests
// add other writers' calls through failNow().
class FailingWrites {
public:
    explicit FailingWrites(int failFrom)
    {
        s_failFrom = failFrom;
        s_count = 0;
        platform::setWriteCallForTesting(&write);
    }
    ~FailingWrites()
    {
        platform::setWriteCallForTesting(nullptr);
        s_failFrom = 0;
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    static int count() { return s_count; }
    // Counts one write; true (errno set) when it is to fail.
    static bool failNow()
    {
        ++s_count;
        if (s_failFrom <= 0 || s_count < s_failFrom)
            return false;
        errno = ENOSPC;
        return true;
    }

private:
    static ssize_t write(int fd, const void* data, size_t size)
    {
        return failNow() ? -1 : ::write(fd, data, size);
    }

    static inline int s_failFrom = 0;
    static inline int s_count = 0;
};
