#pragma once

#include <QtGlobal>

// The progress of a collection while it reads SQL Server and the version store
// (RetrieveStatusChange) and while it builds tree items (AddingStatusChange).
// Events run synchronously inside the collection's member; a listener that
// sets Cancel stops that member when the event returns. CompletedCurrentStatus
// follows only a run that ended without being cancelled.
class StatusChangeEvents {
public:
    virtual ~StatusChangeEvents() = default;

    virtual void RetrieveStatusChange(qint32 CurrentItemNumber, qint32 TotalItems, bool& Cancel) = 0;
    virtual void AddingStatusChange(qint32 CurrentItemNumber, qint32 TotalItems, bool& Cancel) = 0;
    virtual void CompletedCurrentStatus() = 0;

protected:
    StatusChangeEvents() = default;
    StatusChangeEvents(const StatusChangeEvents&) = default;
    StatusChangeEvents& operator=(const StatusChangeEvents&) = default;
};
