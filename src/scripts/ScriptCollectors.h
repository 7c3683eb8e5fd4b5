#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class ScriptCreatorObjects;
class TAVRODatabase;
class TAVROObjectTypeCollection;
class TAVROVersionedObject;

// The objects of one type, in collection order.
struct ScriptTypeObjects {
    QString objectType; // the collection's type code
    QList<std::shared_ptr<TAVROVersionedObject>> objects;
};

// Picks what a script of the time-frame or the compare type holds.
namespace ScriptCollectors {

struct Hooks {
    std::function<void(qint32 max)> setProgressMax;
    std::function<void(qint32 value)> showProgress;
    // Asked after every object of the time-frame passes; true stops.
    std::function<bool()> interrupted;
    // Between the time frame's two passes (finding versions, then actions).
    std::function<void()> nextPass;
};

// A time frame, both ends included, to the second.
struct TimeFrame {
    QDateTime from;
    QDateTime until;
    bool contains(const QString& dateText) const;
};

// The stored version of the object's newest history record inside the
// frame; of records with the same date the first wins. -1 when none lies in
// the frame, or the object has no stored file (then it has no history).
qint32 VersionInTimeFrame(TAVROVersionedObject& object, const TimeFrame& frame);

// Fills `entries` (cleared first) with every object, live or deleted, that
// has a version in the frame: created when its first date lies in the frame,
// dropped when deleted with its last date in the frame, nothing (action 4)
// when both, altered otherwise. The number of entries to write, -1 when
// interrupted.
qint32 CollectByTimeFrame(const QList<std::shared_ptr<TAVROVersionedObject>>& objects, const TimeFrame& frame,
                          ScriptCreatorObjects& entries, const Hooks& hooks = {});

// Fills `entries` (cleared first) with the differences of the project from
// the other database, types matched by code, objects by name and owner in
// any letter case: project objects missing there are created, those whose
// texts differ altered, objects only there dropped. Returns the count.
qint32 CompareToOtherDatabase(const QList<ScriptTypeObjects>& project, const QList<ScriptTypeObjects>& other,
                              ScriptCreatorObjects& entries, const Hooks& hooks = {});

// What the time frame looks at: the live objects of every script type, then
// the deleted ones, each type in the generator's type order.
QList<std::shared_ptr<TAVROVersionedObject>> TimeFrameObjects(TAVRODatabase& db);

// The live objects of one type, re-read from SQL Server and the store.
ScriptTypeObjects LiveObjects(TAVRODatabase& db, const QString& objectType);
// The deleted objects of one type.
ScriptTypeObjects DeletedObjects(TAVRODatabase& db, const QString& objectType);

// The versioned objects of a collection, in its order.
ScriptTypeObjects ObjectsOf(const TAVROObjectTypeCollection& collection);

} // namespace ScriptCollectors
