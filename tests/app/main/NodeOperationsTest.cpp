// The tree-node operations of the main window, its context panel, the
// default-text placeholders, the feedback mails and the About box.
#include "MainWindowFixture.h"

#include "app/frmAbout.h"
#include "app/widgets/ExplorerBar.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"

#include <QLabel>

using namespace apptest;

namespace {

QStringList itemTexts(const ExplorerBar::Bar* bar)
{
    QStringList out;
    if (bar)
        for (const ExplorerBar::Item* i : bar->items())
            out << i->text();
    return out;
}

} // namespace

class NodeOperationsTest : public MainWindowTest {
protected:
    ExplorerBar::Bar* bar(const char* key) const { return window->ebcExtraInfo()->bar(key); }
};

TEST_F(NodeOperationsTest, TheContextPanelFollowsTheSelectedNode)
{
    const QString a = row("dbo", "usp_a");
    addFile(a + ".sp", "CREATE PROCEDURE usp_a AS SELECT 1");
    open();
    EXPECT_EQ(itemTexts(bar("Item")), QStringList{"No item is currently selected"});
    EXPECT_EQ(itemTexts(bar("Tools")), QStringList({"Refresh Database Tree", "Synchronize SQL and VSS"}));

    tree().setCurrentItem(node("StoredProcedures"));
    window->UpdateContextPanel();
    EXPECT_EQ(itemTexts(bar("Item")), QStringList{"Refresh from here"});

    node("StoredProcedures")->setExpanded(true);
    tree().setCurrentItem(node("I" + a));
    window->UpdateContextPanel();
    EXPECT_EQ(itemTexts(bar("Item")),
              QStringList({"Edit usp_a", "Rename usp_a", "Delete usp_a", "Get Latest Version", "Check Out",
                           "Permissions", "Refresh from here"}));
    EXPECT_EQ(bar("Item")->item("mnuPopupCheckOut")->itemData(), 8);

    tree().setCurrentItem(nullptr);
    window->UpdateContextPanel();
    EXPECT_EQ(itemTexts(bar("Item")), QStringList{"No object is currently selected"});
}

TEST_F(NodeOperationsTest, DefaultTextPlaceholdersAreFilledInOrderAndCaseSensitively)
{
    open();
    window->setClock([] { return QDateTime(QDate(2026, 3, 7), QTime(15, 4)); });
    const QString vssUser = project->VSS()->UserName();
    struct Case {
        const char* text;
        const char* table;
        const char* owner;
        QString expected;
    };
    const Case cases[] = {
        {"<DATE> <TIME> <DONEBYVSS>", "", "", "07.03.2026 15:04 " + vssUser},
        {"<date>", "", "", "<date>"},
        {"<TABLEWITHOWNER>|<TABLE>|<TABLEOWNER>", "N", "O", "O.N|N|O"},
        {"<TABLEWITHOWNER>|<TABLE>|<TABLEOWNER>", "N", "", "N|N|"},
        {"<TABLEWITHOWNER>|<TABLE>|<TABLEOWNER>", "", "", "||"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(window->ExpandDefaultTextTags(c.text, c.table, c.owner), c.expected) << c.text;

    // Under Windows authentication there is no SQL user to name.
    project->SQL()->setUserName("sa");
    project->SQL()->setUseWinNTAuth(false);
    EXPECT_EQ(window->ExpandDefaultTextTags("<DONEBYSQL>", "", ""), "sa");
    project->SQL()->setUseWinNTAuth(true);
    EXPECT_EQ(window->ExpandDefaultTextTags("<DONEBYSQL>", "", ""), "");
}

TEST_F(NodeOperationsTest, DeleteAsksByOwnerAndNameAndNoChangesNothing)
{
    EXPECT_EQ(mdiMain::DeleteQuestion("dbo", "usp_Orders"), "Are you sure you want to Delete the Item [dbo].[usp_Orders]");
    EXPECT_EQ(mdiMain::DeleteQuestion("", "usp_Orders"), "Are you sure you want to Delete the Item [usp_Orders]");

    const QString a = row("dbo", "usp_a");
    addFile(a + ".sp", "CREATE PROCEDURE usp_a AS SELECT 1");
    open();
    node("StoredProcedures")->setExpanded(true);
    tree().setCurrentItem(node("I" + a));
    ui->answer(ui::Answer::No);
    window->DispatchCommand(3, "mnuDeleteItem", 23);
    ASSERT_EQ(ui->boxes.size(), 1);
    EXPECT_EQ(ui->boxes.at(0).title, "Delete Item");
    EXPECT_TRUE(node("I" + a));
}

TEST_F(NodeOperationsTest, FeedbackMailsCarryTheImportanceWord)
{
    struct Case {
        bool bug;
        qint32 code;
        const char* subject;
    };
    const Case cases[] = {{true, 1, "Bug Report - Importance: HIGH&"},
                          {true, 2, "Bug Report - Importance: Normal&"},
                          {false, 3, "Feature Request - Importance: Low&"},
                          {false, 9, "Feature Request - Importance: &"}};
    for (const Case& c : cases) {
        const QString link = mdiMain::FeedbackMailLink(c.bug, c.code);
        EXPECT_TRUE(link.startsWith("mailto:")) << link.toStdString();
        EXPECT_TRUE(link.contains(QString("?Subject=") + c.subject)) << link.toStdString();
    }
    open();
    window->DispatchCommand(46, "mnuBug2", 23);
    ASSERT_EQ(ui->openedUrls.size(), 1);
    EXPECT_EQ(ui->openedUrls.at(0), mdiMain::FeedbackMailLink(true, 2));
    ui->browserAvailable = false;
    window->DispatchCommand(49, "mnuFeature2", 23);
    EXPECT_EQ(ui->openedUrls.size(), 1);
    ASSERT_FALSE(ui->boxes.isEmpty());
    EXPECT_EQ(ui->boxes.last().text, "Could not find associated Browser");
}

TEST_F(NodeOperationsTest, TheAboutTextScrollsInFromBelowAndWraps)
{
    EXPECT_TRUE(frmAbout::AboutText("2.0.23", "https://x/").contains("Version:     2.0.23\r\n\r\n\r\n"));
    frmAbout box;
    const double start = box.TextTop();
    EXPECT_GT(start, 0);
    box.tmrScrolling_Timer();
    EXPECT_DOUBLE_EQ(box.TextTop(), start - 10);
    while (box.TextTop() < start)
        box.tmrScrolling_Timer();
    EXPECT_DOUBLE_EQ(box.TextTop(), start);
}
