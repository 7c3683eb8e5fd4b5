/*
 * Turns versioned database objects into script-creator entries, each with an action (create,
 * alter, drop or none). CollectByTimeFrame takes the objects with a version dated inside a time
 * frame, enters each once as an alter, and then in a second pass over the entries changes the
 * action by the object's first and last dates. CompareToOtherDatabase pairs the project's objects
 * with another database's by object type and by owner and name ignoring case. TimeFrameObjects
 * gathers the live objects of every script type before the deleted ones. Every Hooks callback is
 * optional, and an interruption makes a collector return -1.
 */
#include "scripts/ScriptCollectors.h"

#include "core/TAVRODBTItems.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROVersionedObject.h"
#include "core/modDateText.h"
#include "core/modParser.h"
#include "database/TAVRODatabase.h"
#include "scripts/ScriptCreator.h"

#include <QSet>

namespace ScriptCollectors {

namespace {

void progress(const Hooks& hooks, qint32 value)
{
    if (hooks.showProgress)
        hooks.showProgress(value);
}

void progressMax(const Hooks& hooks, qint32 value)
{
    if (hooks.setProgressMax)
        hooks.setProgressMax(value);
    // After a new maximum is set, the shown progress always restarts at zero.
    progress(hooks, 0);
}

bool stop(const Hooks& hooks)
{
    // An empty interrupted hook never stops the work.
    return hooks.interrupted && hooks.interrupted();
}

void addEntry(ScriptCreatorObjects& entries, std::shared_ptr<TAVROVersionedObject> o, qint32 action,
              qint32 version = -1)
{
    // A version of -1 (the default) records no particular version for the entry.
    auto e = entries.Add();
    e->setScriptObject(std::move(o));
    e->setAction(action);
    e->setVersionNumber(version);
}

bool sameObject(const TAVROVersionedObject& a, const TAVROVersionedObject& b)
{
    return a.Name().toLower() == b.Name().toLower() && a.Owner().toLower() == b.Owner().toLower();
}

const ScriptTypeObjects* ofType(const QList<ScriptTypeObjects>& list, const QString& type)
{
    for (const ScriptTypeObjects& t : list)
        if (t.objectType == type)
            return &t;
    return nullptr;
}

// The text a script of the object would create: the stored one, or the
// server's for an object not in the store.
QString projectText(TAVROVersionedObject& o)
{
    return o.InVSS() ? o.GetContent() : o.GetContent(SyncSideSQL);
}

} // namespace

bool TimeFrame::contains(const QString& dateText) const
{
    const QDateTime d = modDateText::ParseGeneralDate(dateText);
    // Both ends of the frame count as inside: a date equal to from gives secsTo 0. A date text
    // that does not parse is never inside.
    return d.isValid() && from.secsTo(d) >= 0 && d.secsTo(until) >= 0;
}

qint32 VersionInTimeFrame(TAVROVersionedObject& object, const TimeFrame& frame)
{
    // An object that is neither in the store nor deleted has no versions to choose from.
    if (!object.InVSS() && !object.IsDeleted())
        return -1;
    const QList<QStringList> summary = object.DateSummary(true);
    // Rows 1 and 3 are read below, so a summary with fewer than four rows yields no version.
    if (summary.size() < 4)
        return -1;
    qint32 best = -1;
    // The latest date inside the frame wins. Because the comparison is strict, a tie keeps the
    // earlier column, and a date not after this starting value is never chosen.
    QDateTime bestDate = modDateText::ParseGeneralDate(QStringLiteral("1900.01.01"));
    // Column 0 of the summary rows is skipped; dates are read from column 1 on.
    for (qsizetype i = 1; i < summary[1].size(); ++i) {
        const QString d = summary[1][i];
        if (!frame.contains(d))
            continue;
        const QDateTime t = modDateText::ParseGeneralDate(d);
        if (bestDate.secsTo(t) > 0) {
            bestDate = t;
            // When row 3 is shorter than row 1, value(i) yields an empty string, which gives
            // version 0.
            best = summary[3].value(i).toInt();
        }
    }
    return best;
}

qint32 CollectByTimeFrame(const QList<std::shared_ptr<TAVROVersionedObject>>& objects, const TimeFrame& frame,
                          ScriptCreatorObjects& entries, const Hooks& hooks)
{
    entries.Clear();
    progressMax(hooks, static_cast<qint32>(objects.size()));
    qint32 found = 0;
    qint32 done = 0;
    // A live object whose file was deleted is listed live and deleted: it is
    // entered once, as the first of them.
    QSet<QString> entered;
    for (const auto& o : objects) {
        const qint32 version = o ? VersionInTimeFrame(*o, frame) : -1;
        if (version > -1) {
            // Keys begin with the object type and a 0x1f separator, so objects of the same name
            // but different types do not collide.
            const QString type = o->ObjectType() + u'\x1f';
            const QString byId = type + o->DBID();
            const QString byName = type + o->Owner().toLower() + u'.' + o->Name().toLower();
            // An object already entered, by id or by name, is skipped, but it still advances
            // progress and can still be stopped.
            if ((!o->DBID().isEmpty() && entered.contains(byId)) || entered.contains(byName)) {
                progress(hooks, ++done);
                if (stop(hooks))
                    return -1;
                continue;
            }
            if (!o->DBID().isEmpty())
                entered.insert(byId);
            entered.insert(byName);
            addEntry(entries, o, ScriptActionAlter, version);
            ++found;
        }
        progress(hooks, ++done);
        if (stop(hooks))
            return -1;
    }
    if (hooks.nextPass)
        hooks.nextPass();
    progressMax(hooks, entries.Count());
    done = 0;
    // Second pass: an object first dated inside the frame becomes a create.
    for (const auto& x : entries.NewEnum()) {
        TAVROVersionedObject& o = *x->ScriptObject();
        if (frame.contains(o.FirstDate()))
            x->setAction(ScriptActionCreate);
        // An object both created and deleted inside the frame gets no script: its action becomes
        // none and it leaves the found count. An older object deleted inside the frame becomes a
        // drop.
        if (o.IsDeleted() && frame.contains(o.LastDate())) {
            if (x->Action() == ScriptActionCreate) {
                x->setAction(ScriptActionNone);
                --found;
            } else {
                x->setAction(ScriptActionDrop);
            }
        }
        progress(hooks, ++done);
        if (stop(hooks))
            return -1;
    }
    return found;
}

qint32 CompareToOtherDatabase(const QList<ScriptTypeObjects>& project, const QList<ScriptTypeObjects>& other,
                              ScriptCreatorObjects& entries, const Hooks& hooks)
{
    entries.Clear();
    qint32 total = 0;
    // The progress maximum covers the objects of both sides, because both loops below advance it.
    for (const auto* list : {&project, &other})
        for (const ScriptTypeObjects& t : *list)
            total += static_cast<qint32>(t.objects.size());
    progressMax(hooks, total);
    qint32 done = 0;
    qint32 found = 0;
    for (const ScriptTypeObjects& p : project) {
        const ScriptTypeObjects* o = ofType(other, p.objectType);
        // A type missing from the other database gives its project objects no entries; they only
        // advance progress.
        if (!o) {
            done += static_cast<qint32>(p.objects.size());
            progress(hooks, done);
            continue;
        }
        // Each project object is matched by a linear scan of the other side, so the cost grows
        // with the product of the two counts.
        for (const auto& pObj : p.objects) {
            std::shared_ptr<TAVROVersionedObject> match;
            for (const auto& oObj : o->objects)
                if (sameObject(*oObj, *pObj)) {
                    match = oObj;
                    break;
                }
            if (!match) {
                addEntry(entries, pObj, ScriptActionCreate);
                ++found;
            } else if (!modParser::SQLTextEquals(projectText(*pObj), match->GetContent(SyncSideSQL), true, true)) {
                addEntry(entries, pObj, ScriptActionAlter);
                ++found;
            }
            progress(hooks, ++done);
        }
    }
    // Objects present only in the other database become drops. Types missing from the project are
    // skipped here in the same way.
    for (const ScriptTypeObjects& o : other) {
        const ScriptTypeObjects* p = ofType(project, o.objectType);
        if (!p) {
            done += static_cast<qint32>(o.objects.size());
            progress(hooks, done);
            continue;
        }
        for (const auto& oObj : o.objects) {
            bool inProject = false;
            for (const auto& pObj : p->objects)
                if (sameObject(*pObj, *oObj)) {
                    inProject = true;
                    break;
                }
            if (!inProject) {
                addEntry(entries, oObj, ScriptActionDrop);
                ++found;
            }
            progress(hooks, ++done);
        }
    }
    return found;
}

QList<std::shared_ptr<TAVROVersionedObject>> TimeFrameObjects(TAVRODatabase& db)
{
    QList<std::shared_ptr<TAVROVersionedObject>> out;
    const auto types = db.GetItemsForScriptGen();
    // Live objects of every type are listed before all deleted ones, so CollectByTimeFrame's
    // de-duplication keeps the live listing of an object.
    for (const auto& type : types->NewEnum())
        out << LiveObjects(db, type->Key()).objects;
    for (const auto& type : types->NewEnum())
        out << DeletedObjects(db, type->Key()).objects;
    return out;
}

ScriptTypeObjects LiveObjects(TAVRODatabase& db, const QString& objectType)
{
    // A type without a collection gives an empty list under its own type name.
    if (const auto c = db.GetObjectObjects(objectType))
        return ObjectsOf(*c);
    return {objectType, {}};
}

ScriptTypeObjects DeletedObjects(TAVRODatabase& db, const QString& objectType)
{
    ScriptTypeObjects out{objectType, {}};
    // Null collections are skipped, and any object that is not a TAVROVersionedObject is left out.
    for (const auto& deleted : db.GetObjectsForUndeleteing(objectType))
        if (deleted)
            for (const auto& item : deleted->NewEnum())
                if (auto o = std::dynamic_pointer_cast<TAVROVersionedObject>(db.GetObject(item->Tag(), item->Key(), true)))
                    out.objects << o;
    return out;
}

ScriptTypeObjects ObjectsOf(const TAVROObjectTypeCollection& collection)
{
    ScriptTypeObjects out{collection.ObjectType(), {}};
    // Items that are not versioned objects are dropped.
    for (const auto& item : collection.NewEnum())
        if (auto o = std::dynamic_pointer_cast<TAVROVersionedObject>(item))
            out.objects << o;
    return out;
}

} // namespace ScriptCollectors
