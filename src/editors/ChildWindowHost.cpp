#include "editors/ChildWindowHost.h"

namespace {
class NullHost final : public ChildWindowHost {};

NullHost& nullHost() {
    static NullHost host;
    return host;
}

ChildWindowHost* installed = nullptr;
}  // namespace

ChildWindowHost& childWindowHost() {
    return installed ? *installed : nullHost();
}

void setChildWindowHost(ChildWindowHost* host) {
    installed = host;
}
