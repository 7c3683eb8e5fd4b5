#pragma once

// While one lives, the connections this thread opens do without SQLite's lock of the connection in each
// call. Their owner makes sure that no two threads use such a connection, or a statement of it, at once;
// sqlite3_interrupt may still come from any thread.

namespace sqlite {

class OneThreadAtATime {
public:
    OneThreadAtATime();
    ~OneThreadAtATime();
    OneThreadAtATime(const OneThreadAtATime&) = delete;
    OneThreadAtATime& operator=(const OneThreadAtATime&) = delete;

private:
    bool m_before;
};

} // namespace sqlite
