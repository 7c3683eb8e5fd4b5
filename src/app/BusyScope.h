#pragma once

#include "editors/ChildWindowHost.h"

// The hourglass for as long as the scope lives, also when the work raises.
class BusyScope {
public:
    explicit BusyScope(ChildWindowHost& host)
        : m_host(host)
    {
        m_host.SetBusy(true);
    }
    ~BusyScope() { m_host.SetBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ChildWindowHost& m_host;
};
