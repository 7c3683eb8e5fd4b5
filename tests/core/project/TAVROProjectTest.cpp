/*
 * Checks how a TAVROProject records synchronizations in the SyncHistory item of its source store,
 * and how it decides whether its user is the first to connect. The fixture provides a store shared
 * by two users, a settable clock and a UI stub that collects message boxes. Each successful
 * ProjectWasSyncronized call checks in a new version whose content puts the newest line first.
 * When the log cannot be written, because another user holds it checked out or no store connection
 * is open, the project shows a warning box quoting the line.
 */
#include "core/vss/VssFixture.h"

#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"

using namespace vsstest;

namespace {

class TAVROProjectTest : public VssTest {
protected:
    // Wraps a connection in a fresh project, so that two projects can share one store while acting
    // as different users.
    std::shared_ptr<TAVROProject> projectOf(std::shared_ptr<TAVROVSS> vss)
    {
        auto p = std::make_shared<TAVROProject>();
        p->setVSS(std::move(vss));
        return p;
    }

    // Version 0 is the newest, and its content is the whole log as of the last write. logVersions
    // counts one version per successful write.
    QByteArray log() { return s.admin.item(storeProject + "/SyncHistory").versions()[0].content(); }
    std::size_t logVersions() { return s.admin.item(storeProject + "/SyncHistory").versions().size(); }
};

} // namespace

TEST_F(TAVROProjectTest, NewProjectHoldsClosedConnections)
{
    TAVROProject p;
    EXPECT_EQ(p.Name(), "");
    EXPECT_EQ(p.Sequence(), 0);
    EXPECT_FALSE(p.Default());
    ASSERT_TRUE(p.VSS() && p.SQL());
    EXPECT_FALSE(p.VSS()->ConnectionOpen());
    EXPECT_FALSE(p.SQL()->ConnectionOpen());
    EXPECT_TRUE(p.IsFirstUserToConnect()) << "closed connection";
}

TEST_F(TAVROProjectTest, SyncHistoryForTwoUsersInTurn)
{
    auto annas = projectOf(annaShared());
    auto bobs = projectOf(bobShared());
    // The first-user check is true while the log has no entry, and false for every user once any
    // entry exists.
    EXPECT_TRUE(annas->IsFirstUserToConnect()) << "no log yet";

    annas->ProjectWasSyncronized();
    EXPECT_EQ(log(), "Synchronization: 05.03.2004 14:07:09 - anna\r\n");
    EXPECT_FALSE(bobs->IsFirstUserToConnect());

    // Lines are prepended in order of writing, each giving the kind, the clock time and the user,
    // and ending in CR LF. A call with no argument writes the kind Synchronization.
    s.clock->set(QDateTime(QDate(2004, 12, 31), QTime(23, 59, 58)));
    bobs->ProjectWasSyncronized("NoSyncWanted");
    s.clock->advanceSeconds(1);
    annas->ProjectWasSyncronized();
    EXPECT_EQ(log(), "Synchronization: 31.12.2004 23:59:59 - anna\r\n"
                     "NoSyncWanted: 31.12.2004 23:59:58 - bob\r\n"
                     "Synchronization: 05.03.2004 14:07:09 - anna\r\n");
    EXPECT_EQ(logVersions(), 3u);
    // Check-ins carry an empty comment and raise no message box.
    EXPECT_EQ(s.admin.item(storeProject + "/SyncHistory").versions()[0].comment(), "");
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(TAVROProjectTest, EmptyLogCountsAsFirstConnection)
{
    ASSERT_TRUE(anna().AddItem("SyncHistory", "", true));
    auto p = projectOf(annaShared());
    EXPECT_TRUE(p->IsFirstUserToConnect());
    p->ProjectWasSyncronized();
    EXPECT_FALSE(p->IsFirstUserToConnect());
}

TEST_F(TAVROProjectTest, CheckedOutLogIsCheckedInByItsHolderOrWarned)
{
    auto annas = projectOf(annaShared());
    annas->ProjectWasSyncronized();

    // Held by the current user: the line goes in and the check-out ends.
    ASSERT_TRUE(anna().CheckOut("SyncHistory"));
    s.clock->advanceSeconds(1);
    annas->ProjectWasSyncronized("NoSyncWanted");
    EXPECT_EQ(log(), "NoSyncWanted: 05.03.2004 14:07:10 - anna\r\nSynchronization: 05.03.2004 14:07:09 - anna\r\n");
    EXPECT_EQ(anna().CheckedOutBy("SyncHistory"), "");
    EXPECT_TRUE(ui->boxes.isEmpty());

    // Held by another user: the log stays as it was and a warning says why.
    ASSERT_TRUE(bob().CheckOut("SyncHistory"));
    s.clock->advanceSeconds(1);
    annas->ProjectWasSyncronized();
    // The refused write leaves the version count at two, and the single box names both the line
    // and the holder.
    EXPECT_EQ(logVersions(), 2u);
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].icon, ui::Icon::Exclamation);
    EXPECT_EQ(ui->boxes[0].title, "Synchronization History");
    EXPECT_EQ(ui->boxes[0].text, "The line 'Synchronization: 05.03.2004 14:07:11 - anna' could not be written to "
                                 "the log 'SyncHistory'.\r\n(It is checked out by bob.)");
}

TEST_F(TAVROProjectTest, ClosedConnectionWarnsInsteadOfLosingTheLine)
{
    TAVROProject p;
    p.VSS()->setUserName("anna");
    p.VSS()->setGeneralWorkingFolder(annaDir.path());
    p.ProjectWasSyncronized();
    // With no open store connection, nothing is written to the working folder, and the warning
    // carries no holder part.
    EXPECT_TRUE(QDir(annaDir.path()).isEmpty()) << "no working file without a store";
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes[0].text, "The line 'Synchronization: 05.03.2004 14:07:09 - anna' could not be written to "
                                 "the log 'SyncHistory'.");
}
