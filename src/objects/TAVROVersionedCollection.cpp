#include "objects/TAVROVersionedCollection.h"

#include "core/StatusChangeEvents.h"
#include "core/TAVROContextMenu.h"
#include "core/TAVRODescription.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROIcons.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/modParser.h"
#include "objects/TAVROVersionedItem.h"
#include "platform/dbclient/Results.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The retry key of a lookup: a tree key without its letter. A key that starts
// with a digit is an id and has no retry, so 123 never finds the item of 23.
bool hasRetryKey(const QString& key) { return !key.isEmpty() && !(key[0] >= u'0' && key[0] <= u'9'); }

constexpr long kNotFoundError = 5;
constexpr long kDuplicateKeyError = 457;

// The users of the database by uid: the owners of the listed objects.
const QString kOwnersQuery = QStringLiteral("SELECT uid, name FROM sysusers");

// text case-folded into buffer, which a caller reuses: no allocation for text
// in ASCII once the buffer is long enough.
const QString& foldedInto(const QString& text, QString& buffer)
{
    buffer.resize(text.size());
    QChar* out = buffer.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x80) {
            buffer = text.toCaseFolded();
            return buffer;
        }
        out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c);
    }
    return buffer;
}

// The number whose decimal text key is exactly (no sign "+", no leading zero,
// at most 18 digits); KeyedItems::kNoNumber for any other key.
qint64 keyNumber(QStringView key)
{
    const bool negative = key.startsWith(u'-');
    const QStringView digits = negative ? key.mid(1) : key;
    if (digits.isEmpty() || digits.size() > 18 || (digits[0] == u'0' && (digits.size() > 1 || negative)))
        return std::numeric_limits<qint64>::min();
    qint64 n = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::numeric_limits<qint64>::min();
        n = n * 10 + (c.unicode() - u'0');
    }
    return negative ? -n : n;
}

// The owner and name of a file named the older way, [owner.]name.
std::pair<QString, QString> olderNameParts(const QString& stem)
{
    const qsizetype dot = stem.indexOf(u'.');
    if (dot < 0)
        return {QStringLiteral("dbo"), stem};
    return {stem.left(dot), stem.mid(dot + 1)};
}

// The written name of a file's object that an item kept from an earlier run
// knows, "" when it knows none.
QString knownWrittenName(const TAVROVersionedItem& item, const QString& stem)
{
    if (item.Owner().isEmpty() && item.Name() == stem)
        return QString();
    return item.Owner().isEmpty() ? item.Name() : item.Owner() + u'.' + item.Name();
}

} // namespace

// ---- KeyedItems -------------------------------------------------------------

TAVROVersionedCollection::KeyedItems::Entry::Entry(QString k, std::shared_ptr<TAVROVersionedItem> i)
    : key(std::move(k)), item(std::move(i)), number(keyNumber(key))
{
}

std::shared_ptr<TAVROVersionedItem> TAVROVersionedCollection::KeyedItems::find(const QString& key) const
{
    const qsizetype at = position(key);
    return at < 0 ? nullptr : m_entries[at].item;
}

qsizetype TAVROVersionedCollection::KeyedItems::position(const QString& key) const
{
    const auto it = m_index.constFind(key.toCaseFolded());
    return it == m_index.cend() ? -1 : *it;
}

void TAVROVersionedCollection::KeyedItems::insert(qsizetype position, const QString& key,
                                                  std::shared_ptr<TAVROVersionedItem> item)
{
    const QString folded = key.toCaseFolded();
    if (m_index.contains(folded))
        throw TAVROError(kDuplicateKeyError, QStringLiteral("TAVROVersionedCollection"),
                         QStringLiteral("This key is already associated with an element of this collection"));
    if (position < 0 || position >= m_entries.size()) {
        m_index.insert(folded, m_entries.size());
        m_entries.append({key, std::move(item)});
    } else {
        aboutToReorder();
        m_entries.insert(position, {key, std::move(item)});
        reindex();
    }
}

void TAVROVersionedCollection::KeyedItems::remove(const QString& key)
{
    const auto it = m_index.constFind(key.toCaseFolded());
    if (it == m_index.cend())
        throw TAVROError(kNotFoundError, QStringLiteral("TAVROVersionedCollection"),
                         QStringLiteral("Invalid procedure call or argument"));
    aboutToReorder();
    m_entries.removeAt(*it);
    reindex();
}

qsizetype TAVROVersionedCollection::KeyedItems::indexOf(const TAVRODBObject* item) const
{
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (static_cast<const TAVRODBObject*>(m_entries[i].item.get()) == item)
            return i;
    return -1;
}

template <class Pred>
void TAVROVersionedCollection::KeyedItems::removeIfAt(Pred pred)
{
    qsizetype kept = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (pred(i, *m_entries[i].item)) {
            if (kept == i)
                aboutToReorder();
            continue;
        }
        if (kept != i)
            m_entries[kept] = std::move(m_entries[i]);
        ++kept;
    }
    if (kept != m_entries.size()) {
        m_entries.resize(kept);
        reindex();
    }
}

void TAVROVersionedCollection::KeyedItems::clear()
{
    aboutToReorder();
    m_entries.clear();
    m_index.clear();
}

void TAVROVersionedCollection::KeyedItems::aboutToReorder()
{
    ++m_reorders;
    if (beforeReorder)
        beforeReorder();
}

void TAVROVersionedCollection::KeyedItems::reindex()
{
    m_index.clear();
    m_index.reserve(m_entries.size());
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        m_index.insert(m_entries[i].key.toCaseFolded(), i);
}

// ---- Construction and wiring ------------------------------------------------

TAVROVersionedCollection::TAVROVersionedCollection(VersionedObjectKind kind) : m_type(TAVROObjectType::Get(kind)) {}

TAVROVersionedCollection::~TAVROVersionedCollection() = default;

std::shared_ptr<TAVROVersionedItem> TAVROVersionedCollection::makeItem() const
{
    switch (m_type.Kind()) {
    case VersionedObjectKind::StoredProcedure:
        return std::make_shared<TAVROStoredProcedure>();
    case VersionedObjectKind::Trigger:
        return std::make_shared<TAVROTrigger>();
    case VersionedObjectKind::UserDefinedFunction:
        return std::make_shared<TAVROUserDefinedFunction>();
    case VersionedObjectKind::View:
        break;
    }
    return std::make_shared<TAVROView>();
}

void TAVROVersionedCollection::wire(TAVROVersionedItem& item)
{
    item.setActiveDBConnection(m_sql);
    item.setActiveVSSConnection(m_vss);
    item.setIcons(m_icons);
    item.setParentCollection(this);
}

TAVROError TAVROVersionedCollection::notFound() const
{
    return TAVROError(kNotFoundError, QStringLiteral("TAVRO") + ObjectType(),
                      QStringLiteral("Invalid procedure call or argument"));
}

// ---- Lookups ----------------------------------------------------------------

std::shared_ptr<TAVROVersionedItem> TAVROVersionedCollection::findItem(const KeyedItems& list,
                                                                       const QString& ObjectID)
{
    const qsizetype at = findPosition(list, ObjectID);
    return at < 0 ? nullptr : list.entries()[at].item;
}

qsizetype TAVROVersionedCollection::findPosition(const KeyedItems& list, const QString& ObjectID)
{
    const qsizetype at = list.position(ObjectID);
    return at >= 0 || !hasRetryKey(ObjectID) ? at : list.position(ObjectID.mid(1));
}

std::shared_ptr<TAVROVersionedItem> TAVROVersionedCollection::itemOrRaise(bool bDeleted, const QString& ObjectID)
{
    if (auto item = findItem(bDeleted ? m_deleted : m_live, ObjectID))
        return item;
    if (!bDeleted) {
        // The key may be the new id of an object whose id changed inside one of
        // its operations, or the old one of an item already re-filed.
        reKeyMoved();
        if (auto item = findItem(m_live, ObjectID))
            return item;
        if (auto item = findMoved(ObjectID))
            return item;
    }
    throw notFound();
}

std::shared_ptr<TAVROVersionedItem> TAVROVersionedCollection::findMoved(const QString& ObjectID) const
{
    for (const QString& key : {ObjectID, hasRetryKey(ObjectID) ? ObjectID.mid(1) : QString()}) {
        if (key.isEmpty())
            continue;
        const auto it = m_moved.constFind(key.toCaseFolded());
        if (it == m_moved.cend())
            continue;
        // Only while the item is still listed.
        if (auto item = it->lock(); item && m_live.indexOf(item.get()) >= 0)
            return item;
    }
    return nullptr;
}

std::shared_ptr<TAVRODBObject> TAVROVersionedCollection::Item(const QString& ObjectID, bool bDeleted,
                                                              bool bHideError)
{
    try {
        return itemOrRaise(bDeleted, ObjectID);
    } catch (const TAVROError&) {
        if (bHideError)
            return nullptr;
        throw;
    }
}

qint32 TAVROVersionedCollection::Count(bool bDeleted) const
{
    return qint32(bDeleted ? m_deleted.size() : m_live.size());
}

QList<std::shared_ptr<TAVRODBObject>> TAVROVersionedCollection::NewEnum() const
{
    QList<std::shared_ptr<TAVRODBObject>> out;
    out.reserve(m_live.size());
    for (const auto& e : m_live.entries())
        out.append(e.item);
    return out;
}

qint32 TAVROVersionedCollection::IndexOfItem(const TAVRODBObject& item) const
{
    return qint32(m_live.indexOf(&item) + 1);
}

bool TAVROVersionedCollection::ObjectIsOfThisType(const QString& ObjectID)
{
    try {
        return Item(ObjectID, false, true) != nullptr;
    } catch (...) {
        return false;
    }
}

void TAVROVersionedCollection::RemoveItem(const QString& ObjectID, bool bDeleted)
{
    const QString key = TreeKeyFormats::IsObjectId(ObjectID) ? ObjectID : ObjectID.mid(1);
    (bDeleted ? m_deleted : m_live).remove(key);
}

void TAVROVersionedCollection::ChangeKey(const QString& OldObjectID, qint32 lOldIndex)
{
    // Re-filed already by a look-up since the id changed: the report is taken note of.
    if (!m_live.find(OldObjectID) && findMoved(OldObjectID)) {
        m_moved.remove(OldObjectID.toCaseFolded());
        m_moved.remove((hasRetryKey(OldObjectID) ? OldObjectID.mid(1) : OldObjectID).toCaseFolded());
        reKeyMoved();
        return;
    }
    QString key = OldObjectID;
    std::shared_ptr<TAVROVersionedItem> item = m_live.find(key);
    const bool asGiven = item != nullptr;
    if (!item) {
        if (!hasRetryKey(key))
            throw notFound();
        key = key.mid(1);
        item = m_live.find(key);
        if (!item)
            throw notFound();
    }
    auto refile = [&] {
        m_live.remove(key);
        const qsizetype position = lOldIndex >= 1 && lOldIndex <= m_live.size() ? lOldIndex - 1 : -1;
        m_live.insert(position, item->DBID(), item);
        item->setDBID(item->DBID()); // filed under its id now
    };
    if (!asGiven) {
        refile();
        return;
    }
    // An item whose new id is listed already stays out until the next refresh.
    try {
        refile();
    } catch (const TAVROError&) {
    }
}

void TAVROVersionedCollection::reKeyMoved()
{
    auto& entries = m_live.entries();
    if (std::none_of(entries.cbegin(), entries.cend(), [](const auto& e) { return e.item->DBID() != e.key; }))
        return;
    m_live.aboutToReorder();
    QSet<QString> held;
    for (const auto& e : entries)
        if (e.item->DBID() == e.key)
            held.insert(e.key.toCaseFolded());
    QList<KeyedItems::Entry> kept;
    kept.reserve(entries.size());
    for (auto& e : entries) {
        const QString id = e.item->DBID();
        if (id == e.key) {
            kept.append(std::move(e));
            continue;
        }
        const QString folded = id.toCaseFolded();
        if (id.isEmpty() || held.contains(folded))
            continue; // its new id is listed already: out until the next refresh
        held.insert(folded);
        // An item that still has to report the change against the key it had
        // stays found under that key until it has.
        if (e.item->CollectionKey() == e.key)
            m_moved.insert(e.key.toCaseFolded(), e.item);
        kept.append({id, std::move(e.item)});
    }
    entries = std::move(kept);
    m_live.reindex();
}

// ---- Events -----------------------------------------------------------------

void TAVROVersionedCollection::raiseRetrieve(qint32 current, qint32 total, bool& cancel)
{
    if (m_events)
        m_events->RetrieveStatusChange(current, total, cancel);
}

void TAVROVersionedCollection::raiseAdding(qint32 current, qint32 total, bool& cancel)
{
    if (m_events)
        m_events->AddingStatusChange(current, total, cancel);
}

void TAVROVersionedCollection::raiseCompleted()
{
    if (m_events)
        m_events->CompletedCurrentStatus();
}

// ---- Reconciliation ---------------------------------------------------------

QString TAVROVersionedCollection::WrittenName(const QString& text) const
{
    const QString written = modParser::FindObjectName(m_type.Parse(), text);
    return TAVROSQL::IsValidObjectName(written) ? written : QString();
}

// What a refresh builds and drops, kept with its memory for the next one.
struct TAVROVersionedCollection::RefreshScratch {
    struct FileFound {
        qint32 position = -1; // of the file's entry, -1 for none
        bool ofRow = false;   // the entry of a row listed by this refresh
    };
    // The live positions by the number a key is (Entry::number), open addressing.
    struct IdTable {
        struct Cell {
            quint32 id = 0;
            qint32 position = -1; // -1: a free cell
        };
        std::vector<Cell> cells;
        int shift = 32;

        void reset(std::size_t count)
        {
            int bits = 4;
            while ((std::size_t(1) << bits) < count + count / 4)
                ++bits;
            cells.assign(std::size_t(1) << bits, Cell{});
            shift = 32 - bits;
        }
        std::size_t home(quint32 id) const { return std::size_t(quint32(id * 0x9E3779B1u) >> shift); }
        void insert(quint32 id, qint32 position)
        {
            const std::size_t mask = cells.size() - 1;
            for (std::size_t i = home(id);; i = (i + 1) & mask)
                if (cells[i].position < 0 || cells[i].id == id) {
                    cells[i] = {id, position};
                    return;
                }
        }
        qint32 find(quint32 id) const
        {
            const std::size_t mask = cells.size() - 1;
            for (std::size_t i = home(id);; i = (i + 1) & mask)
                if (cells[i].position < 0 || cells[i].id == id)
                    return cells[i].position;
        }
    };

    IdTable byId;
    // Per live position: 1 when a row of this refresh set the item (it stays listed).
    std::vector<quint8> fromRow;
    // Per file of the listing: its entry found before the file loop.
    std::vector<FileFound> fileFound;
    // Per live position: the file whose setting of the item is put off, -1 for none.
    std::vector<qint32> deferred;
    std::vector<qsizetype> namedRows;
    std::vector<const TAVROVersionedItem*> rowItems;
    // Per named row: the hash of its name folded, taken while the row is read.
    std::vector<quint32> namedHash;
    TAVROVSSFileList files;
};

void TAVROVersionedCollection::RefreshList(bool& bCancel)
{
    if (!m_sql || !m_sql->ConnectionOpen())
        return;
    // Started from a progress event of a refresh: that one's settings come first.
    if (m_live.beforeReorder)
        m_live.beforeReorder();
    using FileFound = RefreshScratch::FileFound;
    // Every item loses both flags; an item whose id changed is re-filed first.
    // One pass over the items unless one has to be re-filed.
    {
        const auto& entries = m_live.entries();
        qsizetype reset = 0;
        while (reset < entries.size() && entries[reset].item->DBID() == entries[reset].key) {
            entries[reset].item->setInSQL(false);
            entries[reset].item->setInVSS(false);
            ++reset;
        }
        if (reset < entries.size()) {
            reKeyMoved();
            for (const auto& e : m_live.entries()) {
                e.item->setInSQL(false);
                e.item->setInVSS(false);
            }
        }
    }
    // A refresh started from a progress event of this one uses its own.
    std::unique_ptr<RefreshScratch> scratch = std::move(m_scratch);
    if (!scratch)
        scratch = std::make_unique<RefreshScratch>();
    struct GiveBack {
        std::unique_ptr<RefreshScratch>& from;
        std::unique_ptr<RefreshScratch>& to;
        ~GiveBack() { to = std::move(from); }
    } giveBack{scratch, m_scratch};

    const bool triggers = m_type.Kind() == VersionedObjectKind::Trigger;
    const QString ext = m_type.VSSExt();
    // The owners by uid, then the type's list with each object's owner uid: two
    // queries however many objects, and no join the server resolves per row.
    QHash<qint64, QString> owners;
    if (std::optional<dbclient::Recordset> users = m_sql->OpenRecordset(kOwnersQuery)) {
        const int uidCol = users->fieldIndex(QStringLiteral("uid"));
        const int nameCol = users->fieldIndex(QStringLiteral("name"));
        for (; !users->Eof(); users->MoveNext())
            owners.insert(users->Fields(uidCol).toLongLong(), users->Fields(nameCol).toString());
    }
    std::optional<dbclient::Recordset> rows = m_sql->OpenRecordset(m_type.ListWithOwnersQuery());
    // Columns found once (a missing one fails on the first row, as by name).
    const int idCol = rows ? rows->fieldIndex(QStringLiteral("id")) : -1;
    const int nameCol = rows ? rows->fieldIndex(QStringLiteral("name")) : -1;
    const int uidCol = rows ? rows->fieldIndex(QStringLiteral("uid")) : -1;
    const int categoryCol = rows ? rows->fieldIndex(QStringLiteral("category")) : -1;
    const int tableCol = rows && triggers ? rows->fieldIndex(QStringLiteral("parent_obj")) : -1;
    const QVariant none;
    auto field = [&](qsizetype row, int col) -> const QVariant& {
        return col >= 0 && std::size_t(col) < rows->width() ? rows->value(std::size_t(row), std::size_t(col)) : none;
    };
    // The rows found by name: those with an owner in sysusers, not shipped with
    // the server (a list may hold those: functions).
    std::vector<qsizetype>& namedRows = scratch->namedRows;
    namedRows.clear();
    std::vector<quint32>& namedHash = scratch->namedHash;
    namedHash.clear();
    QString folded; // a buffer for names folded
    auto hashOf = [](QStringView foldedName) { return quint32(qHash(foldedName)); };

    // The look-ups by name: rows by their case-folded name, made on the first
    // look-up. Only files named the older way or missing from the catalogue
    // need one; when every name they will ask for is known before the files are
    // gone through, only the rows of those names are taken in.
    QSet<QString> wantedNames;
    bool everyNameWanted = false;
    QMultiHash<QString, qsizetype> rowsByName;
    bool namesIndexed = false, indexedWanted = false;
    auto indexNames = [&](bool onlyWanted) {
        rowsByName.clear();
        rowsByName.reserve(onlyWanted ? wantedNames.size() : qsizetype(namedRows.size()));
        // Only rows whose hash is a wanted name's have their name read again.
        QSet<quint32> wantedHashes;
        if (onlyWanted)
            for (const QString& w : std::as_const(wantedNames))
                wantedHashes.insert(hashOf(w));
        for (std::size_t k = 0; k < namedRows.size(); ++k) {
            if (onlyWanted && !wantedHashes.contains(namedHash[k]))
                continue;
            const qsizetype row = namedRows[k];
            const QString name = field(row, nameCol).toString();
            if (!onlyWanted) {
                rowsByName.insert(name.toCaseFolded(), row);
            } else if (const auto w = wantedNames.constFind(foldedInto(name, folded)); w != wantedNames.cend()) {
                rowsByName.insert(*w, row);
            }
        }
        namesIndexed = true;
        indexedWanted = onlyWanted;
    };
    std::optional<QString> databaseUser;
    // The latest listed row of the owner and name, ignoring case, or -1.
    auto rowOfOwned = [&](const QString& owner, const QString& key) -> qsizetype {
        const QString ownerKey = owner.toCaseFolded();
        // Among equal keys the last inserted comes first.
        for (auto it = rowsByName.constFind(key); it != rowsByName.cend() && it.key() == key; ++it)
            if (owners.value(field(*it, uidCol).toLongLong()).toCaseFolded() == ownerKey)
                return *it;
        return -1;
    };
    // The row OBJECT_ID gives the written name, among the objects of the type:
    // with an owner that owner's, without one the current user's, else dbo's.
    auto rowOfName = [&](const QString& owner, const QString& name) -> qsizetype {
        const QString key = name.toCaseFolded();
        if (!namesIndexed || (indexedWanted && !wantedNames.contains(key)))
            indexNames(!everyNameWanted && wantedNames.contains(key));
        if (!owner.isEmpty())
            return rowOfOwned(owner, key);
        if (!databaseUser)
            databaseUser = m_sql->DatabaseUserName();
        const qsizetype row = rowOfOwned(*databaseUser, key);
        return row >= 0 ? row : rowOfOwned(QStringLiteral("dbo"), key);
    };
    auto idOf = [&](qsizetype row) { return row >= 0 ? field(row, idCol).toString() : QString(); };
    auto rowOfWritten = [&](const QString& written) {
        const QStringList parts = TAVROSQL::ExtractOwnerAndItemName(written);
        return rowOfName(parts.value(0), parts.value(1));
    };

    const TAVROVSSFileList* files = nullptr;
    if (!m_checkSQLOnly) {
        m_vss->ListFiles(QStringLiteral("*") + ext, scratch->files);
        files = &scratch->files;
    }

    const qint32 rowCount = rows ? rows->RecordCount() : 0;
    const qint32 total = 2 * rowCount + (files ? files->Count() : 0);
    qint32 current = 0;
    raiseRetrieve(current, total, bCancel);
    if (bCancel)
        return;

    auto listed = [&](const QString& id) {
        auto item = makeItem();
        item->setDBID(id);
        wire(*item);
        m_live.append(id, item);
        return item;
    };
    auto setFromCatalogue = [&](TAVROVersionedItem& item, qsizetype row) {
        item.setName(field(row, nameCol).toString());
        // No user of that uid: no owner, as a look-up of the owner alone gives.
        item.setOwner(owners.value(field(row, uidCol).toLongLong()));
        item.setInSQL(true);
        item.setInVSS(false);
        item.setCheckedOutBy(QString());
        if (triggers)
            static_cast<TAVROTrigger&>(item).setParentTableDBID(field(row, tableCol).toString());
    };

    if (rows && !rows->Eof()) {
        // A missing column fails here, as its first read by name would.
        for (int col : {idCol, nameCol, uidCol, categoryCol})
            rows->Fields(col);
        if (triggers)
            rows->Fields(tableCol);
    }
    namedRows.reserve(std::size_t(rowCount));
    namedHash.reserve(std::size_t(rowCount));
    std::vector<quint8>& fromRow = scratch->fromRow;
    fromRow.assign(std::size_t(m_live.size()), 0);
    // Positions and items noted below hold while no entry moves or goes (a
    // progress event may start another refresh); else they are looked up again.
    const quint64 layout = m_live.reorders();
    auto unmoved = [&] { return m_live.reorders() == layout; };
    const QList<KeyedItems::Entry>& entries = m_live.entries();
    // The items of the rows in the rows' order (the server's, by name), kept
    // to put the list back in that order when an item stands elsewhere.
    std::vector<const TAVROVersionedItem*>& rowItems = scratch->rowItems;
    rowItems.clear();
    rowItems.reserve(std::size_t(rowCount));
    bool rowsInOrder = true;
    for (qsizetype row = 0; row < rowCount; ++row) {
        const QVariant& idValue = field(row, idCol);
        // An integral id is matched by its number, its text made only when needed.
        const bool integral = idValue.typeId() == QMetaType::LongLong || idValue.typeId() == QMetaType::Int;
        const qint64 number = integral ? idValue.toLongLong() : KeyedItems::kNoNumber;
        // Rows come in the order of the last refresh, which listed them first:
        // the item at the row's own place is tried before the index.
        qsizetype at = integral && row < entries.size() && entries[row].number == number ? row : -1;
        if (at < 0) {
            const QString id = idValue.toString();
            at = findPosition(m_live, id);
            if (at < 0) {
                listed(id);
                at = m_live.size() - 1;
                fromRow.resize(std::size_t(m_live.size()), 0);
            }
        }
        TAVROVersionedItem& item = *entries[at].item;
        fromRow[std::size_t(at)] = 1;
        rowsInOrder = rowsInOrder && at == row;
        rowItems.push_back(&item);
        setFromCatalogue(item, row);
        if (owners.contains(field(row, uidCol).toLongLong()) && field(row, categoryCol).toLongLong() != 2) {
            namedRows.push_back(row);
            namedHash.push_back(hashOf(foldedInto(field(row, nameCol).toString(), folded)));
        }
        current += 2;
        raiseRetrieve(current, total, bCancel);
        if (bCancel)
            return;
    }

    auto renameFiles = [&](const QString& fileName, const QString& newID) {
        const QString newName = newID + ext;
        const bool renamed = m_vss->RenameItem(fileName, newName, false);
        if (renamed)
            m_vss->RenameItem(fileName + QStringLiteral(".desc"), newName + QStringLiteral(".desc"), true, true);
        return renamed;
    };
    auto stemOf = [&](QStringView fileName) { return fileName.chopped(qMin(ext.size(), fileName.size())); };

    // Each file's entry when its stem is an id, found once for both loops below;
    // and the names the files will look up, when known without reading a file:
    // files named the older way and items kept from an earlier run.
    std::vector<FileFound>& fileFound = scratch->fileFound;
    fileFound.assign(std::size_t(files ? files->Count() : 0), FileFound{});
    RefreshScratch::IdTable& byId = scratch->byId;
    const bool rowsNoted = unmoved();
    if (rowsNoted && files) {
        byId.reset(std::size_t(entries.size()));
        for (qsizetype at = 0; at < entries.size(); ++at)
            if (const qint64 number = entries[at].number; number >= 0 && number <= 0xFFFFFFFF)
                byId.insert(quint32(number), qint32(at));
    }
    // The files whose object is not known here: their texts are read in bulk
    // below, straight from the store.
    QStringList textWanted;
    for (qsizetype k = 0; files && k < files->Count(); ++k) {
        const QStringView stem = stemOf(files->Name(k));
        if (!TreeKeyFormats::IsObjectId(stem)) {
            wantedNames.insert(olderNameParts(stem.toString()).second.toCaseFolded());
            continue;
        }
        FileFound& found = fileFound[std::size_t(k)];
        if (const qint64 number = keyNumber(stem); rowsNoted && number >= 0 && number <= 0xFFFFFFFF) {
            found.position = byId.find(quint32(number));
            // A row's item: in SQL Server, nothing to look up by name.
            found.ofRow = found.position >= 0 && fromRow[std::size_t(found.position)];
            if (found.ofRow)
                continue;
        } else {
            found.position = qint32(findPosition(m_live, stem.toString()));
        }
        const TAVROVersionedItem* item = found.position >= 0 ? entries[found.position].item.get() : nullptr;
        if (item && item->InSQL())
            continue;
        if (!item)
            textWanted << files->Name(k).toString(); // its name is in its text
        else if (const QString written = knownWrittenName(*item, stem.toString()); !written.isEmpty())
            wantedNames.insert(TAVROSQL::ExtractOwnerAndItemName(written).value(1).toCaseFolded());
    }
    // The name written in each of those texts, by file name. Should the bulk
    // read fail, each file is read on its own below, its failure shown there.
    QHash<QString, QString> writtenInFile;
    if (!textWanted.isEmpty()) {
        try {
            const QHash<QString, QString> texts = m_vss->LatestContents(textWanted);
            writtenInFile.reserve(texts.size());
            for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
                const QString written = WrittenName(it.value());
                writtenInFile.insert(it.key(), written);
                if (!written.isEmpty())
                    wantedNames.insert(TAVROSQL::ExtractOwnerAndItemName(written).value(1).toCaseFolded());
            }
        } catch (const std::exception&) {
            writtenInFile.clear();
        }
        // A file the bulk read missed needs any name.
        everyNameWanted = writtenInFile.size() < textWanted.size();
    }
    auto writtenNameOf = [&](const QString& fileName) {
        const auto it = writtenInFile.constFind(fileName);
        return it != writtenInFile.cend() ? *it : WrittenName(m_vss->ItemContent(fileName));
    };
    const qsizetype listedBeforeFiles = m_live.size();

    // What a file sets on a row's item is put off and done in the items' order,
    // which is the order of their memory; done at once when entries move (a
    // progress event may start another refresh), on a cancel and on an error.
    std::vector<qint32>& deferred = scratch->deferred;
    deferred.assign(std::size_t(m_live.size()), -1);
    auto applyDeferred = [&] {
        m_live.beforeReorder = nullptr;
        for (std::size_t at = 0; at < deferred.size(); ++at)
            if (const qint32 k = deferred[at]; k >= 0) {
                TAVROVersionedItem& item = *entries[qsizetype(at)].item;
                item.setInVSS(true);
                item.setCheckedOutBy(files->CheckedOutBy(k));
            }
        deferred.clear();
    };
    // A file's own setting of an item replaces one put off for an earlier file.
    auto setInVSS = [&](qsizetype at, const QString& checkedOutBy) {
        if (std::size_t(at) < deferred.size())
            deferred[std::size_t(at)] = -1;
        TAVROVersionedItem& item = *entries[at].item;
        item.setInVSS(true);
        item.setCheckedOutBy(checkedOutBy);
    };
    m_live.beforeReorder = applyDeferred;
    try {
        for (qsizetype k = 0; files && k < files->Count(); ++k) {
            const QStringView name = files->Name(k);
            const QStringView foundStem = stemOf(name);
            const FileFound& found = fileFound[std::size_t(k)];
            if (found.ofRow && m_live.size() == listedBeforeFiles && !deferred.empty()) {
                // Its row's item, in SQL Server.
                deferred[std::size_t(found.position)] = qint32(k);
            } else {
                QString renamedTo; // the id a file named the older way now has
                QString checkedOutBy = files->CheckedOutBy(k);
                if (!TreeKeyFormats::IsObjectId(foundStem)) {
                    // The older naming form: [owner.]name, found among the type's own objects.
                    const auto [owner, objectName] = olderNameParts(foundStem.toString());
                    const QString id = idOf(rowOfName(owner, objectName));
                    if (!id.isEmpty() && renameFiles(name.toString(), id)) {
                        renamedTo = id;
                        checkedOutBy = m_vss->Item(id + ext)->CheckedOutBy();
                    }
                }
                const QStringView stem = renamedTo.isEmpty() ? foundStem : QStringView(renamedTo);
                if (TreeKeyFormats::IsObjectId(stem)) {
                    const QString stemText = stem.toString();
                    // Found above, unless renamed or an item was listed or moved since.
                    const qsizetype at = renamedTo.isEmpty() && m_live.size() == listedBeforeFiles && unmoved()
                                             ? found.position
                                             : findPosition(m_live, stemText);
                    const std::shared_ptr<TAVROVersionedItem> item = at >= 0 ? entries[at].item : nullptr;
                    if (item && item->InSQL()) {
                        setInVSS(at, checkedOutBy);
                    } else {
                        // Not in SQL Server under this id, also when an earlier run knew
                        // the id: the object may have been created again under another.
                        // An item kept from an earlier run knows its name already.
                        const QString fileName = name.toString();
                        const QString written =
                            item ? knownWrittenName(*item, stemText) : writtenNameOf(fileName);
                        const qsizetype newRow = written.isEmpty() ? -1 : rowOfWritten(written);
                        const QString newID = idOf(newRow);
                        if (!newID.isEmpty() && newID != stemText) {
                            renameFiles(fileName, newID);
                            qsizetype target = findPosition(m_live, newID);
                            if (target < 0) {
                                // Every row is listed above; this one was not.
                                setFromCatalogue(*listed(newID), newRow);
                                target = m_live.size() - 1;
                            }
                            setInVSS(target, checkedOutBy);
                            // A stale item under the old id keeps both flags False and goes below.
                        } else if (item) {
                            setInVSS(at, checkedOutBy);
                        } else {
                            QString owner, objectName = stemText;
                            if (!written.isEmpty()) {
                                const QStringList parts = TAVROSQL::ExtractOwnerAndItemName(written);
                                owner = parts.value(0);
                                objectName = parts.value(1);
                            }
                            const std::shared_ptr<TAVROVersionedItem> added = listed(stemText);
                            added->setName(objectName);
                            added->setOwner(owner);
                            added->setInSQL(false);
                            added->setInVSS(true);
                            added->setCheckedOutBy(checkedOutBy);
                        }
                    }
                }
            }
            current += 1;
            raiseRetrieve(current, total, bCancel);
            if (bCancel) {
                applyDeferred();
                return;
            }
        }
    } catch (...) {
        applyDeferred();
        throw;
    }
    applyDeferred();

    const bool rowsKept = unmoved();
    m_live.removeIfAt([&](qsizetype at, const TAVROVersionedItem& item) {
        const bool fromARow = rowsKept && std::size_t(at) < fromRow.size() && fromRow[std::size_t(at)];
        return !fromARow && !item.InSQL() && !item.InVSS();
    });
    if (!rowsInOrder)
        putInRowOrder(rowItems);
    raiseCompleted();
}

void TAVROVersionedCollection::putInRowOrder(const std::vector<const TAVROVersionedItem*>& rowItems)
{
    m_live.aboutToReorder();
    QList<KeyedItems::Entry>& entries = m_live.entries();
    QHash<const TAVROVersionedItem*, qsizetype> positions;
    positions.reserve(entries.size());
    for (qsizetype at = 0; at < entries.size(); ++at)
        positions.insert(entries[at].item.get(), at);
    std::vector<quint8> taken(std::size_t(entries.size()), 0);
    QList<KeyedItems::Entry> ordered;
    ordered.reserve(entries.size());
    for (const TAVROVersionedItem* item : rowItems) {
        const auto it = positions.constFind(item);
        if (it == positions.cend() || taken[std::size_t(*it)])
            continue;
        taken[std::size_t(*it)] = 1;
        ordered.append(std::move(entries[*it]));
    }
    // The items that are not on the server follow, as they stood.
    for (qsizetype at = 0; at < entries.size(); ++at)
        if (!taken[std::size_t(at)])
            ordered.append(std::move(entries[at]));
    entries = std::move(ordered);
    m_live.reindex();
}

// ---- Tree listing -----------------------------------------------------------

QHash<QString, QString> TAVROVersionedCollection::descriptions()
{
    QHash<QString, QString> out;
    if (!m_vss || !m_vss->ConnectionOpen())
        return out;
    const QHash<QString, QString> texts =
        m_vss->ItemContents(QStringLiteral("*") + m_type.VSSExt() + QStringLiteral(".desc"));
    out.reserve(texts.size());
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        out.insert(it.key().toCaseFolded(), TAVRODescription::Shown(it.value()));
    return out;
}

std::shared_ptr<TAVRODBTItems> TAVROVersionedCollection::GetItemInfo(bool bShowOwnerInName,
                                                                     const std::shared_ptr<TAVRODBObject>& ParentTable)
{
    auto empty = std::make_shared<TAVRODBTItems>();
    bool cancel = false;
    RefreshList(cancel);
    if (cancel)
        return empty;
    const qint32 total = qint32(m_live.size());
    qint32 current = 0;
    raiseAdding(current, total, cancel);
    if (cancel)
        return empty;

    // Every description of the type in one store call; the others are "".
    const QHash<QString, QString> described = descriptions();
    const QString ext = m_type.VSSExt();
    // By the case-folded id of their object: no key text made per object.
    QHash<QString, QString> describedById;
    const QString descSuffix = (ext + QStringLiteral(".desc")).toCaseFolded();
    for (auto it = described.cbegin(); it != described.cend(); ++it)
        if (it.key().endsWith(descSuffix))
            describedById.insert(it.key().chopped(descSuffix.size()), it.value());
    // The image of each icon key, found once.
    QHash<QString, QString> images;
    const bool byTable = ParentTable && m_type.Kind() == VersionedObjectKind::Trigger;
    const QString tableID = byTable ? ParentTable->DBID() : QString();

    auto list = std::make_shared<TAVRODBTItems>();
    if (!byTable)
        list->reserve(total);
    for (const auto& e : m_live.entries()) {
        TAVROVersionedItem& item = *e.item;
        if (!byTable || static_cast<TAVROTrigger&>(item).ParentTableDBID() == tableID) {
            const QString id = item.DBID();
            auto node = list->Add(TreeKeyFormats::ObjectKey(id));
            node->setText(TAVROObjectVSS::NodeText(item.Name(), item.Owner(), bShowOwnerInName, item.CheckedOutBy()));
            const QString icon = item.IconToUse(false);
            auto image = images.constFind(icon);
            if (image == images.cend())
                image = images.insert(icon, m_icons->Item(icon)->Name());
            node->setImageName(*image);
            node->setTag(item.ObjectType());
            if (!describedById.isEmpty()) {
                const auto desc = describedById.constFind(id.toCaseFolded());
                if (desc != describedById.cend())
                    node->setToolTipText(*desc);
            }
            TreeKeyFormats::AddPlaceholder(*node);
        }
        ++current;
        raiseAdding(current, total, cancel);
        if (cancel)
            return empty;
    }
    raiseCompleted();
    return list;
}

std::shared_ptr<TAVROContextMenu> TAVROVersionedCollection::GetContextMenu()
{
    auto menu = std::make_shared<TAVROContextMenu>();
    menu->setDisplayName(QString());
    return menu;
}

std::shared_ptr<TAVRODBTItems> TAVROVersionedCollection::GetDeletedItems(bool bShowOwnerInName)
{
    auto list = std::make_shared<TAVRODBTItems>();
    m_deleted.clear();
    const QString ext = m_type.VSSExt();
    const auto files = m_vss->Items(QStringLiteral("*") + ext, true, true);
    const qint32 total = files->Count();
    qint32 current = 0;
    bool cancel = false;
    raiseRetrieve(current, total, cancel);
    if (cancel)
        return nullptr;

    const bool triggers = m_type.Kind() == VersionedObjectKind::Trigger;
    const QHash<QString, QString> described = descriptions();
    std::optional<QString> databaseUser;
    for (const std::shared_ptr<TAVROVSSItem>& file : *files) {
        const QString fileName = file->Name();
        const QString stem = fileName.chopped(qMin(ext.size(), fileName.size()));
        // Of deleted files sharing a name the listing's first (the latest deleted) is kept.
        if (TreeKeyFormats::IsObjectId(stem) && !m_deleted.contains(stem)) {
            const QString text = m_vss->ItemContent(fileName, false, -1, false, true);
            const QString written = WrittenName(text);
            QString owner, name = stem;
            if (!written.isEmpty()) {
                const QStringList parts = TAVROSQL::ExtractOwnerAndItemName(written);
                owner = parts.value(0);
                name = parts.value(1);
                if (owner.isEmpty()) {
                    if (!databaseUser)
                        databaseUser = m_sql->DatabaseUserName();
                    owner = *databaseUser;
                }
            }
            QString shown = bShowOwnerInName && !owner.isEmpty() ? owner + u'.' + name : name;
            if (triggers) {
                // The table comes from the same text: one read per file.
                const QString table = TAVROSQL::ExtractTableNameFromTrigger(text, m_type.Parse());
                if (!table.isEmpty())
                    shown += QStringLiteral(" on ") + table;
            }
            auto item = makeItem();
            item->setDBID(stem);
            item->setName(name);
            item->setOwner(owner);
            wire(*item);
            item->setInSQL(false);
            item->setInVSS(true);
            item->setCheckedOutBy(file->CheckedOutBy());
            m_deleted.append(stem, item);

            auto node = list->Add(TreeKeyFormats::ObjectKey(stem));
            node->setText(shown);
            node->setImageName(m_icons->Item(item->IconToUse(false))->Name());
            node->setTag(item->ObjectType());
            const auto desc = described.constFind((fileName + QStringLiteral(".desc")).toCaseFolded());
            if (desc != described.cend())
                node->setToolTipText(*desc);
        }
        ++current;
        raiseRetrieve(current, total, cancel);
        if (cancel)
            return nullptr;
    }
    raiseCompleted();
    return list;
}

// ---- New items and item operations ------------------------------------------

std::shared_ptr<TAVROVersionedObject> TAVROVersionedCollection::newItem()
{
    auto item = makeItem();
    wire(*item);
    item->setInSQL(false);
    item->setInVSS(false);
    item->setIsNew(true);
    m_pending.removeIf([](const auto& p) { return p.expired(); });
    m_pending.append(item);
    return item;
}

qint32 TAVROVersionedCollection::PendingCount() const
{
    return qint32(std::count_if(m_pending.cbegin(), m_pending.cend(), [](const auto& p) { return !p.expired(); }));
}

void TAVROVersionedCollection::ItemAdded_Event(TAVROVersionedObject& objAdded)
{
    m_pending.removeIf([](const auto& p) { return p.expired(); });
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        std::shared_ptr<TAVROVersionedItem> item = m_pending[i].lock();
        if (static_cast<TAVROVersionedObject*>(item.get()) != &objAdded)
            continue;
        // Before the first item whose name sorts after it, by character code.
        const QString name = item->Name();
        qsizetype position = -1;
        const auto& entries = m_live.entries();
        for (qsizetype p = 0; p < entries.size(); ++p)
            if (QString::compare(entries[p].item->Name(), name, Qt::CaseSensitive) > 0) {
                position = p;
                break;
            }
        const QString id = item->DBID();
        if (m_live.find(id)) // listed by a refresh meanwhile: the checked-in item takes its place
            m_live.remove(id);
        m_live.insert(position, id, item);
        item->setDBID(id);
        m_pending.removeAt(i);
        return;
    }
}

void TAVROVersionedCollection::LoadIcons()
{
    for (const QString& key : m_type.IconKeys())
        m_icons->Add(key);
}

bool TAVROVersionedCollection::RenameItem(const QString& ObjectID, const QString& NewName)
{
    std::shared_ptr<TAVROVersionedItem> item = itemOrRaise(false, ObjectID);
    const qint32 position = IndexOfItem(*item);
    const QString filedUnder = m_live.entries().value(position - 1).key;
    if (!item->RenameItem(NewName, false))
        return false;
    ChangeKey(filedUnder, position);
    return true;
}

bool TAVROVersionedCollection::DeleteItem(const QString& ObjectID)
{
    std::shared_ptr<TAVROVersionedItem> item = itemOrRaise(false, ObjectID);
    if (!item->DeleteItem())
        return false;
    // The entry that holds the item, whatever key the caller used.
    const qsizetype position = m_live.indexOf(item.get());
    if (position >= 0)
        m_live.remove(m_live.entries()[position].key);
    return true;
}

bool TAVROVersionedCollection::UnDeleteObject(const QString& ObjectID)
{
    std::shared_ptr<TAVROVersionedItem> item = itemOrRaise(true, ObjectID);
    auto leaveList = [&] {
        const qsizetype position = m_deleted.indexOf(item.get());
        if (position >= 0)
            m_deleted.remove(m_deleted.entries()[position].key);
    };
    bool result = false;
    try {
        result = item->UnDelete(false);
    } catch (...) {
        leaveList();
        throw;
    }
    leaveList();
    return result;
}
