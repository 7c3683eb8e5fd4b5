/*
 * The engine behind one versioned database object (stored procedure, trigger, user-defined
 * function or view), which lives both on a SQL Server connection (m_sql) and as a file in a
 * version store (m_vss). Configure points the engine at a per-type Config block built once from
 * the TAVROObjectType table. LoadItemState reads both sides into m_inSQL, m_inVSS, m_name, m_owner
 * and m_checkedOutBy, and IconToUse, Refresh, GetItemInfo and GetContextMenu build their tree
 * nodes and menus from that state. TestItem, CheckIn, the Sync steps, RenameItem, Rollback,
 * DeleteItem and UnDelete change the server and the store in a set order, so that a refusal on one
 * side is undone on the other. The store file is named after the object id, so any change of id
 * also moves the file (MoveToID, TakeNewIdentity) and the key the collection files the item under.
 */
#include "objects/TAVROObjectVSS.h"

#include "core/TAVROContextMenu.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROError.h"
#include "core/TAVROFields.h"
#include "core/TAVROIcons.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/modDateText.h"
#include "core/modFSO.h"
#include "model/TAVROPermissions.h"
#include "objects/TAVROObjectType.h"
#include "core/TAVROVersionedObject.h"
#include "platform/base/Clock.h"
#include "platform/dbclient/Results.h"
#include "platform/ui/UiService.h"

#include <utility>

namespace {

// Titles and texts of the message boxes. kNotCheckedIn ends in a blank because a reason is always
// appended to it.
const QString kSyntaxError = QStringLiteral("Syntax Error");
const QString kConnectionError = QStringLiteral("Connection Error");
const QString kCouldNotCheckIn = QStringLiteral("Could not Check In Item");
const QString kNotCheckedIn = QStringLiteral("Item could not be checked in! ");
const QString kCreate = QStringLiteral("CREATE");
const QString kAlter = QStringLiteral("ALTER");
const QString kDescriptionNotSaved = QStringLiteral("Description Not Saved");
// The number a look-up on a closed connection raises with.
constexpr long kNotOpen = 1000;

// Every critical box in this file goes through here: a critical icon, an OK button only, and the
// given title.
void critical(const QString& text, const QString& title)
{
    ui::msgBox(text, ui::Icon::Critical, ui::Buttons::OK, title);
}

// The text as the server keeps it once its ALTER form has run: the server
// writes that keyword back as CREATE in capitals, whatever case the text had.
// What goes into the store with that ALTER is this text, so both sides hold
// the same one.
QString asAltered(const QString& text)
{
    // Rewriting CREATE as CREATE only normalises the first keyword to capitals. For example,
    // "create view v" becomes "CREATE view v". An empty result means no CREATE keyword was found,
    // and the text is then kept unchanged.
    const QString held = modParser::ReplaceFirstKeyword(text, kCreate, kCreate);
    return held.isEmpty() ? text : held;
}

// "[owner].[name]", or "[name]" without an owner; every "]" doubled.
QString bracketedName(const QString& owner, const QString& name)
{
    // Both parts go through QuoteName. For example, owner "dbo" and name "a]b" give
    // "[dbo].[a]]b]", and an empty owner gives just "[a]]b]".
    const QString n = TAVROSQL::QuoteName(name);
    return owner.isEmpty() ? n : TAVROSQL::QuoteName(owner) + u'.' + n;
}

// An error of one of the engine's own steps, shown like a server error.
struct StepError {
    // Thrown only inside a RunSyncStep step, which catches it and shows its description in the
    // same box as a server or store error.
    QString description;
};

} // namespace

// A new engine starts on the default block, which holds only the six icon-key words. Configure or
// the setters give it its real values.
TAVROObjectVSS::TAVROObjectVSS() : m_config(defaultConfig()) {}

// DeleteTempFile removes the file only when this engine made it. Any error is swallowed, because a
// destructor must not throw.
TAVROObjectVSS::~TAVROObjectVSS()
{
    try {
        DeleteTempFile();
    } catch (...) {
        // A temporary file that cannot be removed is left behind.
    }
}

// A function-local static, so it is built once and shared by every engine. The word order must
// follow the IconState values, because IconToUse indexes iconKeys by state.
QExplicitlySharedDataPointer<TAVROObjectVSS::Config> TAVROObjectVSS::defaultConfig()
{
    // The block holds the bare words. setIconPrefix reads them back from here, so each type's keys
    // are always the prefix plus exactly one of these words.
    static const QExplicitlySharedDataPointer<Config> config = [] {
        QExplicitlySharedDataPointer<Config> c(new Config);
        c->iconKeys = {QStringLiteral("NEW"),       QStringLiteral("SQLBROKEN"),    QStringLiteral("CHECKEDIN"),
                       QStringLiteral("CHECKEDOUT"), QStringLiteral("CHECKEDINOUT"), QStringLiteral("VSSBROKEN")};
        return c;
    }();
    return config;
}

// Maps a type to its block. Every engine configured for the same type holds the same block rather
// than its own copy.
QExplicitlySharedDataPointer<TAVROObjectVSS::Config> TAVROObjectVSS::sharedConfig(const TAVROObjectType& type)
{
    // One block per type, built once from the type table.
    static const std::array<QExplicitlySharedDataPointer<Config>, 4> configs = [] {
        // The array is indexed by the numeric value of VersionedObjectKind, so it needs exactly
        // one slot for each of the four kinds that Kinds() returns.
        std::array<QExplicitlySharedDataPointer<Config>, 4> out;
        for (const VersionedObjectKind kind : TAVROObjectType::Kinds()) {
            const TAVROObjectType& t = TAVROObjectType::Get(kind);
            // A throwaway engine is used only to run the setters. Its m_config outlives it in the
            // array, and its destructor has no temporary file to remove.
            TAVROObjectVSS engine;
            engine.setObjectType(t.ObjectType());
            engine.setObjectDisplayName(t.ObjectDisplayName());
            engine.setParentObjectType(t.ParentObjectType());
            engine.setDocumentMiddleName(t.DocumentMiddleName());
            engine.setParameterQuery1(TAVROObjectType::ParameterQuery1());
            engine.setParameterQuery2(TAVROObjectType::ParameterQuery2());
            engine.setExistsSQL1(TAVROObjectType::ExistsSQL1());
            engine.setExistsSQL2(t.ExistsSQL2());
            // DropSQL1 is read back from the engine after ExistsSQL1 has been set, so the drop
            // prefix is always the same text as the existence test.
            engine.setDropSQL1(engine.ExistsSQL1());
            // Same composition as TAVROObjectType::DropSQL2: the existence test, CR LF, a tab,
            // then the drop words. The drop words already carry a blank at either end.
            engine.setDropSQL2(engine.ExistsSQL2() + QStringLiteral("\r\n\t") + t.DropWords());
            engine.setDBQueryStart(t.DBQueryStart());
            engine.setDBQueryByName(TAVROObjectType::DBQueryByName());
            engine.setDBQueryByOwner(TAVROObjectType::DBQueryByOwner());
            engine.setDBQueryByID(TAVROObjectType::DBQueryByID());
            engine.setBlankFieldDisplayName(t.BlankFieldDisplayName());
            engine.setVSSExt(t.VSSExt());
            engine.setIconPrefix(t.IconPrefix());
            // The execute-only flag is always written from the table. The exec-and-ref flag is
            // written only when the table says true.
            engine.setObjectPermissionExecuteOnly(t.ObjectPermissionExecuteOnly());
            if (t.ObjectPermissionExecAndRefOnly())
                engine.setObjectPermissionExecAndRefOnly(true);
            engine.setHasPermissions(t.HasPermissions());
            engine.setParse(t.Parse());
            // Stored by kind, so Get(kind).Kind() and the slot written here stay in step.
            out[std::size_t(kind)] = engine.m_config;
        }
        return out;
    }();
    // All engines of a type receive the same shared pointer.
    return configs[std::size_t(type.Kind())];
}

void TAVROObjectVSS::Configure(const TAVROObjectType& type)
{
    // The only call needed before use. After it, every value the type table supplies comes from
    // the shared block.
    m_config = sharedConfig(type);
}

// Rebuilds all six icon keys from the prefix. For example, a prefix "T:" gives "T:NEW",
// "T:SQLBROKEN" and so on, down to "T:VSSBROKEN".
void TAVROObjectVSS::setIconPrefix(const QString& v)
{
    Config& c = own();
    c.iconPrefix = v;
    // The words come from the default block and not from c.iconKeys. Setting the prefix twice
    // therefore replaces it instead of stacking two prefixes.
    const Config& words = *defaultConfig();
    for (std::size_t i = 0; i < c.iconKeys.size(); ++i)
        c.iconKeys[i] = v + words.iconKeys[i];
}

void TAVROObjectVSS::setActiveVSSConnection(std::shared_ptr<TAVROVSS> v)
{
    // The same store connection is handed to every description that descriptionOf makes later.
    m_vss = std::move(v);
}

TAVRODescription TAVROObjectVSS::descriptionOf(const QString& file) const
{
    // Each call builds a fresh description bound to the current store and the given file, so a
    // changed m_vss is picked up at once.
    TAVRODescription d;
    d.setActiveVSSConnection(m_vss);
    d.setVSSItemName(file);
    return d;
}

bool TAVROObjectVSS::IsCheckedOutByMe() const
{
    // The comparison with the store's user name is exact, letter case included. Without a store
    // connection the answer is false.
    return m_vss && !m_checkedOutBy.isEmpty() && m_checkedOutBy == m_vss->UserName();
}

void TAVROObjectVSS::setIsNew(bool v)
{
    // Marking an item new gives it an empty working file at a name GetTempFileName makes. Clearing
    // the mark removes that file if this engine owns it.
    m_isNew = v;
    if (v)
        modFSO::CreateTextFile(GetTempFileName(), QString());
    else
        DeleteTempFile();
}

// ---- State ----------------------------------------------------------------

void TAVROObjectVSS::LoadItemState()
{
    // A closed connection answers nothing about the object: a look-up raises
    // rather than reading as "gone", which would drop a live object.
    if (!m_sql || !m_sql->ConnectionOpen())
        throw TAVROError(kNotOpen, QStringLiteral("TAVROSQL"), QStringLiteral("Connection is not open"));
    // Both connections are checked before any query runs, so a closed side raises without changing
    // any of the state fields.
    if (!m_vss || !m_vss->ConnectionOpen())
        throw TAVROError(kNotOpen, QStringLiteral("TAVROVSS"), QStringLiteral("The SourceSafe database is not open"));
    // Looks the object up by id: the type's query start plus the id condition and a number
    // literal. A null recordset or an empty one both read as not on the server.
    std::optional<dbclient::Recordset> rs =
        m_sql->OpenRecordset(cfg().dbQueryStart + cfg().dbQueryByID + TAVROSQL::sqlFMTOUT(m_dbid, sqlNumber));
    if (rs && !rs->Eof()) {
        m_inSQL = true;
        // Name and owner are taken from the server row only when it is found. Otherwise the values
        // from the last load stay until the branches below set them.
        m_name = rs->Fields(QStringLiteral("name")).toString();
        m_owner = rs->Fields(QStringLiteral("UserName")).toString();
    } else {
        m_inSQL = false;
    }

    const QString file = VSSFileName();
    m_inVSS = m_vss->ItemExists(file, false);

    if (m_inVSS && !m_inSQL) {
        // The file outlived its id: the object may have been created again outside.
        const QString text = m_vss->ItemContent(file, true, -1, false, false);
        // The name written in the stored CREATE text is used only if TAVROSQL accepts it as an
        // object name. Anything else is treated as no name.
        QString written = modParser::FindObjectName(cfg().parse, text);
        if (!TAVROSQL::IsValidObjectName(written))
            written.clear();
        QString owner, name;
        if (!written.isEmpty()) {
            const QStringList parts = TAVROSQL::ExtractOwnerAndItemName(written);
            owner = parts.value(0);
            name = parts.value(1);
            // Looks for an object of the type with the written name, narrowed by owner only when
            // the text gives one.
            QString sql = cfg().dbQueryStart + cfg().dbQueryByName + TAVROSQL::sqlFMTOUT(name, sqlText);
            if (!owner.isEmpty())
                sql += cfg().dbQueryByOwner + TAVROSQL::sqlFMTOUT(owner, sqlText);
            std::optional<dbclient::Recordset> byName = m_sql->OpenRecordset(sql);
            // A refused rename keeps the old id: the object stays unlinked until the file is free.
            if (byName && !byName->Eof() && MoveToID(byName->Fields(QStringLiteral("id")).toString()))
                m_inSQL = true;
        }
        // With no usable name in the stored text, the node falls back to showing the id, with no
        // owner.
        if (name.isEmpty()) {
            m_name = m_dbid;
            m_owner.clear();
        } else {
            m_name = name;
            m_owner = owner;
        }
    }

    // The holder is asked only when the store has the file.
    if (m_inVSS)
        LoadCheckedOutBy();
    // An item on neither side has nothing to show, so its name and owner are cleared.
    if (!m_inSQL && !m_inVSS) {
        m_name.clear();
        m_owner.clear();
    }
}

void TAVROObjectVSS::LoadCheckedOutBy()
{
    // An empty result means nobody holds the file. That emptiness is what IconToUse and
    // GetItemInfo test.
    m_checkedOutBy = m_vss->CheckedOutBy(VSSFileName());
}

bool TAVROObjectVSS::MoveToID(const QString& newID)
{
    // Refuses any text that is not an object id before the store is touched. The same id counts as
    // done without renaming anything.
    if (!TreeKeyFormats::IsObjectId(newID))
        return false;
    if (newID == m_dbid)
        return true;
    const QString oldFile = VSSFileName();
    const QString newFile = newID + cfg().vssExt;
    // The new file name is the id plus the type's extension. When the store refuses, neither the
    // file nor m_dbid changes.
    if (!m_vss->RenameItem(oldFile, newFile, false, false, false))
        return false;
    // The description file follows the store file to its new name.
    descriptionOf(oldFile).Rename(newFile);
    // m_collectionKey is left alone here, so the next Refresh reports the old key to the
    // collection.
    m_dbid = newID;
    return true;
}

QString TAVROObjectVSS::IconToUse(bool bGetDefaultIcon) const
{
    const Config& c = cfg();
    // The default icon is the prefix without its trailing ":". For example, "T:" gives "T".
    if (bGetDefaultIcon)
        return c.iconPrefix.left(c.iconPrefix.size() - 1);
    // New comes first, then not on the server, then the check-out state for items on both sides.
    // An item only on the server shows VSSBROKEN.
    IconState state;
    if (m_isNew)
        state = IconNew;
    else if (!m_inSQL)
        state = IconSQLBroken;
    else if (m_inVSS) {
        if (m_checkedOutBy.isEmpty())
            state = IconCheckedIn;
        else if (m_vss && m_checkedOutBy == m_vss->UserName())
            state = IconCheckedOut;
        else
            state = IconCheckedInOut;
    } else {
        state = IconVSSBroken;
    }
    return c.iconKeys[state];
}

QString TAVROObjectVSS::NodeText(const QString& Name, const QString& Owner, bool bShowOwnerInName,
                                 const QString& CheckedOutBy)
{
    // The owner is shown only when asked for and known. For example, "p", "dbo", true and "u1"
    // give "dbo.p (Checked out by u1)".
    QString text = bShowOwnerInName && !Owner.isEmpty() ? Owner + u'.' + Name : Name;
    if (!CheckedOutBy.isEmpty())
        text += QStringLiteral(" (Checked out by ") + CheckedOutBy + u')';
    return text;
}

std::shared_ptr<TAVRODBTItem> TAVROObjectVSS::Refresh(bool bShowOwnerInName)
{
    // The state is reloaded first, so the node's icon, text and tooltip all describe both sides as
    // they are now.
    LoadItemState();
    auto node = std::make_shared<TAVRODBTItem>();
    node->setTag(cfg().objectType);
    node->setKey(TreeKeyFormats::ObjectKey(m_dbid));
    // The icon key from IconToUse is resolved through the icon collection to the image name the
    // tree uses.
    node->setImageName(m_icons->Item(IconToUse(false))->Name());
    node->setText(NodeText(m_name, m_owner, bShowOwnerInName, m_checkedOutBy));
    // Reported against the key the collection files the item under, which also
    // catches an id that changed inside another operation since the last refresh.
    if (m_collectionKey != m_dbid) {
        node->setKeyChanged(m_collectionKey);
        m_collectionKey = m_dbid;
    }
    // A node marked for removal gets no tooltip, so its description is never read from the store.
    node->setRemoveItem(RemovalRequest());
    if (!node->RemoveItem())
        node->setToolTipText(Description());
    return node;
}

// Resolves the six column positions for this one row. Code that reads many rows can resolve them
// once with FieldColumns and pass them to the two-argument form.
TAVROObjectVSS::FieldRow TAVROObjectVSS::FieldRowOf(const dbclient::Recordset& rs)
{
    return FieldRowOf(rs, FieldColumns(rs));
}

std::array<int, 6> TAVROObjectVSS::FieldColumns(const dbclient::Recordset& rs)
{
    // The order here is the order in which the two-argument FieldRowOf fills FieldRow: name, type,
    // length, precision, scale, nullable.
    return {rs.fieldIndex(QStringLiteral("ColName")),  rs.fieldIndex(QStringLiteral("ColType")),
            rs.fieldIndex(QStringLiteral("ColLength")), rs.fieldIndex(QStringLiteral("ColXprec")),
            rs.fieldIndex(QStringLiteral("ColScale")), rs.fieldIndex(QStringLiteral("ColNullable"))};
}

TAVROObjectVSS::FieldRow TAVROObjectVSS::FieldRowOf(const dbclient::Recordset& rs, const std::array<int, 6>& columns)
{
    // A missing column (-1) is refused by Fields as by name.
    return {rs.Fields(columns[0]).toString(), rs.Fields(columns[1]).toString(), rs.Fields(columns[2]).toLongLong(),
            rs.Fields(columns[3]).toString(), rs.Fields(columns[4]).toString(), rs.Fields(columns[5]).toInt() != 0};
}

std::shared_ptr<TAVROFields> TAVROObjectVSS::GetFields(bool bIncludeNullable)
{
    std::optional<dbclient::Recordset> rs =
        m_sql->OpenRecordset(cfg().parameterQuery1 + TAVROObjectType::IdLiteral(m_dbid) + cfg().parameterQuery2);
    QList<FieldRow> rows;
    // A query that returns no recordset gives no rows, not an error.
    if (rs)
        for (; !rs->Eof(); rs->MoveNext())
            rows << FieldRowOf(*rs);
    return FieldsOf(rows, bIncludeNullable);
}

std::shared_ptr<TAVROFields> TAVROObjectVSS::FieldsOf(const QList<FieldRow>& rows, bool bIncludeNullable) const
{
    auto fields = std::make_shared<TAVROFields>();
    // Only a nameless row takes the type's blank field name, such as a function's return value. If
    // that name is empty too, the row is skipped.
    for (const FieldRow& row : rows) {
        QString name = row.name;
        const bool blank = name.isEmpty();
        if (blank)
            name = cfg().blankFieldDisplayName;
        if (name.isEmpty())
            continue;
        auto field = fields->Add(name);
        // Every field gets its type text as its first child. FieldList depends on that position.
        field->Children()->Add(FieldTypeText(row.type, row.length, row.xprec, row.scale));
        // The nullability line goes only onto named fields, never onto the return-value row.
        if (bIncludeNullable && !blank)
            field->Children()->Add(row.nullable ? QStringLiteral("Nullable") : QStringLiteral("Not Nullable"));
    }
    return fields;
}

std::shared_ptr<TAVRODBTItems> TAVROObjectVSS::FieldItems(const QList<FieldRow>& rows, bool bIncludeNullable) const
{
    auto items = std::make_shared<TAVRODBTItems>();
    // An object that is not on the server has no fields to show, so the list stays empty.
    if (m_inSQL)
        addFieldNodes(*items, *FieldsOf(rows, bIncludeNullable));
    return items;
}

QList<std::pair<QString, QString>> TAVROObjectVSS::FieldList(const QList<FieldRow>& rows) const
{
    QList<std::pair<QString, QString>> out;
    if (!m_inSQL)
        return out;
    // The fields as FieldsOf files them: a name twice raises as there.
    const auto fields = FieldsOf(rows, false);
    out.reserve(fields->Count());
    for (const auto& field : *fields) {
        const auto& details = field->Children()->NewEnum();
        // Pairs each field name with its first detail, which is the type text. A field without
        // details gets an empty type.
        out.append({field->Name(), details.isEmpty() ? QString() : details.first()->Name()});
    }
    return out;
}

void TAVROObjectVSS::addFieldNodes(TAVRODBTItems& items, const TAVROFields& fields) const
{
    int n = 0;
    // The keys as FieldKey and FieldDetailKey make them, without a format per
    // node where the id holds no '%'; each image looked up once.
    const bool plainId = !m_dbid.contains(u'%');
    QString fieldImage, detailImage;
    for (const auto& field : fields) {
        ++n;
        const QString key = plainId ? u'F' + m_dbid + QLatin1StringView("_field_") + QString::number(n)
                                    : TreeKeyFormats::FieldKey(m_dbid, n);
        auto node = items.Add(key);
        node->setText(field->Name());
        // A null string means the image has not been looked up yet, so each image costs one
        // look-up per call.
        if (fieldImage.isNull())
            fieldImage = m_icons->Item(QStringLiteral("FIELD"))->Name();
        node->setImageName(fieldImage);
        int m = 0;
        for (const auto& detail : *field->Children()) {
            auto child = node->Children()->Add(key + u'_' + QString::number(++m));
            child->setText(detail->Name());
            if (detailImage.isNull())
                detailImage = m_icons->Item(QStringLiteral("FIELDDATA"))->Name();
            child->setImageName(detailImage);
        }
    }
}

std::shared_ptr<TAVRODBTItems> TAVROObjectVSS::GetItemInfo(bool bDisplayOwner, const QString& /*BlankNameText*/,
                                                           bool bOnlyFields, bool bIncludeNullable)
{
    auto items = std::make_shared<TAVRODBTItems>();
    // For an object missing from the server, the result is at most an owner node and one
    // out-of-sync marker, with no fields and no permissions.
    if (!m_inSQL) {
        // Only fields were asked for, and an object not in SQL Server has none.
        if (bOnlyFields)
            return items;
        if (bDisplayOwner && !m_owner.isEmpty()) {
            auto owner = items->Add(TreeKeyFormats::OwnerKey(m_dbid));
            owner->setText(m_owner);
            owner->setImageName(QStringLiteral("OWNER"));
        }
        // The marker key carries the id, so markers of different items never clash in the tree.
        auto marker = items->Add(QStringLiteral("NOTINSQL") + m_dbid);
        marker->setText(QStringLiteral("Item out of sync (not in SQL)"));
        marker->setImageName(IconToUse(false));
        return items;
    }
    // The owner node is left out when only fields were asked for.
    if (bDisplayOwner && !bOnlyFields) {
        auto owner = items->Add(TreeKeyFormats::OwnerKey(m_dbid));
        owner->setText(m_owner);
        owner->setImageName(QStringLiteral("OWNER"));
    }
    // Runs the parameter query for the object now. The fields are not taken from any cache.
    addFieldNodes(*items, *GetFields(bIncludeNullable));
    if (bOnlyFields)
        return items;
    const QString permKey = TreeKeyFormats::PermissionsKey(m_dbid);
    // The permission node gets one placeholder child tagged PlaceholderTag. The permissions
    // themselves are not read here.
    auto perm = items->Add(permKey);
    perm->setText(QStringLiteral("Permission"));
    perm->setTag(TreeKeyFormats::PermissionTag);
    perm->setImageName(m_icons->Item(QStringLiteral("PERMISSIONS"))->Name());
    auto placeholder = perm->Children()->Add(TreeKeyFormats::PermissionsPlaceholderKey(permKey));
    placeholder->setTag(TreeKeyFormats::PlaceholderTag);
    // An object on the server but missing from the store is marked with the same state icon the
    // item's node shows.
    if (!m_inVSS) {
        auto marker = items->Add(QStringLiteral("NOTINVSS") + m_dbid);
        marker->setText(QStringLiteral("Item out of sync (not in VSS)"));
        marker->setImageName(IconToUse(false));
    }
    if (!m_checkedOutBy.isEmpty()) {
        auto marker = items->Add(QStringLiteral("CHECKEDOUT") + m_dbid);
        marker->setText(QStringLiteral("Checked out by ") + m_checkedOutBy);
        marker->setImageName(m_icons->Item(QStringLiteral("CHECKEDOUTBY"))->Name());
    }
    return items;
}

std::shared_ptr<TAVROContextMenu> TAVROObjectVSS::GetContextMenu(bool bShowOwnerInName)
{
    auto menu = std::make_shared<TAVROContextMenu>();
    // The menu title takes the owner prefix only when it is asked for and the owner is known.
    menu->setDisplayName((bShowOwnerInName && !m_owner.isEmpty() ? m_owner + u'.' : QString()) + m_name);
    // An item only in the store can be added to the server or dropped from the store. An item only
    // on the server can be added to the store or dropped from the server.
    if (m_inVSS && !m_inSQL) {
        menu->setAddToSQL(true);
        menu->setDeleteFromVSS(true);
    } else if (m_inSQL && !m_inVSS) {
        menu->setAddToVSS(true);
        menu->setDeleteFromSQL(true);
        menu->setEditPermissions(cfg().hasPermissions);
    } else {
        menu->setEdit(true);
        menu->setRename(true);
        menu->setDelete(true);
        menu->setEditPermissions(cfg().hasPermissions);
        // The holder decides the store commands. The user's own check-out offers check-in and
        // undo, another's check-out only get-latest, and no check-out offers get-latest and
        // check-out.
        if (IsCheckedOutByMe()) {
            menu->setCheckIn(true);
            menu->setUndoCheckout(true);
        } else if (IsCheckedOut()) {
            menu->setGetLatestVersion(true);
        } else {
            menu->setGetLatestVersion(true);
            menu->setCheckOut(true);
        }
    }
    return menu;
}

// ---- Content, files and dates -------------------------------------------------

QString TAVROObjectVSS::GetTempFileName()
{
    // The name is made once and kept until DeleteTempFile clears it. It is built from the type
    // code, a 14-digit timestamp, a random number bounded by 2000 and the type's extension, inside
    // the store's working folder.
    if (m_tempFile.isEmpty()) {
        const int n = platform::randomWholeNumber(platform::random(), 2000);
        m_tempFile = m_vss->GetItemFileName(cfg().objectType + u'_'
                                            + platform::clock().now().toString(QStringLiteral("yyyyMMddHHmmss"))
                                            + u'_' + QString::number(n) + cfg().vssExt);
        // Marks the file as this engine's, so only DeleteTempFile or the destructor removes it.
        m_ownsTempFile = true;
    }
    return m_tempFile;
}

void TAVROObjectVSS::DeleteTempFile()
{
    // A file the caller supplied through setFileName is never deleted. Its name is still
    // forgotten, so the next GetTempFileName makes a fresh one.
    if (!m_tempFile.isEmpty() && m_ownsTempFile)
        modFSO::DeleteFile(m_tempFile);
    m_ownsTempFile = false;
    m_tempFile.clear();
}

QString TAVROObjectVSS::FileName()
{
    // A new item has no store file yet, so it works on its temporary file.
    if (m_isNew)
        return GetTempFileName();
    const QString file = VSSFileName();
    const QString path = m_vss->GetItemFileName(file);
    // A copy the user does not hold checked out may be older than the store's
    // latest version; a missing one is fetched whoever holds the file.
    if (!IsCheckedOutByMe() || !modFSO::FileExists(path))
        GetLatestVersion();
    if (!modFSO::FileExists(path) && m_inVSS) {
        // Checked out by the user elsewhere: the get leaves the working folder
        // alone, so the latest checked-in text becomes the working file.
        const QString text = m_vss->ItemContent(file, false, -1, false, false);
        modFSO::WriteTextFile(path, text);
    }
    return path;
}

// Takes effect only for new items. The caller's file replaces the temporary one, and it stays the
// caller's file, so DeleteTempFile leaves it on disk.
void TAVROObjectVSS::setFileName(const QString& value)
{
    if (!m_isNew)
        return;
    DeleteTempFile();
    m_tempFile = value;
    m_ownsTempFile = false;
}

QString TAVROObjectVSS::GetContent(qint32 getContentLocation, qint32 VersionNumber, bool GetAlterContent)
{
    QString text;
    // Any location other than the two sync sides gives an empty text.
    if (getContentLocation == SyncSideVSS) {
        const QString file = VSSFileName();
        // A deleted object's versions live in its deleted file.
        const bool deleted = !m_vss->ItemExists(file, false) && m_vss->ItemIsDeleted(file);
        // The version number goes straight to the store. The other callers in this file pass -1
        // for the latest version.
        text = m_vss->ItemContent(file, false, VersionNumber, false, deleted);
    } else if (getContentLocation == SyncSideSQL) {
        text = m_sql->GetObjectText(m_dbid);
    }
    if (GetAlterContent)
        text = modParser::ReplaceFirstKeyword(text, kCreate, kAlter);
    return text;
}

bool TAVROObjectVSS::SQLAndVSSDiffer()
{
    // Reads the latest stored text and the server's current text, and compares them with
    // SQLTextEquals rather than character by character.
    return !modParser::SQLTextEquals(GetContent(SyncSideVSS), GetContent(SyncSideSQL), true, true);
}

QString TAVROObjectVSS::Description()
{
    return descriptionOf(VSSFileName()).Description();
}

bool TAVROObjectVSS::setDescription(const QString& value)
{
    const QString file = VSSFileName();
    // A true result from the description object ends the call. Everything below runs only after it
    // has refused.
    if (descriptionOf(file).setDescription(value))
        return true;
    // A failed check-in has shown its own box; a file held by another user or
    // one the store would not add has not, and the text must not go unnoticed.
    const QString descFile = file + QStringLiteral(".desc");
    QString holder;
    bool exists = true;
    // If the probe itself fails, exists stays true and holder stays empty, so no box is shown
    // below.
    try {
        exists = m_vss->ItemExists(descFile, false);
        if (exists)
            holder = m_vss->CheckedOutBy(descFile);
    } catch (const std::exception&) {
    }
    const QString what = QStringLiteral("The description of ") + QualifiedName() + QStringLiteral(" was not saved");
    // A box appears only when another user holds the description file, or when the store has no
    // such file. The function always reports false from here.
    if (!holder.isEmpty() && holder != m_vss->UserName())
        ui::msgBox(what + QStringLiteral(": it is checked out by ") + holder + u'.', ui::Icon::Exclamation,
                   ui::Buttons::OK, kDescriptionNotSaved);
    else if (!exists)
        ui::msgBox(what + u'.', ui::Icon::Exclamation, ui::Buttons::OK, kDescriptionNotSaved);
    return false;
}

bool TAVROObjectVSS::IsDeleted()
{
    return m_vss->ItemIsDeleted(VSSFileName());
}

QList<TAVROHistoryData> TAVROObjectVSS::History()
{
    // The deleted flag lets the history of a deleted object come from its deleted file.
    return m_vss->GetItemHistory(VSSFileName(), IsDeleted());
}

QList<TAVROHistoryData> TAVROObjectVSS::HistoryOrNone()
{
    // An object the store has never held (only in SQL Server) has no versions.
    const QString file = VSSFileName();
    // The callers read history entries from index 1, so a list holding one empty entry reads as no
    // versions at all.
    if (!m_vss->ItemExists(file, false) && !m_vss->ItemIsDeleted(file))
        return QList<TAVROHistoryData>(1);
    // A file that no longer exists under its name is read as deleted.
    return m_vss->GetItemHistory(file, !m_vss->ItemExists(file, false));
}

QString TAVROObjectVSS::GetFirstOrLastDate(bool first)
{
    const QList<TAVROHistoryData> history = HistoryOrNone();
    // Two sentinel dates, one before and one after any real date. With no versions, the result is
    // the matching sentinel text itself.
    QString latest = QStringLiteral("1900.01.01");
    QString earliest = QStringLiteral("2100.01.01");
    QDateTime latestAt = modDateText::ParseGeneralDate(latest);
    QDateTime earliestAt = modDateText::ParseGeneralDate(earliest);
    for (int i = 1; i < history.size(); ++i) {
        const QString text = history[i].VersionDate();
        const QDateTime at = modDateText::ParseGeneralDate(text);
        // An unparsable date gives an invalid QDateTime, and secsTo then returns 0, so such a
        // version never becomes the latest or the earliest.
        if (latestAt.secsTo(at) > 0) {
            latest = text;
            latestAt = at;
        }
        if (earliestAt.secsTo(at) < 0) {
            earliest = text;
            earliestAt = at;
        }
    }
    return first ? earliest : latest;
}

QList<QStringList> TAVROObjectVSS::DateSummary(bool OrderByDateAsc)
{
    const QList<TAVROHistoryData> history = HistoryOrNone();
    // For example, a history of three entries (the unused slot 0 plus two versions) gives n = 2.
    const int n = std::max<int>(0, static_cast<int>(history.size()) - 1);
    // Four rows of n + 1 strings each. Row 0 and column 0 stay empty, and rows 1 to 3 hold date,
    // comment and version number for versions 1 to n.
    QList<QStringList> table(4, QStringList(n + 1));
    for (int i = 1; i <= n; ++i) {
        table[1][i] = history[i].VersionDate();
        table[2][i] = history[i].Comment();
        table[3][i] = QString::number(history[i].VersionNumber());
    }
    // The exchange sort callers' tie rules depend on; equal dates stay put.
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            const qint64 d = modDateText::ParseGeneralDate(table[1][i]).secsTo(
                modDateText::ParseGeneralDate(table[1][j]));
            // Swaps when version j is earlier (ascending) or later (descending) than version i.
            // The three rows always move together, so each column stays one version.
            if ((OrderByDateAsc && d < 0) || (!OrderByDateAsc && d > 0))
                for (int f = 1; f <= 3; ++f)
                    std::swap(table[f][i], table[f][j]);
        }
    }
    return table;
}

QString TAVROObjectVSS::DropScript() const
{
    // Uses the current owner and name. With an empty owner the script names the object by its
    // bracketed name alone.
    return DropScriptFor(m_owner, m_name);
}

// ---- Syntax test, check-in and check-out ---------------------------------------

QString TAVROObjectVSS::GetParseKeywordsText() const
{
    QStringList alternatives;
    // For each alternative, the non-empty words are uppercased and joined with blanks inside
    // quotes. Alternatives "create proc" and "create procedure" give "\"CREATE PROC\" or \"CREATE
    // PROCEDURE\"".
    for (int a = 1; a <= cfg().parse.Alternatives(); ++a) {
        QStringList words;
        for (int p = 1; p <= cfg().parse.Positions(); ++p) {
            const QString w = cfg().parse.word(p, a);
            if (!w.isEmpty())
                words << w.toUpper();
        }
        alternatives << u'"' + words.join(u' ') + u'"';
    }
    // One alternative is returned on its own, and none gives an empty string. Three or more are
    // joined with commas, with "or" before the last.
    if (alternatives.size() < 2)
        return alternatives.value(0);
    const QString last = alternatives.takeLast();
    return alternatives.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString TAVROObjectVSS::StripODBCErrorPrefix(const QString& text)
{
    // Only this exact prefix is cut off. Any other text that starts with "[" goes to
    // TAVROSQL::FormatSQLError.
    static const QString prefix = QStringLiteral("[Microsoft][ODBC SQL Server Driver][SQL Server]");
    if (text.startsWith(prefix))
        return text.mid(prefix.size());
    // The tags of the other drivers in front of the text.
    return text.startsWith(u'[') ? TAVROSQL::FormatSQLError(text) : text;
}

QString TAVROObjectVSS::TemporaryTestName()
{
    platform::RandomSource& r = platform::random();
    // The shared random source is reseeded before each draw.
    r.reseed();
    const int n = platform::randomWholeNumber(r, 2000);
    // The name comes bracketed, "[sptmp_" plus a 14-digit timestamp, "_" and the random number.
    // runTestStatements strips the brackets again for its look-up.
    return QStringLiteral("[sptmp_") + platform::clock().now().toString(QStringLiteral("yyyyMMddHHmmss")) + u'_'
           + QString::number(n) + u']';
}

bool TAVROObjectVSS::IsInsteadOfTrigger(const QString& text) const
{
    // Only triggers can be INSTEAD OF triggers. The code compares the type code exactly.
    if (cfg().objectType != QLatin1String("Trigger"))
        return false;
    const modParser::SQLTokenList tokens = modParser::Tokenize(text, false);
    for (int i = 0; i + 1 < tokens.Count(); ++i) {
        // Only code tokens count, so INSTEAD OF written outside code tokens is not taken. The two
        // words must be adjacent tokens.
        if (tokens[i].kind == modParser::tkCode && tokens[i + 1].kind == modParser::tkCode
            && tokens.text(i).compare(QLatin1String("INSTEAD"), Qt::CaseInsensitive) == 0
            && tokens.text(i + 1).compare(QLatin1String("OF"), Qt::CaseInsensitive) == 0)
            return true;
        // The first AS ends the trigger's header. An INSTEAD OF that appears only after it, in the
        // body, does not count.
        if (tokens[i].kind == modParser::tkCode && tokens.text(i).compare(QLatin1String("AS"), Qt::CaseInsensitive) == 0)
            return false;
    }
    return false;
}

namespace {

// What the server's part of a syntax test runs, fixed before it starts, so that
// it may run on another thread's connection while the object is left alone.
struct TestStatements {
    // Filled only when the text's CREATE keyword pattern was found.
    QString create;   // the text under the temporary name
    // Left empty in every other case, which makes runTestStatements use create.
    QString alter;    // or, for an INSTEAD OF trigger, the object itself altered
    QString tempName; // bracketed
    // Copied out of the engine's config, so the work needs nothing from the engine while it runs.
    QString dropSQL1, dropSQL2;
};

QString dropScript(const QString& dropSQL1, const QString& dropSQL2, const QString& owner, const QString& name)
{
    // Inside the N'' literal the quotes are doubled, and in the statement itself they are not. For
    // example, owner "dbo" and name "o'k" give dropSQL1 + "[dbo].[o''k]" + dropSQL2 +
    // "[dbo].[o'k]".
    const QString bracketed = bracketedName(owner, name);
    return dropSQL1 + QString(bracketed).replace(u'\'', QStringLiteral("''")) + dropSQL2 + bracketed;
}

void runTestStatements(const TestStatements& t, TAVROSQL& sql)
{
    if (!t.alter.isEmpty()) {
        // A table takes one INSTEAD OF trigger per action, so a second one under a
        // temporary name can never be created: the trigger is altered and put back.
        const TAVROSQL::TransactionScope transaction(sql);
        // The transaction is always rolled back, so the tested ALTER never stays on the server. A
        // failure rolls back only a transaction that is still open, then rethrows for TestItem to
        // report.
        sql.ExecuteSQL(QStringLiteral("BEGIN TRANSACTION"));
        try {
            sql.ExecuteSQL(t.alter);
        } catch (...) {
            sql.ExecuteSQL(QStringLiteral("IF @@TRANCOUNT > 0 ROLLBACK TRANSACTION"));
            throw;
        }
        sql.ExecuteSQL(QStringLiteral("ROLLBACK TRANSACTION"));
        return;
    }
    // A failing create throws before anything exists, so no drop is needed in that case.
    sql.ExecuteSQL(t.create);
    // The temporary name is unique in the database, whoever owns the object (a
    // trigger takes its table's owner, not the connection's user).
    const QString bare = t.tempName.mid(1, t.tempName.size() - 2);
    const QString id = sql.GetObjectID(bare, QString());
    const QString owner = id.isEmpty() ? QString() : sql.GetObjectOwnerName(id);
    // With no owner found, the drop names the bracketed temporary name alone.
    if (owner.isEmpty())
        sql.ExecuteSQL(t.dropSQL1 + t.tempName + t.dropSQL2 + t.tempName);
    else
        sql.ExecuteSQL(dropScript(t.dropSQL1, t.dropSQL2, owner, bare));
}

} // namespace

bool TAVROObjectVSS::TestItem(const QString& strContent, bool bSilent,
                              const TAVROVersionedObject::ServerWorkRunner& run)
{
    TestStatements statements;
    statements.tempName = TemporaryTestName();
    QString oldName;
    // Puts the temporary name into the text and writes the name the text had into oldName. An
    // empty result means the CREATE pattern was not found.
    statements.create = modParser::ReplaceObjectName(cfg().parse, strContent, statements.tempName, oldName);
    if (statements.create.isEmpty()) {
        if (!bSilent)
            critical(QStringLiteral("The ") + GetParseKeywordsText() + QStringLiteral(" could not be found!"),
                     kSyntaxError);
        return false;
    }
    // Only an existing INSTEAD OF trigger is tested by altering it. A new one is still created
    // under the temporary name.
    if (!m_isNew && IsInsteadOfTrigger(strContent)) {
        QString written;
        const QString own =
            modParser::ReplaceObjectName(cfg().parse, strContent, bracketedName(m_owner, m_name), written);
        statements.alter = modParser::ReplaceFirstKeyword(own, kCreate, kAlter);
    }
    statements.dropSQL1 = cfg().dropSQL1;
    statements.dropSQL2 = cfg().dropSQL2;
    try {
        // The lambda takes the statements by value, so the runner may execute it on another
        // connection and thread after this frame is gone.
        if (run)
            run([statements](TAVROSQL& sql) { runTestStatements(statements, sql); });
        else
            runTestStatements(statements, *m_sql);
    } catch (const dbclient::Error& e) {
        // Whatever the server answers stands under "Syntax Error"; a test that
        // could not reach the server has found no syntax error.
        const bool unreached = e.number() == dbclient::kConnectionError || e.number() == kNotOpen;
        if (!bSilent)
            critical(StripODBCErrorPrefix(e.description()), unreached ? kConnectionError : kSyntaxError);
        return false;
    }
    // A new item's name and owner are not compared with anything.
    if (m_isNew)
        return true;
    const QStringList parts = TAVROSQL::ExtractOwnerAndItemName(oldName);
    // The owner is compared only when the text names one. Letter case is ignored throughout, so
    // "CREATE PROC DBO.P" still passes for object dbo.p.
    if (!parts.value(0).isEmpty() && parts.value(0).toLower() != m_owner.toLower()) {
        if (!bSilent)
            critical(QStringLiteral("The Owner of the object cannot be changed!"), kSyntaxError);
        return false;
    }
    if (parts.value(1).toLower() != m_name.toLower()) {
        if (!bSilent)
            critical(QStringLiteral("The Name of the object cannot be changed!"), kSyntaxError);
        return false;
    }
    return true;
}

QString TAVROObjectVSS::LocateCreated(const QString& owner, const QString& name)
{
    // Looks up the given owner first. Only when no owner was given is the object looked for again
    // under the connection's database user.
    QString id = m_sql->GetObjectID(name, owner);
    if (id.isEmpty() && owner.isEmpty()) {
        // Without an owner the server gave the object to the connection's user.
        const QString user = m_sql->DatabaseUserName();
        if (!user.isEmpty())
            id = m_sql->GetObjectID(name, user);
    }
    return id;
}

void TAVROObjectVSS::DropCreated(const QString& owner, const QString& name)
{
    // With no owner, the drop targets the database user, because the server gave the object to
    // that user.
    m_sql->ExecuteSQL(DropScriptFor(owner.isEmpty() ? m_sql->DatabaseUserName() : owner, name));
}

std::optional<QString> TAVROObjectVSS::CheckedOutByInStore(QString* error)
{
    // The busy cursor lasts only for the store query.
    ui::BusyCursor busy;
    try {
        // An empty string means nobody holds the file. nullopt means the store could not answer,
        // with its message in error when one was asked for.
        return m_vss->CheckedOutBy(VSSFileName());
    } catch (const TAVROError& e) {
        if (error)
            *error = e.description();
    }
    return std::nullopt;
}

bool TAVROObjectVSS::CheckIn(const QString& strContent, const QString& strComment)
{
    // The syntax test runs and shows its own boxes before either side changes.
    if (!TestItem(strContent, false))
        return false;

    if (m_isNew) {
        // The new object's name and owner come from the text the user wrote.
        const QString written = modParser::FindObjectName(cfg().parse, strContent);
        const QStringList parts = TAVROSQL::ExtractOwnerAndItemName(written);
        const QString owner = parts.value(0);
        const QString name = parts.value(1);
        if (written.isEmpty() || name.isEmpty()) {
            critical(QStringLiteral("Item Name could not be extracted from ") + cfg().objectDisplayName
                         + QStringLiteral(" content!"),
                     kCouldNotCheckIn);
            return false;
        }
        // Checked with the owner as written, which may be empty.
        if (!m_sql->GetObjectID(name, owner).isEmpty()) {
            critical(QStringLiteral("Item Name specified ('") + written
                         + QStringLiteral("') already exists in the database!"),
                     kCouldNotCheckIn);
            return false;
        }
        try {
            // A new item runs the user's text as written, with no keyword rewritten.
            m_sql->ExecuteSQL(strContent);
        } catch (const dbclient::Error& e) {
            critical(StripODBCErrorPrefix(e.description()), kCouldNotCheckIn);
            return false;
        }
        const QString id = LocateCreated(owner, name);
        if (id.isEmpty()) {
            // Nothing may stay behind that the editor cannot check in again.
            try {
                DropCreated(owner, name);
            } catch (const dbclient::Error&) {
            }
            critical(QStringLiteral("Item Name could not be added to the Database! After creating the object, it "
                                    "could not be located in the database!"),
                     kCouldNotCheckIn);
            return false;
        }
        m_dbid = id;
        // The collection key is set with the id, so the first Refresh reports no key change for
        // the new item.
        m_collectionKey = id;
        m_name = name;
        m_owner = owner;
        m_isNew = false;
        m_inSQL = true;
        // The store gets the text as written. The result decides whether the temporary file goes
        // and what the call returns.
        m_inVSS = m_vss->AddItem(VSSFileName(), strContent, false, strComment);
        // The temporary file goes only once the store holds the text.
        if (m_inVSS) {
            DeleteTempFile();
            LoadItemState();
        }
        // The parent hears of the new object even when the store refused the text.
        if (m_parentObject)
            m_parentObject->NewItemCreated_Event();
        return m_inVSS;
    }

    // The store must be able to take the text before the server is changed. A
    // store that cannot say is reported as it is, and the state stays as it was.
    QString storeError;
    const std::optional<QString> holder = CheckedOutByInStore(&storeError);
    if (!holder) {
        critical(kNotCheckedIn + storeError, kCouldNotCheckIn);
        return false;
    }
    // Only the user's own check-out lets the text in. The holder name is compared exactly.
    if (holder->isEmpty() || *holder != m_vss->UserName()) {
        critical(holder->isEmpty() ? kNotCheckedIn + QStringLiteral("It is not checked out.")
                                   : kNotCheckedIn + QStringLiteral("It is checked out by ") + *holder + u'.',
                 kCouldNotCheckIn);
        // Keeps the holder the store just gave, so icon and menu show who has the file.
        m_checkedOutBy = *holder;
        return false;
    }

    QString content = strContent;
    // When the object belongs to a user other than the connection's user and the text names no
    // owner, the owner is written into the text. For example, "CREATE PROC p" for object u2.p
    // becomes "CREATE PROC [u2].[p]", so the ALTER reaches this object.
    if (m_owner.toLower() != m_sql->DatabaseUserName().toLower()) {
        QString oldName;
        const QString withOwner = modParser::ReplaceObjectName(cfg().parse, content, bracketedName(m_owner, m_name), oldName);
        if (TAVROSQL::ExtractOwnerAndItemName(oldName).value(0).isEmpty())
            content = withOwner;
    }
    // Store and server then hold the same text, with CREATE in capitals.
    content = asAltered(content);
    std::optional<ui::BusyCursor> busy(std::in_place);
    // Read before the ALTER runs. An empty result (an encrypted text) leaves nothing to put back.
    const QString previous = TextToRestore();
    try {
        m_sql->ExecuteSQL(modParser::ReplaceFirstKeyword(content, kCreate, kAlter));
    } catch (const dbclient::Error& e) {
        // The busy cursor is cleared before the box, so the box is not shown under it.
        busy.reset();
        critical(StripODBCErrorPrefix(e.description()), kCouldNotCheckIn);
        return false;
    }
    // When the store does not take the text, the server goes back to the stored
    // one before anything is shown, so that a program ended at the box leaves
    // both sides alike; the user's text is still in the editor (and in the working file).
    bool putBack = false;
    // Runs at most once. The store is handed it to call before it shows its own failure box, and
    // the code below calls it too in case the store did not.
    const auto putServerBack = [&] {
        if (putBack)
            return;
        putBack = true;
        try {
            const QString restore = modParser::ReplaceFirstKeyword(previous, kCreate, kAlter);
            if (!restore.isEmpty())
                m_sql->ExecuteSQL(restore);
        } catch (const dbclient::Error&) {
        }
        busy.reset();
    };
    if (!m_vss->CheckIn(VSSFileName(), content, strComment, false, putServerBack)) {
        // A set flag means the store already called back, and so has shown its own box.
        const bool storeReported = putBack; // the store's own box, after the server went back
        putServerBack();
        QString error;
        // The holder is read again to explain the refusal. No box appears here if the store cannot
        // answer after having reported itself.
        const std::optional<QString> now = CheckedOutByInStore(&error);
        if (!now) {
            if (!storeReported)
                critical(kNotCheckedIn + error, kCouldNotCheckIn);
        } else if (*now != m_vss->UserName()) {
            critical(now->isEmpty() ? kNotCheckedIn + QStringLiteral("It is not checked out.")
                                    : kNotCheckedIn + QStringLiteral("It is checked out by ") + *now + u'.',
                     kCouldNotCheckIn);
        }
        return false;
    }
    busy.reset();
    // After a successful check-in, the state (and with it the holder) is read again from both
    // sides.
    LoadItemState();
    return true;
}

bool TAVROObjectVSS::CheckOut()
{
    // A new item has no store file to check out.
    if (m_isNew)
        return false;
    const bool ok = m_vss->CheckOut(VSSFileName(), false);
    // The state is reloaded whether the store agreed or not.
    LoadItemState();
    return ok;
}

bool TAVROObjectVSS::UndoCheckout()
{
    if (m_isNew)
        return false;
    if (!m_vss->UndoCheckout(VSSFileName(), false))
        return false;
    // After the undo, the latest version is fetched, so the working file holds the checked-in text
    // again. The call's result is that get's result.
    const bool ok = GetLatestVersion();
    LoadItemState();
    return ok;
}

bool TAVROObjectVSS::GetLatestVersion()
{
    const bool ok = m_vss->GetLatestVersion(VSSFileName(), false);
    LoadItemState();
    return ok;
}

// ---- Synchronisation -----------------------------------------------------------

bool TAVROObjectVSS::SyncAdd(qint32 addLocation)
{
    // Only the two sync sides are accepted. Any other value does nothing and reports false.
    if (addLocation != SyncSideVSS && addLocation != SyncSideSQL)
        return false;
    return RunSyncStep(QStringLiteral("Item not added"),
                       QStringLiteral("Could not add the item ") + QualifiedName() + QStringLiteral(" to ")
                           + (addLocation == SyncSideSQL ? QStringLiteral("SQL") : QStringLiteral("VSS")),
                       [&]() -> bool {
            if (addLocation == SyncSideVSS) {
                const QString text = m_sql->GetObjectText(m_dbid);
                // The store is given the server's current text as it is, with no comment.
                const bool ok = m_vss->AddItem(VSSFileName(), text, false, QString());
                if (ok)
                    m_inVSS = true;
                return ok;
            }
            const QString text = m_vss->ItemContent(VSSFileName(), false, -1, false, false);
            // An empty stored text is refused before anything reaches the server.
            if (modParser::IsBlankSQL(text))
                throw StepError{QStringLiteral("The stored text of the item is empty!")};
            // Falls back on the current owner and name when the stored text names no object.
            QString owner = m_owner, name = m_name;
            const QString written = modParser::FindObjectName(cfg().parse, text);
            if (!written.isEmpty()) {
                const QStringList parts = TAVROSQL::ExtractOwnerAndItemName(written);
                owner = parts.value(0);
                name = parts.value(1);
            }
            m_sql->ExecuteSQL(text);
            // Set before the look-up and cleared again on every failure path below. A step that
            // throws therefore never leaves the flag set for an object it has dropped.
            m_inSQL = true;
            const QString newID = LocateCreated(owner, name);
            if (newID.isEmpty()) {
                DropCreated(owner, name);
                m_inSQL = false;
                throw StepError{QStringLiteral("After creating the object, it could not be located in the database!")};
            }
            // The owner is the one the server actually gave, which may differ from the one written
            // in the text.
            const QString createdOwner = m_sql->GetObjectOwnerName(newID);
            // The file takes the new object's id. If the store refuses, the just-created object is
            // dropped, so no unlinked copy stays.
            if (!MoveToID(newID)) {
                // The file keeps its id, so the object just created goes again.
                DropCreated(createdOwner, name);
                m_inSQL = false;
                throw StepError{QStringLiteral("There was a problem renaming the VSS file!")};
            }
            m_name = name;
            m_owner = createdOwner;
            return true;
        });
}

bool TAVROObjectVSS::SyncRemove(qint32 removeLocation)
{
    // The store refuses to delete a file somebody holds checked out and removes
    // the working file only after the delete, so no edited text is lost here.
    if (removeLocation == SyncSideVSS) {
        // A store refusal returns false without a box from this function.
        if (!m_vss->RemoveItem(VSSFileName(), false))
            return false;
        m_inVSS = false;
        return true;
    }
    // Dropping from the server shows its failure through RunSyncStep. Any other location reports
    // false.
    if (removeLocation == SyncSideSQL)
        return RunSyncStep(QStringLiteral("Item not removed"),
                           QStringLiteral("Could not remove the item ") + QualifiedName() + QStringLiteral(" from SQL"),
                           [&]() -> bool {
                m_sql->ExecuteSQL(DropScript());
                m_inSQL = false;
                return true;
            });
    return false;
}

bool TAVROObjectVSS::SyncChange(qint32 chngLocation)
{
    if (chngLocation != SyncSideVSS && chngLocation != SyncSideSQL)
        return false;
    return RunSyncStep(QStringLiteral("Item not changed"),
                       QStringLiteral("Could not change the item ") + QualifiedName() + QStringLiteral(" in ")
                           + (chngLocation == SyncSideSQL ? QStringLiteral("SQL") : QStringLiteral("VSS")),
                       [&]() -> bool {
            if (chngLocation == SyncSideVSS) {
                const QString text = m_sql->GetObjectText(m_dbid);
                // Replaces the stored text with the server's text, under the comment
                // "Synchronization".
                return m_vss->ChangeItemContent(VSSFileName(), text, QStringLiteral("Synchronization"), false);
            }
            const QString text = m_vss->ItemContent(VSSFileName(), false, -1, false, false);
            // The server side is changed with the stored text's ALTER form. An empty ALTER form
            // means the text holds no CREATE.
            const QString alter = modParser::ReplaceFirstKeyword(text, kCreate, kAlter);
            if (alter.isEmpty())
                throw StepError{QStringLiteral("The stored text of the item holds no CREATE statement!")};
            m_sql->ExecuteSQL(alter);
            return true;
        });
}

bool TAVROObjectVSS::RunSyncStep(const QString& title, const QString& lead, const std::function<bool()>& step)
{
    QString description;
    try {
        // A step that returns false (a store refusal, for example) shows no box here. Only the
        // three caught error types become one box.
        return step();
    } catch (const dbclient::Error& e) {
        description = e.description();
    } catch (const TAVROError& e) {
        description = e.description();
    } catch (const StepError& e) {
        description = e.description;
    }
    // The box joins the lead line with the error's description under the given title. Errors of
    // any other type propagate.
    critical(TAVROSQL::FailureText(lead, description), title);
    return false;
}

QString TAVROObjectVSS::TextToRestore()
{
    // An encrypted text cannot be read back: a failed step then has nothing to go back to.
    try {
        return m_sql->GetObjectText(m_dbid);
    } catch (const TAVROError& e) {
        // Only the encrypted-text error is swallowed. Any other failure to read the server's text
        // propagates.
        if (e.number() != TAVROSQL::kEncryptedText)
            throw;
    }
    return {};
}

QString TAVROObjectVSS::QualifiedName() const
{
    // Unbracketed, as in "dbo.p", or just "p" with no owner. This form is used in messages only.
    return (m_owner.isEmpty() ? QString() : m_owner + u'.') + m_name;
}

// ---- Rename, rollback, delete, undelete, recompile, permissions -----------------

namespace {

const QString kRenameAborted = QStringLiteral("Rename Aborted");
const QString kRenamed = QStringLiteral("Item Successfully Renamed");
// A carry that failed undoes the step: the old object stays as it was.
QString permissionsNotCarried(const QString& reason)
{
    // The reason is placed in parentheses inside the text.
    return QStringLiteral("The permissions of the Old Item could not be transfered to the New Item (") + reason
           + QStringLiteral("). The item was left as it was.");
}
const QString kRollbackUnsuccessful = QStringLiteral("Rollback Unsuccessful");
const QString kCouldNotRollback = QStringLiteral("Could not Rollback Item");
const QString kUndeleteAborted = QStringLiteral("Undelete Aborted");

void exclamation(const QString& text, const QString& title)
{
    // Same box as critical but with an exclamation icon. Rollback uses it for messages it may
    // suppress when silent.
    ui::msgBox(text, ui::Icon::Exclamation, ui::Buttons::OK, title);
}

// Runs a text that creates an object; a server refusal is shown under the
// title with the driver's prefix stripped.
bool createOrReport(TAVROSQL& sql, const QString& text, const QString& title)
{
    // The text runs as given. Only server errors are caught and shown, and other exceptions
    // propagate.
    try {
        sql.ExecuteSQL(text);
        return true;
    } catch (const dbclient::Error& e) {
        critical(TAVROObjectVSS::StripODBCErrorPrefix(e.description()), title);
        return false;
    }
}

QString checkedOutForRollback(const QString& holder)
{
    // The holder's name is quoted into the message.
    return QStringLiteral("The item is currently checkedout by '") + holder
           + QStringLiteral("'. In order to rollback an item it must be checked in!");
}

} // namespace

QString TAVROObjectVSS::DropScriptFor(const QString& owner, const QString& name) const
{
    // Uses the type's drop fragments, so the result matches DropScript for the same owner and
    // name.
    return dropScript(cfg().dropSQL1, cfg().dropSQL2, owner, name);
}

void TAVROObjectVSS::DropQuietly(const QString& owner, const QString& name)
{
    // An error derived from std::exception is swallowed. Callers use this where a drop is only
    // cleanup.
    try {
        DropCreated(owner, name);
    } catch (const std::exception&) {
    }
}

bool TAVROObjectVSS::RefuseUnlocated(const QString& owner, const QString& name, const QString& text,
                                     const QString& title)
{
    // Always returns false, so callers can return its result directly.
    DropQuietly(owner, name);
    critical(text, title);
    return false;
}

std::shared_ptr<TAVROPermissions> TAVROObjectVSS::PermissionsToCarry()
{
    // A type without permissions has nothing to carry, and its list no connection.
    if (!cfg().hasPermissions)
        return nullptr;
    // Only the permissions that are set, with list filter 0.
    return GetPermissions(true, 0);
}

QString TAVROObjectVSS::CarryPermissions(TAVROPermissions& permissions, const QString& newID)
{
    // The same list is pointed at the new object and saved there. The old object keeps its own
    // grants.
    permissions.setDatabaseID(newID);
    try {
        // An empty string means success. A refused save is reported as the new object not being
        // found, and any error becomes its description text.
        if (permissions.Save())
            return {};
        return QStringLiteral("the new object could not be found");
    } catch (const TAVROError& e) {
        return StripODBCErrorPrefix(e.description());
    } catch (const dbclient::Error& e) {
        return StripODBCErrorPrefix(e.description());
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    }
}

// After the store moved the file: the description follows, and DBID, Name and
// Owner become the new object's.
void TAVROObjectVSS::TakeNewIdentity(const QString& oldFile, const QString& newID, const QString& name,
                                     const QString& owner)
{
    // The store file has already been moved by the caller. Only the description's file name and
    // the three identity fields change here.
    descriptionOf(oldFile).Rename(newID + cfg().vssExt);
    m_dbid = newID;
    m_name = name;
    m_owner = owner;
}

TAVROObjectVSS::Replacement TAVROObjectVSS::ReplaceWithNewObject(const QString& newID, const QString& newOwner,
                                                                 const QString& newName, const QString& text,
                                                                 const QString& comment, QString& reason)
{
    // The old identity is copied first, because TakeNewIdentity overwrites it before the old
    // object is dropped.
    const QString oldFile = VSSFileName();
    const QString oldOwner = m_owner;
    const QString oldName = m_name;
    try {
        // The grants go onto the new object before anything else moves: when
        // they cannot, the new object goes again with whatever was granted on
        // it, and the old object, its file and its description are untouched.
        if (const std::shared_ptr<TAVROPermissions> permissions = PermissionsToCarry()) {
            reason = CarryPermissions(*permissions, newID);
            if (!reason.isEmpty()) {
                DropQuietly(newOwner, newName);
                return Replacement::PermissionsNotCarried;
            }
        }
        // One store call moves the file to the new id's name and stores the new text under the
        // comment.
        if (!m_vss->RenameItemWithNewContent(oldFile, newID + cfg().vssExt, text, comment, false)) {
            // The store kept the file under the old id, so the new object goes.
            DropQuietly(newOwner, newName);
            // After a refusal the holder is read again, so the caller can name who has the file.
            if (const std::optional<QString> holder = CheckedOutByInStore())
                m_checkedOutBy = *holder;
            return Replacement::Refused;
        }
    } catch (...) {
        // Any exception drops the new object, then rethrows. At this point the old object, its
        // file and its description have not moved.
        DropQuietly(newOwner, newName);
        throw;
    }
    TakeNewIdentity(oldFile, newID, newName, newOwner);
    // A refused drop reaches the caller with the identity already moved; the
    // next Refresh then reports the key change to the collection.
    m_sql->ExecuteSQL(DropScriptFor(oldOwner, oldName));
    return Replacement::Replaced;
}

void TAVROObjectVSS::ReKeyInCollection(const QString& oldKey)
{
    if (!m_parentCollection || oldKey == m_dbid)
        return;
    // Finds the 1-based position of this item's parent object in the collection. If it is not
    // found, the index stays 0.
    qint32 index = 0;
    const QList<std::shared_ptr<TAVRODBObject>> items = m_parentCollection->NewEnum();
    for (qint32 i = 0; i < items.size(); ++i)
        if (items[i].get() == static_cast<TAVRODBObject*>(m_parentObject))
            index = i + 1;
    try {
        m_parentCollection->ChangeKey(oldKey, index);
        // Only a successful re-key updates m_collectionKey. Otherwise the next Refresh reports the
        // old key.
        m_collectionKey = m_dbid;
    } catch (const TAVROError&) {
        // Not filed under the old key: Refresh reports the change instead.
    }
}

bool TAVROObjectVSS::RenameItem(const QString& NewName, bool /*bSilent*/)
{
    // A new item has neither a file nor a server object to rename.
    if (m_isNew) {
        critical(QStringLiteral("Cannot rename a New Item!"), kRenameAborted);
        return false;
    }
    // The store's own state: a check-out taken since the last load would make
    // the store refuse after the new object exists.
    if (m_inVSS) {
        QString storeError;
        const std::optional<QString> holder = CheckedOutByInStore(&storeError);
        if (!holder) {
            critical(QStringLiteral("Cannot rename a Item! ") + storeError, kRenameAborted);
            return false;
        }
        m_checkedOutBy = *holder;
    }
    // Refuses any check-out, including the user's own.
    if (IsCheckedOut()) {
        critical(QStringLiteral("Cannot rename a Item! It is currently Checkd Out by ") + m_checkedOutBy,
                 kRenameAborted);
        return false;
    }
    const QString sameName = QStringLiteral("Cannot rename a Item! The New name is the same as the old Name");
    if (!m_inVSS || !m_inSQL) {
        critical(QStringLiteral("Cannot rename a Item! It is currently out of Sync"), kRenameAborted);
        return false;
    }
    // A change of letter case alone counts as the same name.
    if (NewName.toLower() == m_name.toLower()) {
        critical(sameName, kRenameAborted);
        return false;
    }

    QString written;
    // The new text is built from the latest stored text, with the bracketed owner and new name put
    // into it. written receives the name the text had.
    const QString text =
        modParser::ReplaceObjectName(cfg().parse, GetContent(SyncSideVSS), bracketedName(m_owner, NewName), written);
    if (text.isEmpty()) {
        // Nothing to create the object from.
        critical(QStringLiteral("The ") + GetParseKeywordsText() + QStringLiteral(" could not be found!"),
                 kRenameAborted);
        return false;
    }
    // Refuses when the stored text already names the new name, even if the object's current name
    // differs.
    if (TAVROSQL::ExtractOwnerAndItemName(written).value(1).toLower() == NewName.toLower()) {
        critical(sameName, kRenameAborted);
        return false;
    }
    // The new object is created on the server before anything else. Every later failure drops it
    // again.
    if (!createOrReport(*m_sql, text, QStringLiteral("Could not Rename Item")))
        return false;
    // Looked up under the current owner, which was written into the text.
    const QString newID = m_sql->GetObjectID(NewName, m_owner);
    if (newID.isEmpty())
        return RefuseUnlocated(m_owner, NewName,
                               QStringLiteral("Cannot rename a Item! After creating the New object, it could not be "
                                              "located in the database!"),
                               kRenameAborted);

    QString reason;
    const Replacement done =
        ReplaceWithNewObject(newID, m_owner, NewName, text,
                             QStringLiteral("Item renamed from [") + m_name + QStringLiteral("] to [") + NewName + u']',
                             reason);
    // Refused by the store: the new object is gone again and the old one is intact. The box
    // appears only when somebody now holds the file.
    if (done == Replacement::Refused) {
        if (IsCheckedOut())
            critical(QStringLiteral("Cannot rename a Item! It is currently Checkd Out by ") + m_checkedOutBy,
                     kRenameAborted);
        return false;
    }
    if (done == Replacement::PermissionsNotCarried) {
        critical(QStringLiteral("Cannot rename a Item! ") + permissionsNotCarried(reason), kRenameAborted);
        return false;
    }
    // The collection re-keys the item when this returns True.
    m_collectionKey = newID;
    // The box quotes the name as the stored text wrote it, which may differ from m_name in letter
    // case or owner.
    ui::msgBox(QStringLiteral("Item was successfully renamed from [") + written + QStringLiteral("] to [") + NewName
                   + u']',
               ui::Icon::Information, ui::Buttons::OK, kRenamed);
    return true;
}

bool TAVROObjectVSS::Rollback(qint32 RollbackToVersion, bool bSilent)
{
    // The holder is read fresh from the store, not taken from the last load.
    LoadCheckedOutBy();
    if (IsCheckedOut()) {
        if (!bSilent)
            exclamation(checkedOutForRollback(m_checkedOutBy), kRollbackUnsuccessful);
        return false;
    }
    const QString file = VSSFileName();
    const QString latest = m_vss->ItemContent(file, false, -1, false, false);
    const QString oldText = m_vss->ItemContent(file, false, RollbackToVersion, false, false);
    // No rollback is needed when the chosen version already equals the latest one, compared by
    // SQLTextEquals.
    if (modParser::SQLTextEquals(latest, oldText, false, false)) {
        if (!bSilent)
            exclamation(QStringLiteral("The current version and the selected version are identical!"),
                        QStringLiteral("Rollback not Requred"));
        return false;
    }
    // The version's text decides whether the rollback alters the object in place or replaces it
    // with a differently named object.
    const QStringList parts = TAVROSQL::ExtractOwnerAndItemName(modParser::FindObjectName(cfg().parse, oldText));
    const QString versionOwner = parts.value(0);
    const QString versionName = parts.value(1);
    if (versionName.isEmpty()) {
        // No such version, or a text that creates nothing: there is nothing to go back to.
        if (!bSilent)
            exclamation(QStringLiteral("The selected version could not be read!"), kRollbackUnsuccessful);
        return false;
    }
    const QString comment = QStringLiteral("Rollback to version: ") + QString::number(RollbackToVersion);

    // Same name, letter case ignored: the object is altered in place. The store is checked out
    // first, so the server changes only while the file is held.
    if (versionName.toLower() == m_name.toLower()) {
        // The store first: the server changes only while the file is held, and
        // goes back when the check-in is refused.
        const QString previous = TextToRestore();
        if (!m_vss->CheckOut(file, false)) {
            if (const std::optional<QString> holder = CheckedOutByInStore())
                m_checkedOutBy = *holder;
            if (!bSilent && IsCheckedOut())
                exclamation(checkedOutForRollback(m_checkedOutBy), kRollbackUnsuccessful);
            return false;
        }
        try {
            // If the ALTER fails, the check-out just taken is undone and the error propagates.
            m_sql->ExecuteSQL(modParser::ReplaceFirstKeyword(oldText, kCreate, kAlter));
        } catch (...) {
            m_vss->UndoCheckout(file, true);
            throw;
        }
        // As a check-in: the server has its text back before a failure of the store is shown.
        bool putBack = false;
        const auto putServerBack = [&] {
            if (putBack)
                return;
            putBack = true;
            try {
                const QString restore = modParser::ReplaceFirstKeyword(previous, kCreate, kAlter);
                if (!restore.isEmpty())
                    m_sql->ExecuteSQL(restore);
            } catch (const std::exception&) {
            }
        };
        // The version goes in with CREATE in capitals, as the server will hold it.
        if (!m_vss->CheckIn(file, asAltered(oldText), comment, false, putServerBack)) {
            // Refused: the server goes back to its earlier text and the check-out is undone, so
            // both sides stay as they were.
            putServerBack();
            m_vss->UndoCheckout(file, true);
            if (!bSilent)
                exclamation(QStringLiteral("The selected version could not be checked in! The item was left as it "
                                           "was."),
                            kRollbackUnsuccessful);
            return false;
        }
        return true;
    }

    // A different name: the old version is created as a new object, then replaces the current one.
    if (!createOrReport(*m_sql, oldText, kCouldNotRollback))
        return false;
    // Looks in the version's own owner, or in the item's owner when the version names none.
    // Without an owner, the connection's user is tried as well.
    QString newID = m_sql->GetObjectID(versionName, versionOwner.isEmpty() ? m_owner : versionOwner);
    if (newID.isEmpty() && versionOwner.isEmpty())
        newID = LocateCreated(QString(), versionName);
    // Without an id the file would be named by its extension alone.
    if (newID.isEmpty())
        return RefuseUnlocated(versionOwner, versionName,
                               QStringLiteral("Cannot rollback the Item! After creating the object, it could not be "
                                              "located in the database!"),
                               kCouldNotRollback);
    // Saved before ReplaceWithNewObject changes m_dbid, so ReKeyInCollection can find the item
    // under its old key.
    const QString oldKey = m_collectionKey;
    QString reason;
    // The new object's owner is the one the server gave it.
    const Replacement done = ReplaceWithNewObject(newID, m_sql->GetObjectOwnerName(newID), versionName, oldText,
                                                  comment + QStringLiteral(". NOTE: Item renamed from [") + m_name
                                                      + QStringLiteral("] to [") + versionName + u']',
                                                  reason);
    if (done == Replacement::Refused) {
        if (!bSilent && IsCheckedOut())
            exclamation(checkedOutForRollback(m_checkedOutBy), kRollbackUnsuccessful);
        return false;
    }
    if (done == Replacement::PermissionsNotCarried) {
        // Shown also when silent, as the lost permissions were.
        exclamation(permissionsNotCarried(reason), QStringLiteral("Problem Coping Object Permissions"));
        return false;
    }
    // Only a completed replacement re-keys the collection.
    ReKeyInCollection(oldKey);
    return true;
}

bool TAVROObjectVSS::DeleteItem()
{
    // The store first: a file somebody holds may carry work not checked in,
    // and nothing goes from SQL Server until the store has let the file go.
    const QString file = VSSFileName();
    QString storeError;
    const std::optional<QString> holder = CheckedOutByInStore(&storeError);
    if (!holder) {
        critical(QStringLiteral("Cannot delete the Item! ") + storeError, QStringLiteral("Delete Aborted"));
        return false;
    }
    // Any holder blocks the delete, including the current user.
    if (!holder->isEmpty()) {
        m_checkedOutBy = *holder;
        critical(QStringLiteral("Cannot delete the Item! It is currently checked out by ") + *holder,
                 QStringLiteral("Delete Aborted"));
        return false;
    }
    // A store refusal ends the delete before the server is touched.
    if (!m_vss->RemoveItem(file, false))
        return false;
    m_inVSS = false;
    try {
        // If the drop fails, the store file is brought back and the error is rethrown to the
        // caller.
        m_sql->ExecuteSQL(DropScript());
    } catch (...) {
        // The object stays, so its file comes back.
        if (m_vss->RenameItem(file, file, true, false, true))
            m_inVSS = true;
        throw;
    }
    // Only a successful drop clears m_inSQL, so a failed one leaves the item shown on the server.
    m_inSQL = false;
    return true;
}

bool TAVROObjectVSS::UnDelete(bool /*bSilent*/)
{
    const QString oldFile = VSSFileName();
    // Reads the latest text of the deleted file.
    const QString text = m_vss->ItemContent(oldFile, true, -1, false, true);
    // An unreadable file has been reported by the store.
    if (modParser::IsBlankSQL(text))
        return false;
    if (!createOrReport(*m_sql, text, QStringLiteral("Could not Undelete Item")))
        return false;
    // Looked up under the item's remembered owner and name. Without an owner, the connection's
    // user is tried too.
    const QString newID = LocateCreated(m_owner, m_name);
    if (newID.isEmpty())
        return RefuseUnlocated(m_owner, m_name,
                               QStringLiteral("Cannot undelete the Item! After creating the object, it could not be "
                                              "located in the database!"),
                               kUndeleteAborted);
    // The deleted file is renamed to the new object's id.
    if (!m_vss->RenameItem(oldFile, newID + cfg().vssExt, false, false, true)) {
        // The file stays deleted, so the object created for it goes again.
        DropQuietly(m_sql->GetObjectOwnerName(newID), m_name);
        critical(QStringLiteral("Cannot undelete the Item! There was a problem renaming the VSS file!"),
                 kUndeleteAborted);
        return false;
    }
    // The file has moved to the new id. Name and owner stay those the item already had.
    TakeNewIdentity(oldFile, newID, m_name, m_owner);
    // Only a full undelete sets both flags, after the object and its file exist again.
    m_inSQL = true;
    m_inVSS = true;
    return true;
}

bool TAVROObjectVSS::Recompile(bool bSilent)
{
    // Only the server's text is tested: an object only in the store has none.
    if (!m_inSQL)
        return false;
    QString text;
    try {
        // The server's current text is read, not the stored one.
        text = GetContent(SyncSideSQL);
    } catch (const dbclient::Error& e) {
        // Gone from the server since the state was read: a failure of this object.
        if (!bSilent)
            critical(StripODBCErrorPrefix(e.description()), kSyntaxError);
        return false;
    } catch (const TAVROError& e) {
        // Encrypted on the server: there is no text to test.
        if (!bSilent)
            critical(e.description(), kSyntaxError);
        return false;
    }
    // The same test as a check-in, including the name and owner checks against the item.
    return TestItem(text, bSilent);
}

std::shared_ptr<TAVROPermissions> TAVROObjectVSS::GetPermissions(bool bOnlyShowSetPermissions, qint32 ListFilter)
{
    auto permissions = std::make_shared<TAVROPermissions>();
    // An empty list, bound to no connection, for a type without permissions, a new item, or an
    // object not on the server.
    if (!cfg().hasPermissions || m_isNew || !m_inSQL)
        return permissions;
    permissions->setActiveDBConnection(m_sql);
    permissions->setDatabaseID(m_dbid);
    // Mode 1 is execute only and mode 2 is execute and references, matching ObjectPermissionMode.
    permissions->setHasExecuteOnly(cfg().permissionMode == 1);
    permissions->setHasExecAndRefOnly(cfg().permissionMode == 2);
    // Quick list shows only the permissions that are set. The filter value goes to Show unchanged.
    permissions->setQuickList(bOnlyShowSetPermissions);
    permissions->setShow(ListFilter);
    // The permissions are read from the server here, before the list is returned.
    permissions->GetItemPermissions();
    return permissions;
}
