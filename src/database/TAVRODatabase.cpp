/*
 * Holds an open project's object-type collections and serves the main window: tree, menu and
 * object requests are routed by tag to the collection, or the object in it, that matches first.
 * Each collection field is tied at construction to a Relay that forwards its progress to the
 * registered listeners. setProject and OpenProject rebuild the five main collections, so pointers
 * taken from the accessors before then refer to the old ones. Options and the stored-project list
 * are read from and written to the user's options key, where stored projects sit in numbered
 * sub-keys and MoveProjectToTop makes the opened one number 1.
 */
#include "database/TAVRODatabase.h"

#include "core/RegistryKeys.h"
#include "core/TAVROError.h"
#include "core/TAVROContextMenu.h"
#include "core/TAVRODBObject.h"
#include "core/TAVRODBTItems.h"
#include "core/TAVROFields.h"
#include "core/TAVROVersionedObject.h"
#include "model/TAVROPermission.h"
#include "model/TAVROPermissions.h"
#include "core/TAVROIcons.h"
#include "database/MainWindowServices.h"
#include "model/TAVROTable.h"
#include "model/TAVROTables.h"
#include "model/TAVROTriggersInfo.h"
#include "objects/TAVROVersionedCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROProjects.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/modFSO.h"
#include "core/modWindowsUser.h"
#include "platform/protect/Protect.h"
#include "platform/ui/UiService.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <functional>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr qint32 HKCU = Registry::HKEY_CURRENT_USER;
// All options and all project sub-keys live under this key of the current user.
const QString kOptionsKey = QStringLiteral("Software\\Kolmstead");
const QString kSource = QStringLiteral("TAVRODatabase");

QString projectKey(qint32 number)
{
    // Example: number 3 gives the options key, a backslash and "3".
    return kOptionsKey + QLatin1Char('\\') + QString::number(number);
}

// A number as a stored option may hold it: blanks around, a sign, decimals and
// an exponent in the C locale; nothing else.
std::optional<double> number(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString t = text.trimmed();
    if (!form.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A huge exponent such as "1e999" either fails to parse or gives infinity; both yield no
    // number.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool fitsInt32(double v)
{
    // The range is checked in double before any cast, since casting an out-of-range double to
    // qint32 is undefined.
    return v >= double(std::numeric_limits<qint32>::min()) && v <= double(std::numeric_limits<qint32>::max());
}

// Rounded to a whole 32-bit number, halves to the even neighbour.
std::optional<qint32> rounded(const QString& text)
{
    const auto v = number(text);
    if (!v)
        return std::nullopt;
    // Example: "2.5" gives 2, "3.5" gives 4, "2.6" gives 3; for "-2.5" the part above floor -3 is
    // 0.5, so the result is 2 * round(-1.25) = -2.
    const double r = *v - std::floor(*v) == 0.5 ? 2.0 * std::round(*v / 2.0) : std::round(*v);
    if (!fitsInt32(r))
        return std::nullopt;
    return qint32(r);
}

// A number without a fractional part ("3" and "3.0", not "2.5").
std::optional<qint32> whole(const QString& text)
{
    const auto v = number(text);
    // Example: "3.0" gives 3, "2.5" fails the floor test and "3e9" fails the range test.
    if (!v || *v != std::floor(*v) || !fitsInt32(*v))
        return std::nullopt;
    return qint32(*v);
}

// The names the store itself gives its project keys: 1, 2, ... with nothing
// around them, so that the number leads back to the same key.
std::optional<qint32> projectNumber(const QString& keyName)
{
    bool ok = false;
    const qint32 n = keyName.toInt(&ok);
    // Example: "3" passes; "03", "+3" and "0" fail, because the number is below 1 or printing it
    // back differs from the name.
    if (!ok || n < 1 || QString::number(n) != keyName)
        return std::nullopt;
    return n;
}

QString flagText(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// Either state, or a password protected for this user; never the password in
// the clear, also when it cannot be protected.
QString protectedPassword(bool store, const QString& password)
{
    // Empty text both when the password is not to be stored and when it cannot be protected.
    if (!store)
        return {};
    const auto sealed = protect::protectText(password);
    if (!sealed) {
        qWarning("The password could not be protected and is not stored.");
        return {};
    }
    return *sealed;
}

// A text that cannot be unprotected is a password stored in the clear.
QString unprotectedPassword(const QString& stored)
{
    return protect::unprotectText(stored).value_or(stored);
}

bool namesAnotherFile(const QString& tag)
{
    // The tag becomes a file name in the user folder; a slash would reach into another folder and
    // a NUL character would end the name early.
    return tag.contains(QLatin1Char('/')) || tag.contains(QChar(u'\0'));
}

} // namespace

// Hands a collection's events to the database object with the collection its
// field holds now.
class TAVRODatabase::Relay : public StatusChangeEvents {
public:
    // field is called at each event, not at construction, so a collection later swapped in by bind
    // reports through the same Relay.
    Relay(TAVRODatabase& db, std::function<const TAVROObjectTypeCollection*()> field)
        : m_db(db), m_field(std::move(field))
    {
    }
    // The same Cancel is handed to every listener in turn, so any of them can set it and the
    // collection sees the value left after the last one.
    void RetrieveStatusChange(qint32 CurrentItemNumber, qint32 TotalItems, bool& Cancel) override
    {
        m_db.relay(m_field(), [&](TAVRODatabaseEvents& l, const QString& type, const QString& name) {
            l.RetrieveStatusChange(type, name, CurrentItemNumber, TotalItems, Cancel);
        });
    }
    void AddingStatusChange(qint32 CurrentItemNumber, qint32 TotalItems, bool& Cancel) override
    {
        m_db.relay(m_field(), [&](TAVRODatabaseEvents& l, const QString& type, const QString& name) {
            l.AddingStatusChange(type, name, CurrentItemNumber, TotalItems, Cancel);
        });
    }
    void CompletedCurrentStatus() override
    {
        m_db.relay(m_field(), [](TAVRODatabaseEvents& l, const QString& type, const QString& name) {
            l.CompletedCurrentStatus(type, name);
        });
    }

private:
    TAVRODatabase& m_db;
    std::function<const TAVROObjectTypeCollection*()> m_field;
};

namespace {

// Registered after the collections' own keys, in this order.
const char* const kIconKeys[] = {
    "NEW", "FIELD", "FIELDDATA", "SYNC:ADDVSS", "SYNC:REMOVEVSS", "SYNC:ADDSQL", "SYNC:REMOVESQL", "SYNC",
    "SYNC:NONE", "SYNC:SQL", "SYNC:VSS", "DIFFERENCE", "PERMISSIONS", "REFRESH", "VSS:GETLATESTVERSION",
    "VSS:CHECKOUT", "VSS:CHECKIN", "VSS:UNDOCHECKOUT", "EDIT:OPENFILE", "EDIT:SAVEFILE", "DESCRIPTION",
    "SEARCH:FIND", "EDIT:UNDO", "EDIT:REDO", "EDIT:CUT", "EDIT:COPY", "EDIT:PASTE", "EDIT:TEST", "OWNER",
    "CHECKEDOUTBY", "PERMISSION:USER", "PERMISSION:ROLE", "PERMISSION:NONE", "PERMISSION:GRANT",
    "PERMISSION:DENY"};

} // namespace

TAVRODatabase::TAVRODatabase(Registry registry)
    : mProject(std::make_shared<TAVROProject>()), mIcons(std::make_shared<TAVROIcons>()),
      mRegistry(std::move(registry))
{
    // Each Relay captures a member field by reference; the order of these calls fixes mRelays
    // indices 0 to 9, which InitCollections and SetupAvailableEditableObjectsForAnotherDB use by
    // number.
    auto field = [this](auto& f) {
        mRelays.push_back(std::make_unique<Relay>(*this, [&f] { return static_cast<const TAVROObjectTypeCollection*>(f.get()); }));
    };
    field(mStoredProcedures);
    field(mTables);
    field(mTriggers);
    field(mViews);
    field(mUserDefinedFunctions);
    field(mExtraObjInstSPs);
    field(mExtraObjInstTBLs);
    field(mExtraObjInstTRGs);
    field(mExtraObjInstUDFs);
    field(mExtraObjInstVWs);

    // The Relays must exist before this call, since InitCollections binds the fields to mRelays[0]
    // to mRelays[4].
    InitCollections();
    // Each collection loads its own icons into mIcons, which InitCollections has just handed to
    // it.
    for (const auto& [code, c] : mCollections)
        c->LoadIcons();
    for (const char* key : kIconKeys)
        mIcons->Add(QLatin1String(key));
}

TAVRODatabase::~TAVRODatabase()
{
    // Collections may outlive this object with their holders: they must not
    // call back into it.
    const std::vector<TAVROObjectTypeCollection*> held{mStoredProcedures.get(), mTables.get(), mTriggers.get(),
                                                       mViews.get(),           mUserDefinedFunctions.get(),
                                                       mExtraObjInstSPs.get(), mExtraObjInstTBLs.get(),
                                                       mExtraObjInstTRGs.get(), mExtraObjInstUDFs.get(),
                                                       mExtraObjInstVWs.get()};
    // Both links are cleared: the events pointer names a Relay owned by mRelays, and the database
    // pointer is this object.
    for (TAVROObjectTypeCollection* c : held)
        if (c) {
            c->setStatusChangeEvents(nullptr);
            c->setDatabase(nullptr);
        }
    // The window may outlive this object with another holder.
    if (mMainWindow) {
        // Release comes before reset, while this object still holds the window.
        mMainWindow->Release(*this);
        mMainWindow.reset();
    }
}

// ---- Project and collections ----------------------------------------------------

template <class C>
void TAVRODatabase::bind(std::shared_ptr<C>& field, std::shared_ptr<C> value, Relay& relay)
{
    // The old collection is detached first, as it may live on elsewhere and must not report
    // through a Relay that now serves the new one; a null value leaves the field empty and
    // unbound.
    if (field)
        field->setStatusChangeEvents(nullptr);
    field = std::move(value);
    if (field)
        field->setStatusChangeEvents(&relay);
}

void TAVRODatabase::InitCollections()
{
    // The Relay indices follow the field order of the constructor: 0 procedures, 1 tables, 2
    // triggers, 3 views, 4 functions.
    bind(mStoredProcedures, std::make_shared<TAVROStoredProcedures>(), *mRelays[0]);
    bind(mTables, std::make_shared<TAVROTables>(), *mRelays[1]);
    bind(mTriggers, std::make_shared<TAVROTriggers>(), *mRelays[2]);
    bind(mViews, std::make_shared<TAVROViews>(), *mRelays[3]);
    bind(mUserDefinedFunctions, std::make_shared<TAVROUserDefinedFunctions>(), *mRelays[4]);

    const std::vector<TAVROObjectTypeCollection*> order{mStoredProcedures.get(), mTables.get(), mViews.get(),
                                                        mUserDefinedFunctions.get(), mTriggers.get()};
    for (TAVROObjectTypeCollection* c : order) {
        // Every main collection is wired to the current project's SQL and VSS connections, the
        // shared icon list and this object.
        c->setActiveDBConnection(mProject->SQL());
        c->setActiveVSSConnection(mProject->VSS());
        c->setIcons(mIcons);
        c->setDatabase(this);
    }

    // The tables collection gets the triggers' type, display name and icon through a shared info
    // object, taken from the triggers collection made just above.
    auto info = std::make_shared<TAVROTriggersInfo>();
    mTables->setTriggersInfo(info);
    info->setObjectType(mTriggers->ObjectType());
    info->setObjectDisplayName(mTriggers->ObjectDisplayName());
    info->setIcon(mTriggers->IconToUse());

    // mCollections is rebuilt from scratch; its order (procedures, tables, functions, views,
    // triggers) is the order in which every lookup below tries the collections and in which the
    // type nodes appear.
    mCollections.clear();
    // Each code field is set to the type the collection itself reports, so the typed accessors
    // find their collection by that type.
    auto add = [this](QString& code, std::shared_ptr<TAVROObjectTypeCollection> c) {
        code = c->ObjectType();
        mCollections.append({code, std::move(c)});
    };
    add(mStoredProceduresCode, mStoredProcedures);
    add(mTablesCode, mTables);
    add(mUserDefinedFunctionsCode, mUserDefinedFunctions);
    add(mViewsCode, mViews);
    add(mTriggersCode, mTriggers);
}

void TAVRODatabase::setProject(std::shared_ptr<TAVROProject> Value)
{
    // A null project is refused before mProject changes, so the current project and collections
    // stay as they were.
    if (!Value)
        throw TAVROError(91, kSource, QStringLiteral("Object variable or With block variable not set"));
    mProject = std::move(Value);
    // All five main collections are replaced; holders of the old ones keep them, detached from
    // their Relays.
    InitCollections();
}

std::shared_ptr<TAVROObjectTypeCollection> TAVRODatabase::collection(const QString& code) const
{
    // The match ignores letter case, unlike byType and bySubType, which compare exactly.
    for (const auto& [key, c] : mCollections)
        if (key.compare(code, Qt::CaseInsensitive) == 0)
            return c;
    return nullptr;
}

QList<std::shared_ptr<TAVROObjectTypeCollection>> TAVRODatabase::Collections() const
{
    QList<std::shared_ptr<TAVROObjectTypeCollection>> out;
    for (const auto& [key, c] : mCollections)
        out << c;
    return out;
}

std::shared_ptr<TAVROStoredProcedures> TAVRODatabase::StoredProcedures() const
{
    // Null when no collection has the code or when it is of another class; the same holds for the
    // four accessors below.
    return std::dynamic_pointer_cast<TAVROStoredProcedures>(collection(mStoredProceduresCode));
}

std::shared_ptr<TAVROTables> TAVRODatabase::Tables() const
{
    return std::dynamic_pointer_cast<TAVROTables>(collection(mTablesCode));
}

std::shared_ptr<TAVROUserDefinedFunctions> TAVRODatabase::UserDefinedFunctions() const
{
    return std::dynamic_pointer_cast<TAVROUserDefinedFunctions>(collection(mUserDefinedFunctionsCode));
}

std::shared_ptr<TAVROViews> TAVRODatabase::Views() const
{
    return std::dynamic_pointer_cast<TAVROViews>(collection(mViewsCode));
}

std::shared_ptr<TAVROTriggers> TAVRODatabase::Triggers() const
{
    return std::dynamic_pointer_cast<TAVROTriggers>(collection(mTriggersCode));
}

bool TAVRODatabase::OpenProject(std::shared_ptr<TAVROProject> prjToOpen)
{
    // The window is fetched and initialised only on the first open; later opens reuse it and
    // switch its input off while it is set up again.
    const bool firstOpen = !mMainWindow;
    if (firstOpen)
        mMainWindow = mainWindow();
    MainWindowServices& w = *mMainWindow;
    try {
        w.setLoading(true);
        if (firstOpen)
            w.Init(*this);
        else
            w.setActive(false);
        setProject(std::move(prjToOpen));
        // Opening any project but number 1 makes it number 1 in the store, and each project
        // numbered before it moves one number later.
        if (mProject->Sequence() > 1)
            MoveProjectToTop(mProject->Sequence());
        w.setCaption(mProject->Name() + QStringLiteral(" - TAVRO"));
        // The tree is built before size and state are set, all while Loading is true, so these
        // resizes are not written back to the options.
        w.InitDBT(DBTWidth());
        w.setHeight(float(WindowHeight()));
        w.setWidth(float(WindowWidth()));
        w.setWindowState(WindowState());
        w.setDatabaseTreeVisible(DBTVisible());
        w.setExtraPanelVisible(ExtraPanelVisible());
    } catch (...) {
        // A window left loading and without input would be unusable for the
        // rest of the run.
        w.setLoading(false);
        w.setActive(true);
        throw;
    }
    // On success Loading is cleared and input restored before the sync check, which may offer the
    // user a synchronisation.
    w.setLoading(false);
    w.setActive(true);
    w.CheckProjectSyncInfo();
    // Always true; failures arrive as exceptions.
    return true;
}

std::shared_ptr<TAVROFields> TAVRODatabase::GetObjectFields(const QString& ObjectID)
{
    // An id keeps its first digit; a key loses its letter.
    const bool leadingDigit = !ObjectID.isEmpty() && ObjectID.front() >= u'0' && ObjectID.front() <= u'9';
    // Example: "123" stays "123" and "T123" becomes "123"; an empty id stays empty.
    const QString id = leadingDigit ? ObjectID : ObjectID.mid(1);
    // The first collection that claims the id supplies the fields; when none does, an empty field
    // list is returned.
    for (const auto& [code, c] : mCollections)
        if (c->ObjectIsOfThisType(id))
            return c->Item(id)->GetFields();
    return std::make_shared<TAVROFields>();
}

bool TAVRODatabase::GetTableName(const QString& /*strObjectTag*/, const QString& strObjectKey, QString& strTableName,
                                 QString& strTableOwner)
{
    // Both outputs are cleared first, so on false they hold empty text rather than the caller's
    // earlier values.
    strTableName.clear();
    strTableOwner.clear();
    const auto tables = Tables();
    if (!tables || !tables->IsTable(strObjectKey))
        return false;
    const auto table = tables->Item(strObjectKey);
    strTableName = table->Name();
    strTableOwner = table->Owner();
    return true;
}

// ---- Tree requests and object dispatch --------------------------------------------

std::shared_ptr<TAVROObjectTypeCollection> TAVRODatabase::byType(const QString& code) const
{
    // Exact, case-sensitive match on the type; the first collection in mCollections order wins.
    for (const auto& [key, c] : mCollections)
        if (c->ObjectType() == code)
            return c;
    return nullptr;
}

std::shared_ptr<TAVROObjectTypeCollection> TAVRODatabase::bySubType(const QString& code) const
{
    // The same as byType, but on the item tag.
    for (const auto& [key, c] : mCollections)
        if (c->SubObjectType() == code)
            return c;
    return nullptr;
}

std::shared_ptr<TAVROObjectTypeCollection> TAVRODatabase::claiming(const QString& key) const
{
    // The first collection whose ObjectIsOfThisType accepts the key, or null.
    for (const auto& [code, c] : mCollections)
        if (c->ObjectIsOfThisType(key))
            return c;
    return nullptr;
}

std::shared_ptr<TAVRODBTItems> TAVRODatabase::GetItemInfo(const QString& strTag, const QString& strKey,
                                                          bool bOnlyFields, bool bIncludeNullable)
{
    // "Start" asks for the root nodes of the tree.
    if (strTag == QStringLiteral("Start"))
        return AvailableDBTObjects();
    if (strTag == TreeKeyFormats::PermissionTag) {
        // A permission node's key is an object key; the collection that claims it supplies the
        // object whose permissions become the child nodes.
        const auto c = claiming(strKey);
        if (!c)
            return std::make_shared<TAVRODBTItems>();
        return PermissionItems(*c->Item(strKey));
    }
    for (const auto& [code, c] : mCollections) {
        // Each collection is tried on its type tag before its item tag, in mCollections order, and
        // the first match answers.
        if (c->ObjectType() == strTag) {
            // A trigger list belongs to one table, so the table named by strKey is passed along.
            if (code == mTriggersCode)
                return c->GetItemInfo(ShowOwnerNameInName(), mTables->Item(strKey));
            return c->GetItemInfo(ShowOwnerNameInName());
        }
        if (c->SubObjectType() == strTag) {
            const auto object = c->Item(strKey);
            // Only editable objects take the field filters; others get neither bOnlyFields nor
            // bIncludeNullable.
            if (object->IsEditable())
                return object->GetItemInfo(ShowOwnerNameInProp(), bOnlyFields, bIncludeNullable);
            return object->GetItemInfo(ShowOwnerNameInProp());
        }
    }
    // An unknown tag yields an empty list, not null.
    return std::make_shared<TAVRODBTItems>();
}

std::shared_ptr<TAVRODBTItems> TAVRODatabase::typeNodes(bool editable, bool placeholders)
{
    // Read once per call from the current project's SQL connection.
    const bool allowed = mProject->SQL()->UserDefinedFunctionsAllowed();
    auto out = std::make_shared<TAVRODBTItems>();
    for (const auto& [code, c] : mCollections) {
        // editable selects the editable collections, otherwise the root-node ones.
        if (!(editable ? c->IsEditable() : c->IsRootNode()))
            continue;
        // The functions node is left out when the connection does not allow functions.
        if (c->ObjectType() == mUserDefinedFunctionsCode && !allowed)
            continue;
        const auto item = out->Add(c->ObjectType());
        // The node's image is the name of the icon the collection asks for, and its tag is the
        // type that GetItemInfo later matches.
        item->setImageName(mIcons->Item(c->IconToUse())->Name());
        item->setTag(c->ObjectType());
        item->setText(c->ObjectDisplayName());
        if (placeholders)
            TreeKeyFormats::AddPlaceholder(*item);
    }
    return out;
}

std::shared_ptr<TAVRODBTItems> TAVRODatabase::AvailableDBTObjects()
{
    return typeNodes(false, true);
}

std::shared_ptr<TAVRODBTItems> TAVRODatabase::AvailableEditableObjects(bool /*bOnlyForThisProject*/)
{
    return typeNodes(true, false);
}

std::shared_ptr<TAVRODBTItems> TAVRODatabase::PermissionItems(TAVRODBObject& object)
{
    const auto perms = object.GetPermissions(true, ShowPermissionsInDBT());
    auto out = std::make_shared<TAVRODBTItems>();
    qint32 n = 0;
    qint32 m = 0; // numbers the privileges across all principals
    for (const auto& p : *perms) {
        // Principals with no permission set get no node and do not advance n.
        if (!p->HasAnyPermissionSet())
            continue;
        ++n;
        // Example: object DBID 42 and the second principal shown give "P42_value2"; if the first
        // principal had two privilege rows, this one's rows are keyed "P42_value2_3" onward.
        const auto principal = out->Add(QStringLiteral("P%1_value%2").arg(object.DBID()).arg(n));
        principal->setText(p->Name());
        principal->setImageName(p->IsRole() ? QStringLiteral("PERMISSION:ROLE") : QStringLiteral("PERMISSION:USER"));
        auto child = [&](const char* word, qint32 state) {
            // A privilege in the none state adds no child and leaves m as it is.
            if (state == permNone)
                return;
            ++m;
            const auto it = principal->Children()->Add(principal->Key() + QStringLiteral("_%1").arg(m));
            it->setText(QLatin1String(word));
            // Any state other than none and granted is shown as denied.
            it->setImageName(state == permGranted ? QStringLiteral("PERMISSION:GRANT")
                                                  : QStringLiteral("PERMISSION:DENY"));
        };
        // Privileges() decides which rows appear and in what order; the state of each comes from
        // its own Has function.
        for (const Privilege privilege : p->Privileges()) {
            switch (privilege) {
            case Privilege::Select: child("SELECT", p->HasSelect()); break;
            case Privilege::Insert: child("INSERT", p->HasInsert()); break;
            case Privilege::Update: child("UPDATE", p->HasUpdate()); break;
            case Privilege::Delete: child("DELETE", p->HasDelete()); break;
            case Privilege::References: child("REFERENCES", p->HasReferences()); break;
            case Privilege::Execute: child("EXECUTE", p->HasExecute()); break;
            }
        }
    }
    return out;
}

std::shared_ptr<TAVROObjectTypeCollection> TAVRODatabase::GetObjectObjects(const QString& ObjectKey)
{
    // ObjectKey is matched as a collection type, not as an object key.
    const auto c = byType(ObjectKey);
    if (!c)
        return nullptr;
    bool bCancel = false;
    // RefreshList runs on every call, so each request reloads the list.
    c->RefreshList(bCancel);
    return c;
}

std::shared_ptr<TAVRODBObject> TAVRODatabase::GetObject(const QString& ObjectTag, const QString& ObjectKey,
                                                        bool bDeletedObject)
{
    const auto c = bySubType(ObjectTag);
    // Null when no collection has this item tag.
    return c ? c->Item(ObjectKey, bDeletedObject) : nullptr;
}

QString TAVRODatabase::GetObjectType(const QString& ObjectKey)
{
    const auto c = claiming(ObjectKey);
    // Empty text when no collection claims the key.
    return c ? c->SubObjectType() : QString();
}

std::shared_ptr<TAVRODBTItem> TAVRODatabase::RefreshItem(const QString& ObjectTag, const QString& ObjectKey)
{
    // A type tag rebuilds the collection's node; an item tag refreshes the object and applies its
    // outcome to the collection.
    for (const auto& [code, c] : mCollections) {
        if (c->ObjectType() == ObjectTag) {
            auto item = std::make_shared<TAVRODBTItem>();
            item->setImageName(mIcons->Item(c->IconToUse())->Name());
            // A triggers node is keyed by the key it was asked for, the table's key that
            // GetItemInfo uses to find the table; other type nodes are keyed by their type.
            item->setKey(code == mTriggersCode ? ObjectKey : c->ObjectType());
            item->setTag(c->ObjectType());
            item->setText(c->ObjectDisplayName());
            return item;
        }
        if (c->SubObjectType() == ObjectTag) {
            const auto r = c->Item(ObjectKey)->Refresh(ShowOwnerNameInName());
            // A removed object leaves the collection and a changed key is moved over; the
            // refreshed item is returned in both cases.
            if (r->RemoveItem())
                c->RemoveItem(r->Key());
            else if (!r->KeyChanged().isEmpty())
                c->ChangeKey(r->KeyChanged());
            return r;
        }
    }
    return nullptr;
}

std::shared_ptr<TAVROContextMenu> TAVRODatabase::GetContextMenu(const QString& ObjectTag, const QString& ObjectKey)
{
    for (const auto& [code, c] : mCollections) {
        if (c->ObjectType() == ObjectTag)
            return c->GetContextMenu();
        if (c->SubObjectType() == ObjectTag)
            return c->Item(ObjectKey)->GetContextMenu();
    }
    // An unknown tag gives an empty menu, not null.
    return std::make_shared<TAVROContextMenu>();
}

QString TAVRODatabase::GetObjectSubDisplayName(const QString& SubObjectTag) const
{
    const auto c = bySubType(SubObjectTag);
    return c ? c->SubObjectDisplayName() : QString();
}

std::shared_ptr<TAVROVersionedObject> TAVRODatabase::NewItemOfType(const QString& ObjectType)
{
    const auto c = bySubType(ObjectType);
    return c ? c->newItem() : nullptr;
}

bool TAVRODatabase::CanOpenObject(const QString& ObjectTag, const QString& ObjectKey)
{
    const auto c = bySubType(ObjectTag);
    return c && c->ObjectIsOfThisType(ObjectKey);
}

bool TAVRODatabase::RenameItem(const QString& ObjectTag, const QString& ObjectKey, const QString& NewName)
{
    const auto c = bySubType(ObjectTag);
    return c && c->RenameItem(ObjectKey, NewName);
}

bool TAVRODatabase::DeleteItem(const QString& ObjectTag, const QString& ObjectKey)
{
    const auto c = bySubType(ObjectTag);
    return c && c->DeleteItem(ObjectKey);
}

bool TAVRODatabase::UnDeleteItem(const QString& ObjectTag, const QString& ObjectKey)
{
    const auto c = bySubType(ObjectTag);
    return c && c->UnDeleteObject(ObjectKey);
}

QList<std::shared_ptr<TAVRODBTItems>> TAVRODatabase::GetObjectsForUndeleteing(const QString& ObjectKey)
{
    // The list starts with a null entry, so the deleted items of the first matching collection are
    // at index 1.
    QList<std::shared_ptr<TAVRODBTItems>> out{nullptr};
    // An empty ObjectKey takes every editable collection; otherwise only the one whose type equals
    // it.
    for (const auto& [code, c] : mCollections)
        if (c->IsEditable() && (ObjectKey.isEmpty() || c->ObjectType() == ObjectKey))
            out << c->GetDeletedItems(ShowOwnerNameInName());
    return out;
}

std::shared_ptr<TAVRODBTItems> TAVRODatabase::editableTypes(bool itemTypes) const
{
    auto out = std::make_shared<TAVRODBTItems>();
    // itemTypes picks item tags and names for the new-item menu, otherwise type tags and names for
    // synchronisation.
    for (const auto& [code, c] : mCollections)
        if (c->IsEditable())
            out->Add(itemTypes ? c->SubObjectType() : c->ObjectType())
                ->setText(itemTypes ? c->SubObjectDisplayName() : c->ObjectDisplayName());
    return out;
}

std::shared_ptr<TAVRODBTItems> TAVRODatabase::GetItemsForNewMenu() const
{
    return editableTypes(true);
}

std::shared_ptr<TAVRODBTItems> TAVRODatabase::GetItemsForSyncronisation() const
{
    return editableTypes(false);
}

// ---- Progress events -----------------------------------------------------------------

void TAVRODatabase::addEventListener(TAVRODatabaseEvents* listener)
{
    // Null and repeated listeners are ignored, so each listener gets each event once.
    if (listener && !mListeners.contains(listener))
        mListeners.append(listener);
}

void TAVRODatabase::removeEventListener(TAVRODatabaseEvents* listener)
{
    // A listener not in the list is ignored.
    mListeners.removeAll(listener);
}

void TAVRODatabase::relay(const TAVROObjectTypeCollection* c,
                          const std::function<void(TAVRODatabaseEvents&, const QString&, const QString&)>& event)
{
    // The list may change while a listener runs; the run goes to those listening at its start.
    if (!c)
        return;
    const QString type = c->ObjectType();
    const QString name = c->ObjectDisplayName();
    for (TAVRODatabaseEvents* l : QList<TAVRODatabaseEvents*>(mListeners))
        event(*l, type, name);
}

QList<std::shared_ptr<TAVROObjectTypeCollection>>
TAVRODatabase::SetupAvailableEditableObjectsForAnotherDB(std::shared_ptr<TAVROSQL> SQLConn)
{
    const bool allowed = mProject->SQL()->UserDefinedFunctionsAllowed();
    // The list starts with a null entry, so the first collection set up is at index 1.
    QList<std::shared_ptr<TAVROObjectTypeCollection>> out{nullptr};
    // Each extra collection is bound to its Relay (indices 5 to 9); one that is not editable is
    // unbound again and its field left null, so it is not in the list.
    auto setUp = [&](auto& field, auto value, Relay& relay) {
        bind(field, std::move(value), relay);
        if (!field->IsEditable()) {
            // Binding an empty pointer of the same type detaches the new collection from the Relay
            // and clears the field.
            bind(field, decltype(value){}, relay);
            return;
        }
        // The extra collections use the given connection, no VSS connection, and have
        // setCheckSQLOnly set.
        field->setActiveDBConnection(SQLConn);
        field->setActiveVSSConnection(nullptr);
        field->setIcons(mIcons);
        field->setDatabase(this);
        field->setCheckSQLOnly(true);
        out << field;
    };
    setUp(mExtraObjInstSPs, std::make_shared<TAVROStoredProcedures>(), *mRelays[5]);
    setUp(mExtraObjInstTBLs, std::make_shared<TAVROTables>(), *mRelays[6]);
    setUp(mExtraObjInstTRGs, std::make_shared<TAVROTriggers>(), *mRelays[7]);
    // Functions are set up only when the current project's connection allows them.
    if (allowed)
        setUp(mExtraObjInstUDFs, std::make_shared<TAVROUserDefinedFunctions>(), *mRelays[8]);
    setUp(mExtraObjInstVWs, std::make_shared<TAVROViews>(), *mRelays[9]);
    return out;
}

// ---- Option access ----------------------------------------------------------------

QString TAVRODatabase::option(const QString& name) const
{
    // Every option getter reads through here, so each call reads the store afresh and nothing is
    // cached.
    return mRegistry.GetKeyData(HKCU, kOptionsKey, true, false)->GetValueData(name);
}

void TAVRODatabase::writeOption(const QString& name, const QString& text) const
{
    // Values are always written as text; flags and numbers are formatted by the two helpers below.
    mRegistry.WriteValue(HKCU, kOptionsKey, name, text);
}

// A flag is the other state only for its exact text: "1" when it is false by
// default, "0" when it is true by default.
bool TAVRODatabase::flag(const QString& name, bool defaultValue) const
{
    // Example: with default true, "0" gives false while "", "no" or "2" give true; with default
    // false only "1" gives true.
    const QString text = option(name);
    return defaultValue ? text != QLatin1String("0") : text == QLatin1String("1");
}

void TAVRODatabase::writeFlag(const QString& name, bool v) const
{
    writeOption(name, flagText(v));
}

void TAVRODatabase::writeNumber(const QString& name, qint32 v) const
{
    writeOption(name, QString::number(v));
}

// A whole number of 1 or more, else the default.
qint32 TAVRODatabase::positiveWhole(const QString& name, qint32 defaultValue) const
{
    // Example: "5" gives 5; "0", "-2", "2.5" and "abc" give the default.
    const auto n = whole(option(name));
    return n && *n >= 1 ? *n : defaultValue;
}

// low <= n < high, else the default.
qint32 TAVRODatabase::bounded(const QString& name, qint32 defaultValue, double low, double high) const
{
    // The text is rounded first: "1000.5" becomes 1000, half to even, and fails a low of 1001;
    // high is excluded, so a value equal to it also gives the default.
    const auto n = rounded(option(name));
    return n && *n >= low && *n < high ? *n : defaultValue;
}

// ---- Options ----------------------------------------------------------------------

bool TAVRODatabase::OpenMostRecent() const { return flag(QStringLiteral("ProjectToOpen"), false); }
// The option ProjectToOpen also names the default project for GetDefaultProject; writing false
// stores "0", which that method takes as no project.
void TAVRODatabase::setOpenMostRecent(bool v) { writeFlag(QStringLiteral("ProjectToOpen"), v); }

qint32 TAVRODatabase::WindowHeight() const
{
    // Twips from at least 1001 up to below the screen height; otherwise 8580.
    return bounded(QStringLiteral("WinHeight"), 8580, 1001, ui::service().screenSize().heightTwips);
}
// The setters write values unchecked; the getters apply the ranges on reading.
void TAVRODatabase::setWindowHeight(qint32 v) { writeNumber(QStringLiteral("WinHeight"), v); }

qint32 TAVRODatabase::WindowWidth() const
{
    // The same rule against the screen width, with default 10320.
    return bounded(QStringLiteral("WinWidth"), 10320, 1001, ui::service().screenSize().widthTwips);
}
void TAVRODatabase::setWindowWidth(qint32 v) { writeNumber(QStringLiteral("WinWidth"), v); }

qint32 TAVRODatabase::WindowState() const
{
    // Only 0 and 2 are restored; a stored 1, or any other number, opens the window normal.
    const auto n = rounded(option(QStringLiteral("WinState")));
    return n && (*n == 0 || *n == 2) ? *n : 0;
}
void TAVRODatabase::setWindowState(qint32 v)
{
    // A minimised window is not restored minimised: the state before stays.
    if (v != 1)
        writeNumber(QStringLiteral("WinState"), v);
}

qint32 TAVRODatabase::DBTWidth() const
{
    // The tree width may be as small as 1 twip but must stay below the screen width.
    return bounded(QStringLiteral("DatabaseListWidth"), 2865, 1, ui::service().screenSize().widthTwips);
}
void TAVRODatabase::setDBTWidth(qint32 v) { writeNumber(QStringLiteral("DatabaseListWidth"), v); }

bool TAVRODatabase::DBTVisible() const { return flag(QStringLiteral("DatabaseList"), true); }
void TAVRODatabase::setDBTVisible(bool v) { writeFlag(QStringLiteral("DatabaseList"), v); }

bool TAVRODatabase::ExtraPanelVisible() const { return flag(QStringLiteral("ExtraInfo"), true); }
void TAVRODatabase::setExtraPanelVisible(bool v) { writeFlag(QStringLiteral("ExtraInfo"), v); }

qint32 TAVRODatabase::ExtraPanelHeight() const
{
    // Pixels, unlike the main window's twips; -1 when unset or out of range.
    return bounded(QStringLiteral("ExtraInfoHeight"), -1, 1, ui::service().screenSize().heightPixels());
}
void TAVRODatabase::setExtraPanelHeight(qint32 v) { writeNumber(QStringLiteral("ExtraInfoHeight"), v); }

QString TAVRODatabase::diffRect() const
{
    // Each part comes through its own getter, so out-of-range values show as their defaults: "100,
    // 100, 600, 400" when nothing is stored.
    return QStringLiteral("%1, %2, %3, %4").arg(diffLeft()).arg(diffTop()).arg(diffRight()).arg(diffBottom());
}

void TAVRODatabase::setDiffRect(const QString& v)
{
    // Parts past the fourth are ignored and an unreadable part leaves its option as it was: "
    // 1,x,3" writes left 1 and right 3 only.
    const QStringList parts = v.split(QLatin1Char(','));
    for (qsizetype i = 0; i < std::min<qsizetype>(parts.size(), 4); ++i) {
        const auto n = rounded(parts[i]);
        if (!n)
            continue;
        switch (i) {
            case 0: setDiffLeft(*n); break;
            case 1: setDiffTop(*n); break;
            case 2: setDiffRight(*n); break;
            default: setDiffBottom(*n); break;
        }
    }
}

qint32 TAVRODatabase::diffLeft() const
{
    return bounded(QStringLiteral("DiffLeft"), 100, 1, ui::service().screenSize().widthPixels());
}
void TAVRODatabase::setDiffLeft(qint32 v) { writeNumber(QStringLiteral("DiffLeft"), v); }

qint32 TAVRODatabase::diffTop() const
{
    return bounded(QStringLiteral("DiffTop"), 100, 1, ui::service().screenSize().heightPixels());
}
void TAVRODatabase::setDiffTop(qint32 v) { writeNumber(QStringLiteral("DiffTop"), v); }

qint32 TAVRODatabase::diffRight() const
{
    // The right edge must lie past the left: with left 100, a stored right of 100 falls back to
    // 600.
    return bounded(QStringLiteral("DiffRight"), 600, double(diffLeft()) + 1,
                   ui::service().screenSize().widthPixels());
}
void TAVRODatabase::setDiffRight(qint32 v) { writeNumber(QStringLiteral("DiffRight"), v); }

qint32 TAVRODatabase::diffBottom() const
{
    // The bottom edge follows the same rule against the top.
    return bounded(QStringLiteral("DiffBottom"), 400, double(diffTop()) + 1,
                   ui::service().screenSize().heightPixels());
}
void TAVRODatabase::setDiffBottom(qint32 v) { writeNumber(QStringLiteral("DiffBottom"), v); }

bool TAVRODatabase::diffMaximized() const { return flag(QStringLiteral("DiffMax"), false); }
void TAVRODatabase::setDiffMaximized(bool v) { writeFlag(QStringLiteral("DiffMax"), v); }

bool TAVRODatabase::ShowMainStatusBar() const { return flag(QStringLiteral("ShowMainStatusBar"), true); }
void TAVRODatabase::setShowMainStatusBar(bool v) { writeFlag(QStringLiteral("ShowMainStatusBar"), v); }

bool TAVRODatabase::ShowDescriptionPrompt() const { return flag(QStringLiteral("ShowDescriptionPrompt"), false); }
void TAVRODatabase::setShowDescriptionPrompt(bool v) { writeFlag(QStringLiteral("ShowDescriptionPrompt"), v); }

bool TAVRODatabase::ShowDescriptionInDBT() const { return flag(QStringLiteral("ShowDescriptionInDBT"), false); }
void TAVRODatabase::setShowDescriptionInDBT(bool v) { writeFlag(QStringLiteral("ShowDescriptionInDBT"), v); }

bool TAVRODatabase::ShowOwnerNameInName() const { return flag(QStringLiteral("ItemOwnerName"), false); }
void TAVRODatabase::setShowOwnerNameInName(bool v) { writeFlag(QStringLiteral("ItemOwnerName"), v); }

bool TAVRODatabase::ShowOwnerNameInProp() const { return flag(QStringLiteral("ItemPropOwnerName"), false); }
void TAVRODatabase::setShowOwnerNameInProp(bool v) { writeFlag(QStringLiteral("ItemPropOwnerName"), v); }

qint16 TAVRODatabase::DocGenType() const
{
    // Only the exact text "1" gives -1; any other text gives 0.
    return option(QStringLiteral("DocGenType")) == QLatin1String("1") ? qint16(-1) : qint16(0);
}
void TAVRODatabase::setDocGenType(qint16 v) { writeNumber(QStringLiteral("DocGenType"), v); }

QString TAVRODatabase::DocGenFileName() const { return option(QStringLiteral("DocGenFileName")); }
void TAVRODatabase::setDocGenFileName(const QString& v) { writeOption(QStringLiteral("DocGenFileName"), v); }

QString TAVRODatabase::DocGenTempalte() const { return option(QStringLiteral("DocGenTempalte")); }
void TAVRODatabase::setDocGenTempalte(const QString& v) { writeOption(QStringLiteral("DocGenTempalte"), v); }

bool TAVRODatabase::ShowSaveChangesNew() const { return flag(QStringLiteral("ShowSaveChangesPromptNew"), true); }
void TAVRODatabase::setShowSaveChangesNew(bool v) { writeFlag(QStringLiteral("ShowSaveChangesPromptNew"), v); }

bool TAVRODatabase::ShowSaveChangesEdit() const { return flag(QStringLiteral("ShowSaveChangesPromptEdit"), true); }
void TAVRODatabase::setShowSaveChangesEdit(bool v) { writeFlag(QStringLiteral("ShowSaveChangesPromptEdit"), v); }

namespace {

// 1 and 2 by their exact texts, everything else 0.
qint16 mode012(const QString& text)
{
    if (text == QLatin1String("1"))
        return 1;
    if (text == QLatin1String("2"))
        return 2;
    return 0;
}

} // namespace

qint16 TAVRODatabase::ShowSaveChangesPermission() const
{
    return mode012(option(QStringLiteral("ShowSaveChangesPermission")));
}
void TAVRODatabase::setShowSaveChangesPermission(qint16 v)
{
    writeNumber(QStringLiteral("ShowSaveChangesPermission"), v);
}

qint32 TAVRODatabase::SaveChangesEditDefault() const
{
    // 0 when unset or not a whole number of at least 1.
    return positiveWhole(QStringLiteral("SaveChangesEditDefault"), 0);
}
void TAVRODatabase::setSaveChangesEditDefault(qint32 v) { writeNumber(QStringLiteral("SaveChangesEditDefault"), v); }

qint32 TAVRODatabase::SaveChangesNewDefault() const
{
    return positiveWhole(QStringLiteral("SaveChangesNewDefault"), 0);
}
void TAVRODatabase::setSaveChangesNewDefault(qint32 v) { writeNumber(QStringLiteral("SaveChangesNewDefault"), v); }

bool TAVRODatabase::ShowPermissionsOnNewObjectCreate() const
{
    return flag(QStringLiteral("ShowPermissionsOnNewObjectCreate"), false);
}
void TAVRODatabase::setShowPermissionsOnNewObjectCreate(bool v)
{
    writeFlag(QStringLiteral("ShowPermissionsOnNewObjectCreate"), v);
}

bool TAVRODatabase::ShowCommentPrompt() const { return flag(QStringLiteral("ShowCommentPrompt"), true); }
void TAVRODatabase::setShowCommentPrompt(bool v) { writeFlag(QStringLiteral("ShowCommentPrompt"), v); }

qint32 TAVRODatabase::ChildWindowState() const
{
    // Unlike WindowState no rounding is done: "2.0" passes, but "1.5" is not taken as 2.
    const auto n = whole(option(QStringLiteral("ChildWindowState")));
    return n && (*n == 0 || *n == 2) ? *n : 0;
}
void TAVRODatabase::setChildWindowState(qint32 v) { writeNumber(QStringLiteral("ChildWindowState"), v); }

qint32 TAVRODatabase::ChildWindowWidth() const
{
    // 5000 when unset or not a whole number of at least 1; the height below follows the same rule.
    return positiveWhole(QStringLiteral("ChildWindowWidth"), 5000);
}
void TAVRODatabase::setChildWindowWidth(qint32 v) { writeNumber(QStringLiteral("ChildWindowWidth"), v); }

qint32 TAVRODatabase::ChildWindowHeight() const
{
    return positiveWhole(QStringLiteral("ChildWindowHeight"), 5000);
}
void TAVRODatabase::setChildWindowHeight(qint32 v) { writeNumber(QStringLiteral("ChildWindowHeight"), v); }

qint16 TAVRODatabase::ShowPermissionsInDBT() const { return mode012(option(QStringLiteral("ShowPermissionsInDBT"))); }
void TAVRODatabase::setShowPermissionsInDBT(qint16 v) { writeNumber(QStringLiteral("ShowPermissionsInDBT"), v); }

qint16 TAVRODatabase::ShowPermissionsInEditor() const
{
    return mode012(option(QStringLiteral("ShowPermissionsInEditor")));
}
void TAVRODatabase::setShowPermissionsInEditor(qint16 v) { writeNumber(QStringLiteral("ShowPermissionsInEditor"), v); }

// ---- Templates of new objects -----------------------------------------------------

QString TAVRODatabase::UserFolder()
{
    // As the key of protected passwords: a relative data folder is ignored.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset or relative XDG_DATA_HOME falls back to .local/share in the home folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    // Each user name gets its own folder, and the result ends in a slash so a file name can be
    // appended directly.
    return base + QStringLiteral("/Kolmstead/") + modWindowsUser::GetWindowsUserName() + QLatin1Char('/');
}

QString TAVRODatabase::GetDefaultText(const QString& ObjectTag) const
{
    // A tag that would leave the folder gives empty text here, but an error in SetDefaultText.
    if (namesAnotherFile(ObjectTag))
        return {};
    // Example: tag T is read from the file T.default in the user folder.
    return modFSO::ReadTextFile(UserFolder() + ObjectTag + QStringLiteral(".default"));
}

void TAVRODatabase::SetDefaultText(const QString& ObjectTag, const QString& DefaultText)
{
    // The tag is refused before any folder is made.
    if (namesAnotherFile(ObjectTag))
        throw TAVROError(52, kSource, QStringLiteral("Bad file name or number"));
    // cleanPath drops the trailing slash, so QFileInfo::path gives the parent folder rather than
    // the user folder itself.
    const QString folder = QDir::cleanPath(UserFolder());
    // The data folder above it may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(folder).path());
    // Only after the parent exists is the user's own folder made, then the file written.
    modFSO::CreateFolderIfMissing(folder);
    modFSO::WriteTextFile(folder + QLatin1Char('/') + ObjectTag + QStringLiteral(".default"), DefaultText);
}

// ---- Project store ----------------------------------------------------------------

std::shared_ptr<TAVRODatabase::StoredProject> TAVRODatabase::readStored(const RegistryKey& Key) const
{
    const QString name = Key.GetValueData(QStringLiteral("PrjName"));
    // A sub-key without a project name is no project; null tells callers to skip it.
    if (name.isEmpty())
        return nullptr;
    auto stored = std::make_shared<StoredProject>();
    auto p = std::make_shared<TAVROProject>();
    p->setName(name);
    // The sequence is the sub-key's own number; a name that is no number gives 0.
    p->setSequence(Key.Name().toInt());
    // A project read here is never the default; GetDefaultProject marks it afterwards.
    p->setDefault(false);

    TAVROSQL& sql = *p->SQL();
    sql.setServer(Key.GetValueData(QStringLiteral("LastServer")));
    sql.setDatabase(Key.GetValueData(QStringLiteral("LastDatabase")));
    // Flags are on only for the exact text "1".
    sql.setUseWinNTAuth(Key.GetValueData(QStringLiteral("SQLUseWinAuth")) == QLatin1String("1"));
    sql.setUserName(Key.GetValueData(QStringLiteral("LastUserName")));
    sql.setStorePassword(Key.GetValueData(QStringLiteral("SavePassword")) == QLatin1String("1"));
    if (sql.StorePassword()) {
        // The raw stored text is kept beside the usable password, so renumber can write it back
        // exactly as read.
        stored->sqlPasswordText = Key.GetValueData(QStringLiteral("Password"));
        sql.setPassword(unprotectedPassword(stored->sqlPasswordText));
    }

    TAVROVSS& vss = *p->VSS();
    vss.setIniFile(Key.GetValueData(QStringLiteral("VSSFile")));
    vss.setUserName(Key.GetValueData(QStringLiteral("VSSUser")));
    vss.setProject(Key.GetValueData(QStringLiteral("VSSProject")));
    vss.setGeneralWorkingFolder(Key.GetValueData(QStringLiteral("PathInit")));
    vss.setStorePassword(Key.GetValueData(QStringLiteral("VSSSavePassword")) == QLatin1String("1"));
    if (vss.StorePassword()) {
        stored->vssPasswordText = Key.GetValueData(QStringLiteral("VSSPassword"));
        vss.setPassword(unprotectedPassword(stored->vssPasswordText));
    }

    stored->project = std::move(p);
    return stored;
}

std::shared_ptr<TAVROProject> TAVRODatabase::ReadProjectFromKey(const RegistryKey& Key) const
{
    const auto stored = readStored(Key);
    return stored ? stored->project : nullptr;
}

std::vector<TAVRODatabase::StoredProject> TAVRODatabase::readStore() const
{
    std::vector<StoredProject> projects;
    const auto options = mRegistry.GetKeyData(HKCU, kOptionsKey, false, true);
    for (const auto& key : *options->SubKeys()) {
        // Only sub-keys named by a plain number and holding a non-blank project name are read; all
        // others are passed over.
        if (!projectNumber(key->Name()) || key->GetValueData(QStringLiteral("PrjName")).trimmed().isEmpty())
            continue;
        if (const auto stored = readStored(*key))
            projects.push_back(*stored);
    }
    // Ascending by number; the numbers are unique, since each comes from its own sub-key name and
    // leading zeros are refused.
    std::sort(projects.begin(), projects.end(), [](const StoredProject& a, const StoredProject& b) {
        return a.project->Sequence() < b.project->Sequence();
    });
    return projects;
}

std::shared_ptr<TAVROProject> TAVRODatabase::GetDefaultProject() const
{
    // ProjectToOpen serves as a flag for OpenMostRecent and here as a project number; the text "1"
    // means both.
    const QString text = option(QStringLiteral("ProjectToOpen"));
    const auto n = rounded(text);
    if (!n || *n <= 0)
        return nullptr;
    const auto key = mRegistry.GetKeyData(HKCU, kOptionsKey + QLatin1Char('\\') + text, true, false);
    auto project = ReadProjectFromKey(*key);
    // A missing or nameless sub-key gives null; otherwise the project is marked as the default.
    if (project)
        project->setDefault(true);
    return project;
}

std::shared_ptr<TAVROProject> TAVRODatabase::FindProjectByID(qint32 SequenceID) const
{
    // Null when that sub-key holds no project name.
    return ReadProjectFromKey(*mRegistry.GetKeyData(HKCU, projectKey(SequenceID), true, true));
}

std::shared_ptr<TAVROProjects> TAVRODatabase::FindAllProjects(bool bGetProjectValues, bool bGetAllSubProjects) const
{
    Q_UNUSED(bGetProjectValues); // the options' own values play no part in the list
    auto list = std::make_shared<TAVROProjects>();
    // Without bGetAllSubProjects the list stays empty.
    if (!bGetAllSubProjects)
        return list;
    QSet<QString> names;
    // readStore gives ascending numbers, so of two projects with the same name, ignoring case, the
    // lower number is kept.
    for (const StoredProject& stored : readStore()) {
        // The list is keyed by name: a second project of the same name written
        // from outside would refuse the whole list.
        if (names.contains(stored.project->Name().toUpper()))
            continue;
        names.insert(stored.project->Name().toUpper());
        list->Add(QString(), stored.project);
    }
    list->SortBySequence();
    return list;
}

bool TAVRODatabase::ProjectNameExists(const QString& strNewName, const QString& strOldName) const
{
    // An unchanged name never clashes, even when another project has it too.
    if (strNewName == strOldName)
        return false;
    // Case is ignored by upper-casing both sides.
    const QString wanted = strNewName.toUpper();
    const auto options = mRegistry.GetKeyData(HKCU, kOptionsKey, false, true);
    // Unlike readStore, every sub-key is checked, numbered or not.
    for (const auto& key : *options->SubKeys()) {
        const QString name = key->GetValueData(QStringLiteral("PrjName"));
        // A rename that only changes the letter case does not clash with itself.
        if (!strOldName.isEmpty() && name == strOldName)
            continue;
        if (name.toUpper() == wanted)
            return true;
    }
    return false;
}

qint32 TAVRODatabase::GetRegistryProjectCount() const
{
    // The highest number in use, not a count: projects 1, 2 and 5 give 5, so the next new project
    // becomes 6.
    qint32 highest = 0;
    const auto options = mRegistry.GetKeyData(HKCU, kOptionsKey, false, true);
    for (const auto& key : *options->SubKeys()) {
        const auto n = projectNumber(key->Name());
        if (n && !key->GetValueData(QStringLiteral("PrjName")).trimmed().isEmpty())
            highest = std::max(highest, *n);
    }
    return highest;
}

void TAVRODatabase::writeProject(const TAVROProject& p, const QString& sqlPasswordText,
                                 const QString& vssPasswordText) const
{
    const QString key = projectKey(p.Sequence());
    const TAVROSQL& sql = *p.SQL();
    const TAVROVSS& vss = *p.VSS();
    // Every value is written on each save, so a cleared password or flag overwrites the old one.
    const std::pair<const char*, QString> values[] = {
        {"PrjName", p.Name()},
        {"LastServer", sql.Server()},
        {"LastDatabase", sql.Database()},
        {"SQLUseWinAuth", flagText(sql.UseWinNTAuth())},
        {"LastUserName", sql.UserName()},
        {"Password", sql.StorePassword() ? sqlPasswordText : QString()},
        {"SavePassword", flagText(sql.StorePassword())},
        {"VSSFile", vss.IniFile()},
        {"VSSUser", vss.UserName()},
        {"VSSPassword", vss.StorePassword() ? vssPasswordText : QString()},
        {"VSSProject", vss.Project()},
        {"VSSSavePassword", flagText(vss.StorePassword())},
        {"PathInit", vss.GeneralWorkingFolder()},
    };
    for (const auto& [name, text] : values)
        mRegistry.WriteValue(HKCU, key, QString::fromLatin1(name), text);
}

void TAVRODatabase::SaveProject(TAVROProject& spToSave)
{
    // A record that was never stored has no number of its own; the sub-key "0"
    // or "-1" would hold it where no list finds it.
    if (spToSave.Sequence() < 1)
        spToSave.setSequence(GetRegistryProjectCount() + 1);
    const TAVROSQL& sql = *spToSave.SQL();
    const TAVROVSS& vss = *spToSave.VSS();
    // Passwords are protected afresh on each save, unlike renumber, which writes back the stored
    // texts.
    writeProject(spToSave, protectedPassword(sql.StorePassword(), sql.Password()),
                 protectedPassword(vss.StorePassword(), vss.Password()));
}

void TAVRODatabase::renumber(const std::vector<std::pair<StoredProject, qint32>>& moves, QList<qint32> vacated) const
{
    // written holds the numbers now taken by a moved project, so a vacated number that was filled
    // again is not deleted.
    QSet<qint32> written;
    for (const auto& [stored, to] : moves) {
        // Each project's old number is vacated as it moves; the sub-key of its new number is
        // overwritten value by value.
        vacated << stored.project->Sequence();
        stored.project->setSequence(to);
        // The stored password texts move as they are: a password that cannot
        // be unprotected here must not be sealed again in its sealed form.
        writeProject(*stored.project, stored.sqlPasswordText, stored.vssPasswordText);
        written.insert(to);
    }
    // Example: removing 2 of 1 to 4 writes 3 onto 2 and 4 onto 3; vacated {2, 3, 4} minus written
    // {2, 3} deletes only 4.
    for (qint32 number : vacated)
        if (!written.contains(number))
            mRegistry.DeleteKey(HKCU, projectKey(number));
}

void TAVRODatabase::MoveProjectToTop(qint32 Number)
{
    // Number 1 is already at the top, and numbers below 1 are not stored.
    if (Number < 2)
        return;
    const std::vector<StoredProject> store = readStore();
    const auto top = std::find_if(store.begin(), store.end(),
                                  [&](const StoredProject& s) { return s.project->Sequence() == Number; });
    // A number with no stored project changes nothing.
    if (top == store.end())
        return;
    std::vector<std::pair<StoredProject, qint32>> moves;
    // From the one just before it down to number 1, each one number later.
    for (auto it = store.rbegin(); it != store.rend(); ++it)
        if (it->project->Sequence() < Number)
            moves.emplace_back(*it, it->project->Sequence() + 1);
    // Example: opening 3 of 1 to 4 writes 2 onto 3, 1 onto 2 and 3 onto 1; all were read
    // beforehand, so overwriting key 3 first loses nothing, and every vacated number is filled
    // again, so no key is deleted.
    moves.emplace_back(*top, 1);
    renumber(moves, {});
}

void TAVRODatabase::RemoveProject(const TAVROProject& spToRemove)
{
    const qint32 removed = spToRemove.Sequence();
    // A project never saved has no sub-key to remove.
    if (removed < 1)
        return;
    std::vector<std::pair<StoredProject, qint32>> moves;
    for (const StoredProject& stored : readStore())
        if (stored.project->Sequence() > removed)
            moves.emplace_back(stored, stored.project->Sequence() - 1);
    // removed is vacated from the start, so when no project follows it, its sub-key alone is
    // deleted.
    renumber(moves, {removed});
}

QStringList TAVRODatabase::GetMostRecentProject() const
{
    // The list starts with an empty name, so the first project name is at index 1.
    QStringList names{QString()};
    const auto projects = FindAllProjects(true, true);
    for (const auto& project : *projects)
        if (project->Sequence() >= 1 && project->Sequence() <= 4)
            names << project->Name();
    return names;
}
