// Operations of the tree nodes (new, rename, delete), project switching and
// the feedback mails of the main window.
#include "app/mdiMain.h"

#include "app/BusyScope.h"
#include "app/EntryPoints.h"
#include "app/ProductSettings.h"
#include "app/startup/frmProjectBrowser.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "core/modURLAndMail.h"
#include "core/widgets/modTreeviews.h"
#include "editors/EditableChildWindow.h"
#include "editors/SQLTextEditor.h"
#include "editors/dialogs/frmEditObjectPermissions.h"
#include "editors/frmEditObjectText.h"
#include "platform/ui/UiService.h"

#include <QMdiArea>
#include <QPointer>
#include <QMdiSubWindow>
#include <QTreeWidget>

namespace {

QString importanceWord(qint32 Importance)
{
    switch (Importance) {
    case 1: return QStringLiteral("HIGH");
    case 2: return QStringLiteral("Normal");
    case 3: return QStringLiteral("Low");
    default: return {};
    }
}

} // namespace

// ---- New objects ----

QString mdiMain::ExpandDefaultTextTags(const QString& Text, const QString& TableName, const QString& TableOwner) const
{
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    QString vssUser;
    QString sqlUser;
    if (m_db && m_db->Project()) {
        if (const auto vss = m_db->Project()->VSS())
            vssUser = vss->UserName();
        // Under Windows authentication there is no SQL user name to write.
        if (const auto sql = m_db->Project()->SQL(); sql && !sql->UseWinNTAuth())
            sqlUser = sql->UserName();
    }
    const QString tableWithOwner = TableOwner.isEmpty() ? TableName : TableOwner + QLatin1Char('.') + TableName;
    QString text = Text;
    text.replace(QStringLiteral("<DATE>"), now.toString(QStringLiteral("dd.MM.yyyy")));
    text.replace(QStringLiteral("<TIME>"), now.toString(QStringLiteral("HH:mm")));
    text.replace(QStringLiteral("<DONEBYVSS>"), vssUser);
    text.replace(QStringLiteral("<DONEBYSQL>"), sqlUser);
    text.replace(QStringLiteral("<TABLEWITHOWNER>"), tableWithOwner);
    text.replace(QStringLiteral("<TABLE>"), TableName);
    text.replace(QStringLiteral("<TABLEOWNER>"), TableOwner);
    return text;
}

void mdiMain::NewObjectOfType(const QString& TypeKey)
{
    if (!m_db)
        return;
    BusyScope busy(*this);
    const std::shared_ptr<TAVROVersionedObject> object = m_db->NewItemOfType(TypeKey);
    if (!object)
        return;
    QTreeWidgetItem* node = m_tvwDBT->currentItem();
    QString tableName;
    QString tableOwner;
    m_db->GetTableName(NodeTag(node), NodeKey(node), tableName, tableOwner);
    const QString text = ExpandDefaultTextTags(m_db->GetDefaultText(object->ParentObjectType()), tableName, tableOwner);
    EntryPoints::OpenNewObjectEditor(this, *m_db, object, text);
}

// ---- Rename and delete ----

QList<QPointer<QWidget>> mdiMain::OpenObjectWindows(const QString& ObjectTag, const QStringList& Keys) const
{
    QList<QPointer<QWidget>> open;
    for (const QString& key : Keys)
        for (const qint32 type : {ChildFormType::ObjectText, ChildFormType::Permissions})
            if (EditableChildWindow* w = FindOpenForm(ObjectTag, key, type); w && !open.contains(w->Window()))
                open << w->Window();
    return open;
}

void mdiMain::RefreshOpenWindowOfNode(QTreeWidgetItem* Node, bool CloseIt)
{
    for (const qint32 type : {ChildFormType::ObjectText, ChildFormType::Permissions}) {
        EditableChildWindow* open = FindOpenForm(NodeTag(Node), NodeKey(Node), type);
        if (!open)
            continue;
        if (CloseIt) {
            open->CloseItem(true);
        } else {
            open->GetLatestVersion();
            open->RefreshCaption();
        }
    }
}

std::shared_ptr<TAVRODBObject> mdiMain::ObjectOfNode(QTreeWidgetItem*& Node) const
{
    if (!Node)
        Node = m_tvwDBT->currentItem();
    if (!Node || !m_db)
        return nullptr;
    return m_db->GetObject(NodeTag(Node), NodeKey(Node));
}

void mdiMain::RenameObjectOfNode(QTreeWidgetItem* Node)
{
    const auto object = ObjectOfNode(Node);
    if (!object)
        return;
    const QString newName = m_askNewName ? m_askNewName(object->Name(), object->Owner())
                                         : EntryPoints::AskNewName(this, *m_db, object->Name(), object->Owner());
    BusyScope busy(*this);
    if (newName.isEmpty())
        return;
    // The windows are looked for before the rename: a window holding the
    // object itself shows the new id as soon as the object has it.
    const QString oldKey = NodeKey(Node);
    const QList<QPointer<QWidget>> open = OpenObjectWindows(NodeTag(Node), {oldKey});
    if (!m_db->RenameItem(NodeTag(Node), oldKey, newName))
        return;
    // A rename makes the object anew under a new id.
    Node->setData(0, Qt::UserRole, QStringLiteral("I") + object->DBID());
    m_panelStale = true;
    RefreshTreeNode(Node);
    for (const QPointer<QWidget>& widget : open) {
        if (auto* w = dynamic_cast<EditableChildWindow*>(widget.data())) {
            w->GetLatestVersion();
            w->RefreshCaption();
        }
    }
}

namespace {

// Whether the window holds work of the user's that a reload would replace:
// typed text, the working copy of an object the user has checked out, or
// permission changes not saved.
bool holdsUserWork(EditableChildWindow& Window, TAVROVersionedObject& Object)
{
    if (auto* editor = dynamic_cast<frmEditObjectText*>(&Window))
        return editor->txtSQL()->IsModified() || Object.IsNew() || Object.IsCheckedOutByMe();
    if (auto* permissions = dynamic_cast<frmEditObjectPermissions*>(&Window))
        return permissions->Dirty();
    return false;
}

} // namespace

void mdiMain::ObjectChangedBySync(TAVROVersionedObject& Object, const QString& OldDBID)
{
    // A new object in SQL Server takes a new id: a window holding another
    // copy of the object still shows the old one.
    const QList<QPointer<QWidget>> open = OpenObjectWindows(
        Object.ObjectType(), {QStringLiteral("I") + OldDBID, QStringLiteral("I") + Object.DBID()});
    const bool gone = !Object.InSQL() || !Object.InVSS();
    for (const QPointer<QWidget>& widget : open) {
        auto* w = dynamic_cast<EditableChildWindow*>(widget.data());
        if (!w)
            continue;
        if (gone) {
            // Its own close: unsaved work is asked about first.
            w->CloseItem(false);
        } else if (holdsUserWork(*w, Object)) {
            w->RefreshCaption();
        } else {
            w->GetLatestVersion();
            w->RefreshCaption();
        }
    }
}

QString mdiMain::DeleteQuestion(const QString& Owner, const QString& Name)
{
    QString text = QStringLiteral("Are you sure you want to Delete the Item [");
    if (!Owner.isEmpty())
        text += Owner + QStringLiteral("].[");
    return text + Name + QLatin1Char(']');
}

void mdiMain::DeleteObjectOfNode(QTreeWidgetItem* Node)
{
    const auto object = ObjectOfNode(Node);
    if (!object)
        return;
    // An object somebody else holds cannot go: say so before asking.
    if (const auto versioned = std::dynamic_pointer_cast<TAVROVersionedObject>(object);
        versioned && versioned->IsCheckedOut() && !versioned->IsCheckedOutByMe()) {
        ui::msgBox(QStringLiteral("Cannot delete the Item! It is currently checked out by ") + versioned->CheckedOutBy(),
                   ui::Icon::Critical, ui::Buttons::OK, QStringLiteral("Delete Aborted"));
        return;
    }
    if (ui::msgBox(DeleteQuestion(object->Owner(), object->Name()), ui::Icon::Question, ui::Buttons::YesNo,
                   QStringLiteral("Delete Item"))
        != ui::Answer::Yes)
        return;
    BusyScope busy(*this);
    if (!m_db->DeleteItem(NodeTag(Node), NodeKey(Node)))
        return;
    RefreshOpenWindowOfNode(Node, true);
    modTreeviews::RemoveChildNodes(m_tvwDBT, Node);
    delete Node;
    UpdateContextPanel();
}

// ---- Projects ----

void mdiMain::ShowProjectBrowser()
{
    const std::shared_ptr<TAVROProject> project =
        frmProjectBrowser::OpenProjectBrowser(m_db ? m_db->Project() : nullptr);
    if (project)
        OpenMostRecentEntry(-1, project->Name());
}

void mdiMain::OpenMostRecentEntry(qint32 Number, const QString& Name)
{
    // Entry 1 is the open project.
    if (Name.isEmpty() && Number < 2)
        return;
    if (!m_db)
        return;
    QString name = Name;
    if (name.isEmpty()) {
        if (Number > m_recentProjectItems.size())
            return;
        name = m_recentProjectItems.at(Number - 1).Name;
    }
    // The open windows are asked about before anything of the chosen project:
    // a window that stays keeps the open project without a password asked for.
    if (!CloseDocumentWindows())
        return;
    // The chosen project connects while this one is still open: when it
    // cannot, the user keeps working on the open project.
    TAVRODatabase& db = *m_db;
    const std::shared_ptr<TAVROProject> project = frmProjectBrowser::ConnectRecentProject(db, -1, name);
    if (!project)
        return;
    if (!CloseProject() || !m_unloaded)
        return;
    if (db.OpenProject(project)) {
        m_unloaded = false;
        m_commandStatesCleared = false;
        return;
    }
    // Never leave the user without a window.
    frmProjectBrowser::ProjectBrowser(nullptr, false);
}

// ---- Feedback ----

QString mdiMain::FeedbackMailLink(bool BugReport, qint32 Importance)
{
    const QString subject = (BugReport ? QStringLiteral("Bug Report - Importance: ")
                                       : QStringLiteral("Feature Request - Importance: "))
                            + importanceWord(Importance);
    const QString body = BugReport ? QStringLiteral("&Body=(Please write the bug details here. The more detail the "
                                                    "better and a screen shot is also always welcome.)")
                                   : QStringLiteral("&Body=(Please write the details, of the feature you would "
                                                    "like to request, here)");
    return QStringLiteral("mailto:") + ProductSettings::FeedbackAddress() + QStringLiteral("?Subject=") + subject
           + body;
}

void mdiMain::MailBugReport(qint32 Importance)
{
    modURLAndMail::OpenMailLink(this, FeedbackMailLink(true, Importance), ProductSettings::FeedbackAddress());
}

void mdiMain::MailFeatureRequest(qint32 Importance)
{
    modURLAndMail::OpenMailLink(this, FeedbackMailLink(false, Importance), ProductSettings::FeedbackAddress());
}

void mdiMain::OpenSQLQueryWindow()
{
    if (m_db)
        EntryPoints::OpenSQLQuery(this, *m_db);
}

void mdiMain::UndeleteItems()
{
    if (m_db && EntryPoints::ShowDeletedItems(this, *m_db))
        RefreshTree();
}
