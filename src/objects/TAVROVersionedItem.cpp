/*
 * Builds versioned items bound to their type row, lets a trigger learn its parent table once its
 * first check-in makes it exist, adds many items to the source store in batches, and reads
 * documentation details (field lists, trigger actions, descriptions) for many objects at once.
 * TAVROStoreAdds preloads in its constructor the object texts and the deleted file names of the
 * items' types. Start then sends runs of items on one store in one AddItems call, and Finish then
 * waits for each run's working files. The store checkpoints held by Start are released only when
 * the TAVROStoreAdds goes. ReadDocumentDetails groups objects by type, SQL and store connection,
 * so fields, type names and descriptions each cost a few queries per group rather than per item.
 */
#include "objects/TAVROVersionedItem.h"

#include "core/TAVRODBTItems.h"
#include "core/TAVROFields.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROObjectTypeCollection.h"
#include "objects/TAVROTriggerRules.h"
#include "core/TAVRODescription.h"
#include "core/TAVROVSSItems.h"
#include "platform/base/Parts.h"

#include <exception>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

TAVROVersionedItem::TAVROVersionedItem(VersionedObjectKind kind)
{
    m_engine.setParentObject(this);
    m_engine.Configure(TAVROObjectType::Get(kind));
}

TAVROVersionedItem::~TAVROVersionedItem() = default;

// A new item is reported to its collection only when the engine has one; an item without a
// collection is not reported.
void TAVROVersionedItem::NewItemCreated_Event()
{
    if (TAVROObjectTypeCollection* collection = m_engine.ParentCollection())
        collection->ItemAdded_Event(*this);
}

// Triggers have no field list of their own: an empty TAVROFields is returned whatever the flag.
std::shared_ptr<TAVROFields> TAVROTrigger::GetFields(bool)
{
    return std::make_shared<TAVROFields>();
}

// The engine's connection and icons are dereferenced, so both must be set; the third flag is
// ignored.
std::shared_ptr<TAVRODBTItems> TAVROTrigger::GetItemInfo(bool bDisplayOwner, bool bOnlyFields, bool)
{
    return TAVROTriggerRules::GetItemInfo(*engine().ActiveDBConnection(), *engine().Icons(), DBID(), Owner(),
                                          bDisplayOwner, bOnlyFields);
}

bool TAVROTrigger::CheckIn(const QString& strContent, const QString& strComment)
{
    // IsNew is read before the check-in because the check-in can change it; only the step from new
    // to existing reads the table.
    const bool wasNew = IsNew();
    const bool result = engine().CheckIn(strContent, strComment);
    // Only a trigger that now exists names its table; the store holds its text
    // unless it refused it.
    if (wasNew && !IsNew()) {
        // After a successful check-in the text is read back from the store under the item's file
        // name; after a refused one the given content is parsed instead.
        const QString text = result ? engine().ActiveVSSConnection()->ItemContent(engine().VSSFileName()) : strContent;
        m_parentTableDBID = TAVROTriggerRules::ParentTableDBID(*engine().ActiveDBConnection(), text);
    }
    return result;
}

// ---- TAVROStoreAdds ----

TAVROStoreAdds::TAVROStoreAdds(const QList<std::shared_ptr<TAVROVersionedItem>>& items)
{
    // Collects the distinct types of the items and the first SQL and store connections met; every
    // type's texts are then read through that one pair.
    QSet<const TAVROObjectType*> types;
    std::shared_ptr<TAVROSQL> sql;
    std::shared_ptr<TAVROVSS> vss;
    for (const auto& item : items) {
        if (const TAVROObjectType* type = TAVROObjectType::FromCollectionType(item->ParentObjectType()))
            types.insert(type);
        if (!sql)
            sql = item->ActiveDBConnection();
        if (!vss)
            vss = item->ActiveVSSConnection();
    }
    // With either connection missing or closed nothing is preloaded, so each item later fails the
    // bulk test and goes alone through SyncAdd.
    if (!sql || !vss || !sql->ConnectionOpen() || !vss->ConnectionOpen())
        return;
    // Any failure drops all preloaded texts, so no item qualifies for a batch and each reads and
    // reports its own.
    try {
        for (const TAVROObjectType* type : types) {
            m_texts.insert(sql->GetObjectTextsUtf8(type->XTypes()));
            // The type's deleted files, matched by its extension, are kept folded so the later
            // check ignores case.
            const auto deleted = vss->Items(QStringLiteral("*") + type->VSSExt(), true, true);
            for (const auto& file : *deleted)
                m_deletedFiles.insert(file->Name().toCaseFolded());
        }
    } catch (const std::exception&) {
        // Each item reads its own text, and reports what fails.
        m_texts.clear();
    }
}

// Releases the hold on each store Start held, so checkpoints stay held from a store's first batch
// until this object goes.
TAVROStoreAdds::~TAVROStoreAdds()
{
    for (const auto& vss : m_held)
        vss->HoldCheckpoints(false);
}

std::vector<bool> TAVROStoreAdds::Add(const QList<std::shared_ptr<TAVROVersionedItem>>& items)
{
    Started started = Start(items);
    return Finish(started);
}

TAVROStoreAdds::Started TAVROStoreAdds::Start(const QList<std::shared_ptr<TAVROVersionedItem>>& items)
{
    Started started;
    started.items = items;
    std::vector<bool>& added = started.added;
    // One flag per item, by position, all false until an add succeeds.
    added.assign(std::size_t(items.size()), false);
    // A run of items that go in one transaction, by position.
    QList<qsizetype> batch;
    std::shared_ptr<TAVROVSS> batchStore;
    // The fallback: the item adds itself through its own sync path, and that result becomes its
    // flag.
    const auto alone = [&](qsizetype i) { added[std::size_t(i)] = items[i]->SyncAdd(SyncSideVSS); };
    // Sends the current run in one AddItems call, named id plus extension with the preloaded
    // texts; on success the run and its file-writing step wait for Finish, on refusal every item
    // of the run goes alone.
    const auto flush = [&] {
        if (batch.isEmpty())
            return;
        QStringList names;
        QList<QByteArray> texts;
        for (const qsizetype i : batch) {
            names << items[i]->DBID() + items[i]->FileExtension();
            texts << m_texts.value(items[i]->DBID());
        }
        std::function<bool()> files;
        if (batchStore->AddItems(names, texts, {}, &files)) {
            // Added once the working files are there too.
            started.writing.emplace_back(batch, std::move(files));
        } else {
            for (const qsizetype i : batch)
                alone(i);
        }
        batch.clear();
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        const auto vss = item->ActiveVSSConnection();
        // An item joins a batch only when it has a store, its text was preloaded, it is not new,
        // and no deleted file carries its name.
        const bool bulk = vss && m_texts.contains(item->DBID()) && !item->IsNew()
                          && !m_deletedFiles.contains((item->DBID() + item->FileExtension()).toCaseFolded());
        // A run closes before an item that goes alone and when the store changes, so a batch holds
        // consecutive items of one store: stores A, A, B give batches [0,1] and [2].
        if (!bulk || (batchStore && vss != batchStore))
            flush();
        if (!bulk) {
            alone(i);
            continue;
        }
        batchStore = vss;
        // Checkpoints are held once per store, however many batches use it.
        if (!m_held.contains(vss)) {
            vss->HoldCheckpoints(true);
            m_held << vss;
        }
        batch << i;
    }
    // Sends the run still open after the last item.
    flush();
    return started;
}

std::vector<bool> TAVROStoreAdds::Finish(Started& started)
{
    for (auto& [batch, files] : started.writing) {
        // A batch without a writing step counts as written; otherwise the step's result decides
        // for the whole batch.
        const bool written = !files || files();
        for (const qsizetype i : batch) {
            const auto& item = started.items[i];
            if (written)
                item->setInVSS(true);
            // An item whose files were not written retries alone, so its flag reflects that second
            // attempt.
            started.added[std::size_t(i)] = written || item->SyncAdd(SyncSideVSS);
        }
    }
    started.writing.clear();
    // The Started is emptied: its batches cleared and its flags moved out.
    return std::move(started.added);
}

// ---- Documentation details ----

QList<std::pair<QString, QString>> DocumentFields(const TAVRODBTItems* items)
{
    // Pairs each item's text with its first child's text, empty when there is no child; a null
    // list gives an empty result.
    QList<std::pair<QString, QString>> out;
    if (!items)
        return out;
    out.reserve(items->Count());
    for (const auto& item : *items) {
        const auto first = item->Children() ? item->Children()->FirstChild() : nullptr;
        out.append({item->Text(), first ? first->Text() : QString()});
    }
    return out;
}

namespace {

// Items sharing type, SQL and store connection, so each query runs once per group.
struct DetailsGroup {
    const TAVROObjectType* type = nullptr;
    std::shared_ptr<TAVROSQL> sql;
    std::shared_ptr<TAVROVSS> vss;
    QList<TAVROVersionedItem*> items;
    QStringList descriptionNames; // of the items, in order, when the store is open
};

using DetailsGroups = std::map<std::tuple<const TAVROObjectType*, const TAVROSQL*, const TAVROVSS*>, DetailsGroup>;

// The descriptions: the live description files of the groups' items, in one
// read of each open store for every type. Most items have none: only the
// description files the store holds are read.
std::map<const TAVROVSS*, QHash<QString, QString>> readDescriptions(const DetailsGroups& groups)
{
    std::map<const TAVROVSS*, QHash<QString, QString>> descriptionsOf;
    std::map<const TAVROVSS*, std::pair<std::shared_ptr<TAVROVSS>, QStringList>> asked;
    // The names of all groups on one store are merged, so each store is read in one LatestContents
    // call.
    for (const auto& [key, g] : groups) {
        if (g.descriptionNames.isEmpty()) // or the store not open
            continue;
        auto& a = asked[g.vss.get()];
        a.first = g.vss;
        a.second << g.descriptionNames;
    }
    for (const auto& [vss, a] : asked) {
        const QHash<QString, QString> texts = a.first->LatestContents(a.second, QStringLiteral(".desc"));
        QHash<QString, QString>& descriptions = descriptionsOf[vss];
        // Keys are folded to match the folded lookups, and texts pass through Shown.
        for (auto it = texts.cbegin(); it != texts.cend(); ++it)
            descriptions.insert(it.key().toCaseFolded(), TAVRODescription::Shown(it.value()));
    }
    return descriptionsOf;
}

} // namespace

QHash<const TAVRODBObject*, TAVRODocumentDetails>
ReadDocumentDetails(const QList<std::shared_ptr<TAVRODBObject>>& objects, TAVRODocumentReads* reads)
{
    QHash<const TAVRODBObject*, TAVRODocumentDetails> out;
    // Skips objects that are not versioned items, have an unknown type, are new, lack icons or
    // have no open SQL connection; these get no entry in the result.
    const auto groupsOf = [](const QList<std::shared_ptr<TAVRODBObject>>& all) {
        DetailsGroups made;
        for (const auto& object : all) {
            auto* item = dynamic_cast<TAVROVersionedItem*>(object.get());
            const TAVROObjectType* type = item ? TAVROObjectType::FromCollectionType(item->ParentObjectType()) : nullptr;
            if (!type || item->IsNew() || !item->engine().Icons())
                continue;
            const auto sql = item->ActiveDBConnection();
            const auto vss = item->ActiveVSSConnection();
            if (!sql || !sql->ConnectionOpen())
                continue;
            DetailsGroup& g = made[{type, sql.get(), vss.get()}];
            g.type = type;
            g.sql = sql;
            g.vss = vss;
            g.items << item;
        }
        return made;
    };
    // Names are made only for an open store, one per item in the items' order, so names[i] pairs
    // with items[i].
    const auto nameDescriptions = [](DetailsGroup& g) {
        if (g.vss && g.vss->ConnectionOpen())
            for (const TAVROVersionedItem* item : g.items)
                g.descriptionNames << item->engine().VSSFileName() + QStringLiteral(".desc");
    };
    DetailsGroups groups = groupsOf(objects);
    // For example 1200 items send three field queries of 500, 500 and 200 ids; field lists are
    // built in parts of about 256 items.
    constexpr qsizetype kIdsPerQuery = 500;
    constexpr qint64 kItemsPerFieldPart = 256;
    // The types a field's row is joined to, read once per server: by user type,
    // the name. Unread (the rows then joined by the server) where a user type
    // has two names or the types cannot be read.
    std::map<const TAVROSQL*, std::optional<QHash<QString, QString>>> ownTypes;
    // With reads, the type table is kept across calls in reads; otherwise it lasts this call only.
    std::map<const TAVROSQL*, std::optional<QHash<QString, QString>>>& typesOf = reads ? reads->m_types : ownTypes;
    // A failure is cached too: the entry is created before querying, so a server whose read failed
    // returns null later without a retry.
    const auto typeNames = [&](TAVROSQL& sql) -> const QHash<QString, QString>* {
        const auto known = typesOf.find(&sql);
        if (known != typesOf.end())
            return known->second ? &*known->second : nullptr;
        std::optional<QHash<QString, QString>>& types = typesOf[&sql];
        std::optional<dbclient::Recordset> rs = sql.OpenRecordset(TAVROObjectType::FieldTypesQuery());
        if (!rs)
            return nullptr;
        QHash<QString, QString> names;
        const int type = rs->fieldIndex(QStringLiteral("ColType"));
        for (; !rs->Eof(); rs->MoveNext()) {
            const QVariant id = rs->Fields(0);
            if (id.isNull()) // joins no column
                continue;
            // A user type with two names leaves the table unread, and the server does the join
            // instead.
            if (names.contains(id.toString()))
                return nullptr;
            names.insert(id.toString(), rs->Fields(type).toString());
        }
        types = std::move(names);
        return &*types;
    };
    // Shared: the descriptions of all the objects, read once and kept by
    // item; a store they did not reach open is read for this call's objects.
    if (reads && !reads->m_descriptionsRead) {
        DetailsGroups all = groupsOf(reads->m_objects);
        for (auto& [key, g] : all)
            nameDescriptions(g);
        const auto read = readDescriptions(all);
        for (const auto& [key, g] : all) {
            const auto texts = read.find(g.vss.get());
            if (texts == read.end())
                continue;
            reads->m_storesRead.insert(g.vss.get());
            if (texts->second.isEmpty())
                continue;
            for (qsizetype i = 0; i < g.items.size(); ++i) {
                const auto text = texts->second.constFind(g.descriptionNames[i].toCaseFolded());
                if (text != texts->second.cend())
                    reads->m_descriptionOf.insert(g.items[i], *text);
            }
        }
        reads->m_descriptionsRead = true;
    }
    const auto sharedStore = [&](const DetailsGroup& g) { return reads && reads->m_storesRead.contains(g.vss.get()); };
    // Stores already covered by the shared read are not named again, so readDescriptions skips
    // them.
    for (auto& [key, g] : groups)
        if (!sharedStore(g))
            nameDescriptions(g);
    const std::map<const TAVROVSS*, QHash<QString, QString>> descriptionsOf = readDescriptions(groups);
    for (auto& [key, g] : groups) {
        const bool trigger = g.type->Kind() == VersionedObjectKind::Trigger;
        // Triggers read actions instead of fields and need no type names.
        const QHash<QString, QString>* const types = trigger ? nullptr : typeNames(*g.sql);
        QHash<QString, QList<TAVROObjectVSS::FieldRow>> fields;
        QHash<QString, TAVROTriggerRules::Actions> actions;
        for (qsizetype from = 0; from < g.items.size(); from += kIdsPerQuery) {
            QStringList ids;
            // Non-trigger items not in SQL are left out of the query and get an empty field list.
            for (const TAVROVersionedItem* item : g.items.mid(from, kIdsPerQuery))
                if (trigger || item->InSQL())
                    ids << item->DBID();
            if (ids.isEmpty())
                continue;
            // With the type table, rows carry the user type and are named locally; without it the
            // server joins the names.
            std::optional<dbclient::Recordset> rs = g.sql->OpenRecordset(
                trigger ? TAVROTriggerRules::ActionsQuery(ids)
                        : types ? TAVROObjectType::FieldsWithoutTypesQuery(ids) : TAVROObjectType::FieldsQuery(ids));
            if (!rs)
                continue;
            if (trigger) {
                for (; !rs->Eof(); rs->MoveNext())
                    actions.insert(rs->Fields(QStringLiteral("ID")).toString(), TAVROTriggerRules::ActionsOf(*rs));
                continue;
            }
            const int object = rs->fieldIndex(QStringLiteral("ColObject"));
            std::array<int, 6> columns = TAVROObjectVSS::FieldColumns(*rs);
            if (!types) {
                for (; !rs->Eof(); rs->MoveNext())
                    fields[rs->Fields(object).toString()] << TAVROObjectVSS::FieldRowOf(*rs, columns);
                continue;
            }
            // The user type read where the type's name goes, then named; a row
            // the join would not keep is left out.
            // The rows come by object: each object's run is filed once.
            columns[1] = rs->fieldIndex(QStringLiteral("ColUserType"));
            QVariant runId;
            QList<TAVROObjectVSS::FieldRow> run;
            const auto file = [&] {
                if (!run.isEmpty())
                    fields[runId.toString()].append(std::exchange(run, {}));
            };
            for (; !rs->Eof(); rs->MoveNext()) {
                const QVariant id = rs->Fields(object);
                // Rows come grouped by object; each run of equal ids is collected, then appended
                // under its id in one step.
                if (id != runId) {
                    file();
                    runId = id;
                }
                TAVROObjectVSS::FieldRow row = TAVROObjectVSS::FieldRowOf(*rs, columns);
                const auto name = types->constFind(row.type);
                // A row whose user type is absent from the table is dropped, as the join would
                // drop it.
                if (name == types->cend())
                    continue;
                row.type = *name;
                run << std::move(row);
            }
            file();
        }
        const QStringList& names = g.descriptionNames;
        const auto read = descriptionsOf.find(g.vss.get());
        // The descriptions read for this group's store, or none when it was not read.
        const QHash<QString, QString> descriptions = read == descriptionsOf.end() ? QHash<QString, QString>() : read->second;
        // The shared map is used only for a store covered by the shared read and only when that
        // read found descriptions.
        const QHash<const TAVROVersionedItem*, QString>* const shared =
            sharedStore(g) && !reads->m_descriptionOf.isEmpty() ? &reads->m_descriptionOf : nullptr;
        // The field lists are plain data made per item from the rows read:
        // made in parts side by side, the error of the first failing item raised.
        std::vector<QList<std::pair<QString, QString>>> fieldItems;
        if (!trigger) {
            const qsizetype count = g.items.size();
            fieldItems.resize(std::size_t(count));
            const int parts = platform::partsOf(count, kItemsPerFieldPart);
            std::vector<std::exception_ptr> failed(static_cast<std::size_t>(parts));
            const QList<TAVROVersionedItem*>& items = g.items;
            const auto& rows = fields;
            // Each part writes only its own slots of fieldItems; a failure is stored per part, and
            // after all parts the first failing part's exception is rethrown.
            platform::runInParts(parts, count, [&](int part, qint64 begin, qint64 end) {
                try {
                    for (qint64 i = begin; i < end; ++i) {
                        const TAVROVersionedItem& item = *items[i];
                        fieldItems[std::size_t(i)] = item.engine().FieldList(rows.value(item.DBID()));
                    }
                } catch (...) {
                    failed[std::size_t(part)] = std::current_exception();
                }
            });
            for (const std::exception_ptr& e : failed)
                if (e)
                    std::rethrow_exception(e);
        }
        // at walks fieldItems, index walks names; both follow the items' order.
        qsizetype at = 0;
        qsizetype i = 0;
        for (TAVROVersionedItem* item : g.items) {
            const qsizetype index = i++;
            TAVRODocumentDetails d;
            if (trigger) {
                const auto a = actions.constFind(item->DBID());
                d.fields = DocumentFields(
                    TAVROTriggerRules::ActionItems(*item->engine().Icons(), item->DBID(),
                                                   a == actions.cend() ? std::nullopt
                                                                       : std::optional<TAVROTriggerRules::Actions>(*a))
                        .get());
            } else {
                d.fields = std::move(fieldItems[std::size_t(at++)]);
            }
            // Shared descriptions come first; otherwise the item's folded file name is looked up,
            // and an item without a description file gets an empty one.
            if (shared)
                d.description = shared->value(item);
            else if (!descriptions.isEmpty())
                d.description = descriptions.value(names[index].toCaseFolded());
            out.insert(item, d);
        }
    }
    return out;
}
