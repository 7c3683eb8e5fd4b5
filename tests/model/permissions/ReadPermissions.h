#pragma once

#include "model/TAVROPermissions.h"

#include <memory>

namespace permtest {

enum Mode { AllPrivileges, ExecuteOnly, ExecAndRef };

// Reads an object's permissions in the order the object engines set them up.
inline std::shared_ptr<TAVROPermissions> readPermissions(std::shared_ptr<TAVROSQL> connection, const QString& id,
                                                         bool quick, int show, Mode mode)
{
    auto p = std::make_shared<TAVROPermissions>();
    p->setActiveDBConnection(std::move(connection));
    p->setDatabaseID(id);
    p->setHasExecuteOnly(mode == ExecuteOnly);
    p->setHasExecAndRefOnly(mode == ExecAndRef);
    p->setQuickList(quick);
    p->setShow(show);
    p->GetItemPermissions();
    return p;
}

} // namespace permtest
