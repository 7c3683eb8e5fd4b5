/*
 * Wraps a version store database for one project: it opens a connection with given or stored
 * log-in details, then reads, adds, changes, renames, removes, checks in and checks out the items
 * of the current project, keeping working files in the general working folder. m_db and
 * m_connectionOpen are set only by a successful OpenConnection and cleared by CloseConnection.
 * database() throws a NotOpen store error while closed, so every item call needs an open
 * connection first. Items are addressed as the current project, "/", and the name, through lookup,
 * which also checks the name. Commands run inside guarded, which turns any exception into a
 * critical box (unless silent) and a failure value; queries run inside raising, which rethrows
 * store errors as TAVROError.
 */
#include "core/TAVROVSS.h"

#include "core/TAVROError.h"
#include "core/TAVROVSSItems.h"
#include "core/modDateText.h"
#include "core/modFSO.h"
#include "platform/base/Clock.h"
#include "platform/base/TextFile.h"
#include "platform/ui/UiService.h"
#include "platform/versionstore/VersionStore.h"

namespace {

const QString kConnectionError = QStringLiteral("Connection Error");
// Every failure text built here starts with this lead; itemText and the methods add the action and
// the quoted item name.
const QString kLead = QStringLiteral("An error ocuured while ");
// Path not found, as the file functions report it.
constexpr long kNoWorkingFolder = 76;

using versionstore::CheckoutState;

// The store error is tested first, then TAVROError, each giving its own description; any other
// std::exception falls back to what(), read in the local 8-bit encoding.
QString descriptionOf(const std::exception& e)
{
    if (const auto* s = dynamic_cast<const versionstore::Error*>(&e))
        return s->description();
    if (const auto* t = dynamic_cast<const TAVROError*>(&e))
        return t->description();
    return QString::fromLocal8Bit(e.what());
}

// Runs one operation that reports its own failures: a critical box unless
// silent (after beforeReport, when given), then the failure value.
template <class R, class F>
R guarded(bool bSilent, const QString& title, const QString& text, R failure, F&& f,
          const std::function<void()>& beforeReport = {})
{
    // Any std::exception ends here, not only store errors, so a closed store, a bad name or a
    // missing working folder all give the failure value. Exceptions not derived from
    // std::exception still propagate. The box text is text, "\r\n(", the description and ")".
    try {
        return f();
    } catch (const std::exception& e) {
        // beforeReport runs even when silent, and always before the box; CheckIn passes its own
        // through.
        if (beforeReport)
            beforeReport();
        if (!bSilent)
            ui::msgBox(text + QStringLiteral("\r\n(") + descriptionOf(e) + u')', ui::Icon::Critical, ui::Buttons::OK,
                       title);
    }
    return failure;
}

// Runs one operation whose store errors reach the caller as the system's own errors.
template <class F>
auto raising(F&& f) -> decltype(f())
{
    // Only versionstore::Error is converted, keeping its number, source and description; a
    // TAVROError, such as the one from GetItemFileName, passes through unchanged.
    try {
        return f();
    } catch (const versionstore::Error& e) {
        throw TAVROError(static_cast<long>(e.number()), e.source(), e.description());
    }
}

// Opens db and looks the project up (a path that does not exist fails);
// "" when both work, else the store's error text.
QString openAndCheck(versionstore::Database& db, const QString& ini, const QString& user, const QString& password,
                     const QString& project)
{
    // The item call is made only so that a project path that does not exist throws. An empty
    // project skips it, so only the log-in is tested.
    try {
        db.open(ini, user, password);
        if (!project.isEmpty()) {
            db.setCurrentProject(project);
            db.item(db.currentProject(), false);
        }
    } catch (const std::exception& e) {
        return descriptionOf(e);
    }
    return {};
}

// itemText("trying to add", "A.sql") gives kLead followed by "trying to add the item 'A.sql'."
QString itemText(const QString& what, const QString& name)
{
    return kLead + what + QStringLiteral(" the item '") + name + QStringLiteral("'.");
}

} // namespace

TAVROVSS::TAVROVSS() = default;

// Closing releases the store database held in m_db.
TAVROVSS::~TAVROVSS()
{
    CloseConnection();
}

// Appends a single "/" so that GetItemFileName can join folder and name: "C:/w" becomes "C:/w/",
// and "C:/w/" stays as it is.
void TAVROVSS::setGeneralWorkingFolder(const QString& v)
{
    // No folder stays no folder: "/" would put working files into the root.
    m_generalWorkingFolder = v.isEmpty() || v.endsWith(u'/') ? v : v + u'/';
}

// ---- Connection -----------------------------------------------------------------

QString TAVROVSS::OpenConnection(const QString& strIniFile, const QString& strUsername, const QString& strPassword,
                                 const QString& strProject, const QString& strGeneralWorkingFolder, bool bSilent,
                                 bool bIgnorePasswordSetFlag)
{
    // Closed first, so a failed open leaves the object closed rather than on the previous
    // connection.
    CloseConnection();

    // Each empty argument falls back to the stored value. The stored values are replaced only
    // after the log-in succeeds.
    const QString ini = strIniFile.isEmpty() ? m_iniFile : strIniFile;
    QString user = strUsername.isEmpty() ? m_userName : strUsername;
    QString password = strPassword.isEmpty() ? m_password : strPassword;
    const QString project = strProject.isEmpty() ? m_project : strProject;
    const QString folder = strGeneralWorkingFolder.isEmpty() ? m_generalWorkingFolder : strGeneralWorkingFolder;

    // Shows the error unless silent, and returns the same text as the method's result.
    const auto fail = [&](const QString& text) {
        if (!bSilent)
            ui::msgBox(text, ui::Icon::Critical, ui::Buttons::OK, kConnectionError);
        return text;
    };

    // The prompt appears only when no password was given or stored, the flag does not waive it,
    // this object has never connected, and the password is not kept. Cancelling returns "Password
    // was not entered!".
    if (password.isEmpty() && !bIgnorePasswordSetFlag && !m_hasConnected && !m_storePassword) {
        if (!ui::promptVersionStoreLogin(ini, user, password))
            return fail(QStringLiteral("Password was not entered!"));
    }

    // One log-in, which is the test as well (each verifies the password,
    // which is slow on purpose): its failure text is the test's.
    auto db = std::make_unique<versionstore::Database>();
    const QString error = openAndCheck(*db, ini, user, password, project);
    if (!error.isEmpty())
        return fail(error);

    // Committed only after success. m_hasConnected keeps later opens with an empty password from
    // prompting again.
    m_db = std::move(db);
    m_connectionOpen = true;
    m_iniFile = ini;
    m_userName = user;
    m_password = password;
    m_project = project;
    // Goes through the setter so the chosen folder gets its trailing "/".
    setGeneralWorkingFolder(folder);
    m_hasConnected = true;
    return {};
}

// Uses a throwaway database and no member state: there is no fallback to stored values, no prompt
// and no box. It returns "" when both the log-in and the project check succeed.
QString TAVROVSS::TestConnection(const QString& strIniFile, const QString& strUsername, const QString& strPassword,
                                 const QString& strCheckProject) const
{
    versionstore::Database db;
    return openAndCheck(db, strIniFile, strUsername, strPassword, strCheckProject);
}

// Calling it while already closed changes nothing.
void TAVROVSS::CloseConnection()
{
    m_connectionOpen = false;
    m_db.reset();
}

// Every store access goes through here. The NotOpen error is reported by guarded, converted by
// raising, and swallowed by ItemExists and HoldCheckpoints.
versionstore::Database& TAVROVSS::database() const
{
    if (!m_connectionOpen || !m_db)
        throw versionstore::Error(versionstore::err::NotOpen, QStringLiteral("The SourceSafe database is not open"));
    return *m_db;
}

// Entry 0 is empty; then come the names of the subprojects only, with files skipped. The listing
// is asked for with its deleted flag false, as Items passes bDeleted there.
QStringList TAVROVSS::GetProjectSubFolders(const QString& strProject)
{
    return raising([&] {
        QStringList names{QString()};
        for (const versionstore::Entry& e : database().item(strProject, false).listing(false))
            if (e.type == versionstore::ItemType::Project)
                names << e.name;
        return names;
    });
}

// Returns "" on success. The three known store error numbers become user text; for example,
// NameTaken with parent "P/" and new name "N" gives "The Project 'P/N' already exists!", because
// the two are joined exactly as given. Other store errors return their description.
QString TAVROVSS::CreateNewProject(const QString& ParentProject, const QString& newProject)
{
    try {
        database().item(ParentProject, false).newSubproject(newProject, QString());
    } catch (const versionstore::Error& e) {
        switch (e.number()) {
        case versionstore::err::NameTaken:
            return QStringLiteral("The Project '") + ParentProject + newProject + QStringLiteral("' already exists!");
        case versionstore::err::NameStructure:
            return QStringLiteral("The Project '") + newProject
                   + QStringLiteral("' could not be added (Problem with the name structure)!");
        case versionstore::err::InvalidName:
            return QStringLiteral("The New Project Name '") + newProject + QStringLiteral("' is invalid!");
        default:
            return e.description();
        }
    } catch (const std::exception& e) {
        return descriptionOf(e);
    }
    return {};
}

// ---- Files ----------------------------------------------------------------------

QString TAVROVSS::GetItemFileName(const QString& ItemName) const
{
    // Working files go only into a folder the user chose, never beside the program.
    if (m_generalWorkingFolder.isEmpty())
        throw TAVROError(kNoWorkingFolder, QStringLiteral("TAVROVSS"),
                         QStringLiteral("No working folder is set for this project."));
    // Folder "C:/w/" and name "A.sql" give "C:/w/A.sql". The name is not checked here; callers go
    // through lookup or checkName first.
    return m_generalWorkingFolder + ItemName;
}

// Throws the store's error when the name is invalid or the item is not found. deleted is passed
// straight to the store lookup.
versionstore::Item TAVROVSS::lookup(const QString& ItemName, bool deleted) const
{
    // Names become local file names: one name, never a path.
    versionstore::checkName(ItemName);
    versionstore::Database& db = database();
    return db.item(db.currentProject() + u'/' + ItemName, deleted);
}

// The new name passes only when no live item has it, or when the one found is self and self is
// live. A deleted self conflicts with any live item of that name. A NotFound error means the name
// is free; any other store error propagates.
void TAVROVSS::requireFreeName(const QString& NewName, const versionstore::Item& self) const
{
    versionstore::checkName(NewName);
    versionstore::Database& db = database();
    try {
        const versionstore::Item other = db.item(db.currentProject() + u'/' + NewName, false);
        if (self.isDeleted() || other.spec() != self.spec())
            throw versionstore::Error(versionstore::err::NameTaken, QStringLiteral("An item named '%1' already exists in '%2'")
                                                                        .arg(NewName, db.currentProject()));
    } catch (const versionstore::Error& e) {
        if (e.number() != versionstore::err::NotFound)
            throw;
    }
}

// The name is the yyyyMMddHHmmss timestamp, then the random number, then ".tmp", inside the
// working folder. The source is reseeded on each call.
QString TAVROVSS::tempVersionFileName() const
{
    platform::RandomSource& r = platform::random();
    r.reseed();
    const int n = platform::randomWholeNumber(r, 1000);
    return GetItemFileName(platform::clock().now().toString(QStringLiteral("yyyyMMddHHmmss")) + QString::number(n)
                           + QStringLiteral(".tmp"));
}

// The text reaches the store as a new version only through the working file: check out into it,
// overwrite it, check it in. An exception after the check-out leaves the item checked out to this
// user.
void TAVROVSS::writeThrough(versionstore::Item& item, const QString& working, const QString& text,
                            const QString& comment) const
{
    item.checkOut(QString(), working);
    modFSO::WriteTextFile(working, text);
    item.checkIn(comment, working);
}

// Holders are read only when someone else has the item; the int overload then picks the text.
QString TAVROVSS::checkedOutText(const versionstore::Item& item) const
{
    const CheckoutState state = item.checkoutState();
    QStringList holders;
    if (state == CheckoutState::CheckedOutByOther)
        for (const versionstore::Checkout& c : item.checkouts())
            holders << c.userName;
    return checkedOutText(static_cast<int>(state), holders);
}

// Checked out by this user gives the stored user name; checked out by others gives the holders
// joined by ", " (for example "a, b"); every other state gives "".
QString TAVROVSS::checkedOutText(int state, const QStringList& holders) const
{
    switch (static_cast<CheckoutState>(state)) {
    case CheckoutState::CheckedOutByMe:
        return m_userName;
    case CheckoutState::CheckedOutByOther:
        return holders.join(QStringLiteral(", "));
    default:
        return {};
    }
}

// Any version other than -1 is handed to ItemContentForVersion. A failure returns "", the same as
// an empty item.
QString TAVROVSS::ItemContent(const QString& ItemName, bool IfCheckedOutUseIt, qint32 VersionNumer, bool bSilent,
                              bool bDeleted)
{
    if (VersionNumer != -1)
        return ItemContentForVersion(ItemName, VersionNumer, bSilent, bDeleted);
    return guarded(bSilent, QStringLiteral("Could not get Item Content"),
                   kLead + QStringLiteral("trying to retrieve the contents for item '") + ItemName
                       + QStringLiteral("'."),
                   QString(), [&] {
                       const versionstore::Item item = lookup(ItemName, bDeleted);
                       // When this user has the item checked out and IfCheckedOutUseIt is set, an
                       // existing working file is returned as it is, unsaved edits included.
                       // Otherwise the latest version is fetched: into the working file, or into
                       // "tmp." plus the name when this user has it checked out.
                       const bool mine = item.checkoutState() == CheckoutState::CheckedOutByMe;
                       const QString working = GetItemFileName(ItemName);
                       if (mine && IfCheckedOutUseIt && modFSO::FileExists(working))
                           return modFSO::ReadTextFile(working);
                       // The user's own working file stays untouched while checked out.
                       const QString target = mine ? GetItemFileName(QStringLiteral("tmp.") + ItemName) : working;
                       item.get(target);
                       return modFSO::ReadTextFile(target, mine);
                   });
}

// Versions are scanned for an exact number match; the first match is fetched into a fresh temp
// file. No match returns "" without any error or box.
QString TAVROVSS::ItemContentForVersion(const QString& ItemName, qint32 VersionNumber, bool bSilent, bool bDeleted)
{
    return guarded(bSilent, QStringLiteral("Could not get Item Content"),
                   kLead + QStringLiteral("trying to retrieve the contents for item '") + ItemName
                       + QStringLiteral("', version '") + QString::number(VersionNumber) + QStringLiteral("'."),
                   QString(), [&] {
                       const versionstore::Item item = lookup(ItemName, bDeleted);
                       for (const versionstore::Version& v : item.versions()) {
                           if (v.versionNumber() != VersionNumber)
                               continue;
                           const QString path = tempVersionFileName();
                           v.item().get(path);
                           return modFSO::ReadTextFile(path, true);
                       }
                       return QString();
                   });
}

// When lookup with the deleted flag finds the name, that item is undeleted and the new text goes
// in as a new version through writeThrough. Otherwise the working file is written and added to the
// project. Either way the name is checked before any file is written.
bool TAVROVSS::AddItem(const QString& ItemName, const QString& strContent, bool bSilent, const QString& strComment)
{
    return guarded(bSilent, QStringLiteral("Could not add Item"), itemText(QStringLiteral("trying to add"), ItemName),
                   false, [&] {
                       versionstore::checkName(ItemName);
                       const QString working = GetItemFileName(ItemName);
                       if (ItemExists(ItemName, true)) {
                           versionstore::Item item = lookup(ItemName, true);
                           item.setDeleted(false);
                           writeThrough(item, working, strContent, strComment);
                       } else {
                           // The project first: a closed store leaves no stray working file.
                           versionstore::Item project = database().item(database().currentProject(), false);
                           modFSO::WriteTextFile(working, strContent);
                           project.add(working, strComment);
                       }
                       return true;
                   });
}

// Returns false, with no box, when the two lists differ in length, no working folder is set, a
// name fails checkName, or anything throws. Every name is checked before the store is touched, so
// one bad name adds nothing. Entry i of Utf8Contents is the content of ItemNames[i].
bool TAVROVSS::AddItems(const QStringList& ItemNames, const QList<QByteArray>& Utf8Contents, const QString& strComment,
                        std::function<bool()>* workingFiles)
{
    try {
        if (ItemNames.size() != Utf8Contents.size() || m_generalWorkingFolder.isEmpty())
            return false;
        // The bytes AddItem's working file would hold; the working files are
        // written once the store has the files, as a get writes them.
        std::vector<std::pair<QString, QByteArray>> files;
        files.reserve(std::size_t(ItemNames.size()));
        for (qsizetype i = 0; i < ItemNames.size(); ++i) {
            versionstore::checkName(ItemNames[i]);
            files.emplace_back(ItemNames[i], Utf8Contents[i]);
        }
        versionstore::Item project = database().item(database().currentProject(), false);
        // Without workingFiles, addContents is given the working folder and no LocalFiles to
        // collect the writes into.
        if (!workingFiles) {
            project.addContents(files, strComment, m_generalWorkingFolder);
            return true;
        }
        // Shared so that the returned function keeps the LocalFiles alive after this method
        // returns.
        auto local = std::make_shared<versionstore::LocalFiles>();
        project.addContents(files, strComment, m_generalWorkingFolder, *local);
        *workingFiles = [local] {
            try {
                local->wait();
                return true;
            } catch (const std::exception&) {
                return false;
            }
        };
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// A closed store, or any failure, is swallowed here, so callers may call it unconditionally.
void TAVROVSS::HoldCheckpoints(bool hold) noexcept
{
    try {
        database().holdCheckpoints(hold);
    } catch (const std::exception&) {
        // A closed store holds nothing.
    }
}

// Does not check the check-out state first; writeThrough's check-out and check-in decide, and any
// failure gives a box (unless silent) and false.
bool TAVROVSS::ChangeItemContent(const QString& ItemName, const QString& strContent, const QString& strComment,
                                 bool bSilent)
{
    return guarded(bSilent, QStringLiteral("Could not change Item"),
                   itemText(QStringLiteral("trying to change"), ItemName), false, [&] {
                       versionstore::Item item = lookup(ItemName, false);
                       writeThrough(item, GetItemFileName(ItemName), strContent, strComment);
                       return true;
                   });
}

// The store deletion comes first. When no working folder is set, GetItemFileName's TAVROError is
// swallowed too, so the removal still reports true.
bool TAVROVSS::RemoveItem(const QString& ItemName, bool bSilent)
{
    return guarded(bSilent, QStringLiteral("Could not remove Item"),
                   itemText(QStringLiteral("trying to remove"), ItemName), false, [&] {
                       lookup(ItemName, false).setDeleted(true);
                       // Only once the store has let the file go: a refused delete keeps the user's edits.
                       try {
                           modFSO::DeleteFile(GetItemFileName(ItemName), true);
                       } catch (const TAVROError&) {
                           // A stale read-only copy is replaced by the next get.
                       }
                       return true;
                   });
}

// With ItemMayNotExist, a missing item returns false with no box. An item checked out by anyone
// returns false, also with no box. The working file is not renamed.
bool TAVROVSS::RenameItem(const QString& OldName, const QString& NewName, bool bSilent, bool ItemMayNotExist,
                          bool ItemIsDeleted)
{
    if (ItemMayNotExist && !ItemExists(OldName, ItemIsDeleted))
        return false;
    return guarded(bSilent, QStringLiteral("Could not Rename Item"),
                   kLead + QStringLiteral("renaming the item '") + OldName + QStringLiteral("' to '") + NewName
                       + QStringLiteral("."),
                   false, [&] {
                       versionstore::Item item = lookup(OldName, ItemIsDeleted);
                       if (item.checkoutState() != CheckoutState::NotCheckedOut)
                           return false;
                       // Only a recovery checks the name here. A live rename relies on setName to
                       // refuse a name that is taken.
                       if (ItemIsDeleted && item.isDeleted()) {
                           // Checked before the recovery, so a refused rename leaves the file deleted.
                           requireFreeName(NewName, item);
                           item.setDeleted(false);
                       }
                       item.setName(NewName);
                       return true;
                   });
}

// Order: free-name check, then the new version, written through the old name's working file, then
// the rename. If setName then fails, the new text stays stored under the old name.
bool TAVROVSS::RenameItemWithNewContent(const QString& OldName, const QString& NewName, const QString& NewContent,
                                        const QString& Comment, bool bSilent)
{
    return guarded(bSilent, QStringLiteral("Could not Rename Item"),
                   kLead + QStringLiteral("renaming the item '") + OldName + QStringLiteral("' to '") + NewName
                       + QStringLiteral("."),
                   false, [&] {
                       versionstore::Item item = lookup(OldName, false);
                       if (item.checkoutState() != CheckoutState::NotCheckedOut)
                           return false;
                       // Checked before the new text goes in: a refused rename stores nothing.
                       requireFreeName(NewName, item);
                       writeThrough(item, GetItemFileName(OldName), NewContent, Comment);
                       item.setName(NewName);
                       return true;
                   });
}

// Any exception counts as absent, including a closed store or an invalid name.
bool TAVROVSS::ItemExists(const QString& ItemName, bool bCheckDeleted)
{
    try {
        lookup(ItemName, bCheckDeleted);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// True exactly when a lookup with the deleted flag finds the item.
bool TAVROVSS::ItemIsDeleted(const QString& ItemName)
{
    return ItemExists(ItemName, true);
}

// When this user has the item checked out, the get is skipped so that the working file's edits
// survive, and the method still returns true.
bool TAVROVSS::GetLatestVersion(const QString& ItemName, bool bSilent)
{
    return guarded(bSilent, QStringLiteral("Could not get latest version"),
                   itemText(QStringLiteral("trying to get the latest version of"), ItemName), false, [&] {
                       const versionstore::Item item = lookup(ItemName, false);
                       if (item.checkoutState() != CheckoutState::CheckedOutByMe)
                           item.get(GetItemFileName(ItemName));
                       return true;
                   });
}

// Empty content checks in the working file exactly as it is. An item not checked out by this user
// returns false with no box and no beforeReport call.
bool TAVROVSS::CheckIn(const QString& ItemName, const QString& strContent, const QString& Comment, bool bSilent,
                       const std::function<void()>& beforeReport)
{
    return guarded(
        bSilent, QStringLiteral("Could not check in"), itemText(QStringLiteral("trying to check in"), ItemName), false,
        [&] {
            versionstore::Item item = lookup(ItemName, false);
            if (item.checkoutState() != CheckoutState::CheckedOutByMe)
                return false;
            const QString working = GetItemFileName(ItemName);
            if (!strContent.isEmpty())
                modFSO::WriteTextFile(working, strContent);
            item.checkIn(Comment, working);
            return true;
        },
        beforeReport);
}

// Only an item nobody holds is checked out, into its working file; otherwise false with no box.
bool TAVROVSS::CheckOut(const QString& ItemName, bool bSilent)
{
    return guarded(bSilent, QStringLiteral("Could not check out"),
                   itemText(QStringLiteral("trying to check out"), ItemName), false, [&] {
                       versionstore::Item item = lookup(ItemName, false);
                       if (item.checkoutState() != CheckoutState::NotCheckedOut)
                           return false;
                       item.checkOut(QString(), GetItemFileName(ItemName));
                       return true;
                   });
}

// Only this user's own check-out is undone; otherwise false with no box.
bool TAVROVSS::UndoCheckout(const QString& ItemName, bool bSilent)
{
    return guarded(bSilent, QStringLiteral("Could not undo check out"),
                   kLead + QStringLiteral("trying to undo the check out for the item '") + ItemName
                       + QStringLiteral("'."),
                   false, [&] {
                       versionstore::Item item = lookup(ItemName, false);
                       if (item.checkoutState() != CheckoutState::CheckedOutByMe)
                           return false;
                       item.undoCheckOut(GetItemFileName(ItemName));
                       return true;
                   });
}

// "" when nobody holds the item; store errors come back as TAVROError.
QString TAVROVSS::CheckedOutBy(const QString& ItemName)
{
    return raising([&] { return checkedOutText(lookup(ItemName, false)); });
}

// ---- Listings and history -------------------------------------------------------------

std::shared_ptr<TAVROVSSItems> TAVROVSS::Items(const QString& Filter, bool bDeleted, bool bDeletedOnly)
{
    // The list keeps a shared owner of this object; it is empty when this object is not owned by a
    // shared_ptr. Filter.mid(1) drops the first character: "*.sql" gives ".sql", and a filter of
    // one character or none keeps every name.
    auto list = std::make_shared<TAVROVSSItems>(weak_from_this().lock());
    const QString ending = Filter.mid(1);
    raising([&] {
        versionstore::Database& db = database();
        // One read brings every child with its check-out holders.
        for (const versionstore::Entry& e : db.item(db.currentProject(), false).listing(bDeleted, ending)) {
            // The ending is checked again here, case-sensitively, whatever the listing has already
            // dropped.
            if (!ending.isEmpty() && !e.name.endsWith(ending, Qt::CaseSensitive))
                continue;
            // bDeletedOnly has an effect only when bDeleted brought deleted entries into the
            // listing.
            if (bDeletedOnly && !e.deleted)
                continue;
            // Deleted files may share a name; the first in store order is the most recent.
            if (list->Contains(e.name))
                continue;
            list->Add(e.name, checkedOutText(static_cast<int>(e.checkoutState), e.checkoutUsers));
        }
    });
    return list;
}

void TAVROVSS::ListFiles(const QString& Filter, TAVROVSSFileList& out)
{
    // Cleared first, so a failure leaves the list empty before the TAVROError reaches the caller.
    out.clear();
    const QString ending = Filter.mid(1);
    raising([&] {
        versionstore::Database& db = database();
        // Live names are unique ignoring case: nothing to drop, no index needed.
        db.item(db.currentProject(), false).eachLiveChild(ending, [&](const versionstore::ChildView& e) {
            if (ending.isEmpty() || e.name.endsWith(ending, Qt::CaseSensitive))
                out.Add(e.name, checkedOutText(static_cast<int>(e.checkoutState), e.checkoutUsers));
        });
    });
}

// Keyed by item name, with the same ending rule as Items. A repeated name keeps the last text
// inserted.
QHash<QString, QString> TAVROVSS::ItemContents(const QString& Filter)
{
    QHash<QString, QString> texts;
    const QString ending = Filter.mid(1);
    raising([&] {
        versionstore::Database& db = database();
        for (const auto& [name, bytes] : db.item(db.currentProject(), false).latestContents(ending))
            if (ending.isEmpty() || name.endsWith(ending, Qt::CaseSensitive))
                texts.insert(name, platform::decodeText(bytes).text);
    });
    return texts;
}

// Forwards an empty ending, which selects the store call without an ending on the line that picks
// it.
QHash<QString, QString> TAVROVSS::LatestContents(const QStringList& ItemNames)
{
    return LatestContents(ItemNames, QString());
}

QHash<QString, QString> TAVROVSS::LatestContents(const QStringList& ItemNames, const QString& Ending)
{
    QHash<QString, QString> texts;
    raising([&] {
        versionstore::Database& db = database();
        const versionstore::Item project = db.item(db.currentProject(), false);
        const auto contents = Ending.isEmpty() ? project.latestContents(ItemNames) : project.latestContents(ItemNames, Ending);
        texts.reserve(qsizetype(contents.size()));
        // Decoded as a text read through the working folder is.
        for (const auto& [name, bytes] : contents)
            texts.insert(name, platform::decodeText(bytes).text);
    });
    return texts;
}

// Carries the name, the checkout text and a shared owner of this object, taken as in Items.
std::shared_ptr<TAVROVSSItem> TAVROVSS::Item(const QString& ItemName)
{
    return raising([&] {
        const versionstore::Item item = lookup(ItemName, false);
        return std::make_shared<TAVROVSSItem>(item.name(), checkedOutText(item), weak_from_this().lock());
    });
}

// Entry 0 is a default TAVROHistoryData, then one entry for each version in store order. An entry
// whose action starts with "Label" is marked as a label and carries the label comment.
QList<TAVROHistoryData> TAVROVSS::GetItemHistory(const QString& ItemName, bool bDeleted)
{
    return raising([&] {
        QList<TAVROHistoryData> history{TAVROHistoryData()};
        for (const versionstore::Version& v : lookup(ItemName, bDeleted).versions()) {
            TAVROHistoryData h;
            h.m_versionNumber = v.versionNumber();
            h.m_userName = v.userName();
            h.m_action = v.action();
            h.m_versionDate = modDateText::GeneralDate(v.date());
            h.m_comment = v.comment();
            if (v.action().left(5) == QStringLiteral("Label")) {
                h.m_isLabel = true;
                h.m_labelComment = v.labelComment();
            }
            history << h;
        }
        return history;
    });
}

// Dates are compared as seconds, not as formatted text. With no versions the sentinels come back
// unchanged, so the start ("2100.01.01") lies after the end ("1900.01.01").
void TAVROVSS::GetDate(QString& StartDate, QString& EndDate)
{
    QString start = QStringLiteral("2100.01.01");
    QString end = QStringLiteral("1900.01.01");
    qint64 earliest = QDateTime(QDate(2100, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    qint64 latest = QDateTime(QDate(1900, 1, 1), QTime(0, 0)).toSecsSinceEpoch();
    raising([&] {
        versionstore::Database& db = database();
        // The children are asked for with the argument true, and every version of each child is
        // compared.
        for (const versionstore::Item& child : db.item(db.currentProject(), false).items(true)) {
            for (const versionstore::Version& v : child.versions()) {
                const qint64 t = v.date().toSecsSinceEpoch();
                // Strict comparisons: on a tie, the first version found keeps its place.
                if (t > latest) {
                    latest = t;
                    end = modDateText::GeneralDate(v.date());
                }
                if (t < earliest) {
                    earliest = t;
                    start = modDateText::GeneralDate(v.date());
                }
            }
        }
    });
    // Assigned only after the scan, so a failure leaves both arguments untouched and throws
    // TAVROError.
    StartDate = start;
    EndDate = end;
}
