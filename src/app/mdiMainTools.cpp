// Operations of the tree nodes and tools whose windows and dialogs are not
// built yet: each says so instead of doing nothing.
#include "app/mdiMain.h"

#include "app/EntryPoints.h"

void mdiMain::NewObjectOfType(const QString&)
{
    EntryPoints::NotAvailableYet(QStringLiteral("Creating new objects"));
}

void mdiMain::RenameObjectOfNode(QTreeWidgetItem*)
{
    EntryPoints::NotAvailableYet(QStringLiteral("Renaming objects"));
}

void mdiMain::DeleteObjectOfNode(QTreeWidgetItem*)
{
    EntryPoints::NotAvailableYet(QStringLiteral("Deleting objects"));
}

void mdiMain::ShowProjectBrowser()
{
    EntryPoints::NotAvailableYet(QStringLiteral("The project browser"));
}

void mdiMain::OpenMostRecentEntry(qint32 Number, const QString& Name)
{
    // Entry 1 is the open project.
    if (Name.isEmpty() && Number < 2)
        return;
    EntryPoints::NotAvailableYet(QStringLiteral("Switching projects"));
}

void mdiMain::MailBugReport(qint32)
{
    EntryPoints::NotAvailableYet(QStringLiteral("Reporting a bug"));
}

void mdiMain::MailFeatureRequest(qint32)
{
    EntryPoints::NotAvailableYet(QStringLiteral("Requesting a feature"));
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
