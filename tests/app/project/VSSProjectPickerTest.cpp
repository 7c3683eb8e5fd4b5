/*
 * Exercises the version-store project picker and its new-project name prompt against a connection
 * the fixture opens as anna at the store root. Helpers turn the picker's tree into indented text
 * lines and find nodes by key, so tests compare whole tree snapshots instead of single items. Each
 * test calls Start with a current path and the shared connection. It then drives buttons, menu
 * actions or mouse releases and checks the answer, the store's subfolders and the boxes recorded
 * by the fixture's boxes(). The prompt is swapped out through the picker's NewProjectName hook, so
 * no modal name dialog runs.
 */
#include "ProjectFixture.h"

#include "app/startup/frmVSSNewProject.h"
#include "app/startup/frmVSSProjectBrowser.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// The tree as text: one line per node, indented by depth, "+" for an opened
// node, "*" for the selected one, "~" for a placeholder.
void describe(const QTreeWidgetItem* node, int depth, QStringList& out)
{
    // Two spaces per level of depth: a node at depth 2 starts with four spaces, as in the expected
    // line "    Sub".
    QString line = QString(depth * 2, u' ');
    // Placeholders are recognised by their tag alone and always print as "~", so the snapshot does
    // not depend on any text the picker gives them.
    if (frmVSSProjectBrowser::Tag(node) == "temp")
        line += u'~';
    else
        line += node->text(0);
    // Markers are appended in a fixed order, opened first and then selected, so "Shop+*" means
    // opened and selected.
    if (node->isExpanded())
        line += u'+';
    if (node->isSelected())
        line += u'*';
    out << line;
    // Depth-first and pre-order, so a node's line comes before its children's, which is the order
    // the expected lists use.
    for (int i = 0; i < node->childCount(); ++i)
        describe(node->child(i), depth + 1, out);
}

QStringList tree(const frmVSSProjectBrowser& picker)
{
    QStringList out;
    for (int i = 0; i < picker.tvwVSSProjects->topLevelItemCount(); ++i)
        describe(picker.tvwVSSProjects->topLevelItem(i), 0, out);
    return out;
}

// Pre-order search over every item, placeholders included; answers the first node whose key equals
// the given one exactly, or null when none does.
QTreeWidgetItem* node(const frmVSSProjectBrowser& picker, const QString& key)
{
    QTreeWidgetItemIterator it(picker.tvwVSSProjects);
    for (; *it; ++it)
        if (frmVSSProjectBrowser::Key(*it) == key)
            return *it;
    return nullptr;
}

} // namespace

class VSSProjectPicker : public ProjectFixture {
protected:
    void SetUp() override
    {
        ProjectFixture::SetUp();
        m_vss = std::make_shared<TAVROVSS>();
        // OpenConnection answers an empty string on success; the ASSERT ends the test before any
        // later step can use a failed connection.
        ASSERT_EQ(m_vss->OpenConnection(iniFile(), "anna", kAnnaPassword, "$\\", workFolder(), true, true), "");
    }
    void TearDown() override
    {
        // Drops this test's reference to the connection before the base fixture tears down, so
        // this fixture no longer holds it during that cleanup.
        m_vss.reset();
        ProjectFixture::TearDown();
    }
    // As the expectations show, the list starts with an empty entry before the folder names, e.g.
    // {"", "Depot", "Shop"}.
    QStringList subFolders(const QString& path) { return m_vss->GetProjectSubFolders(path); }

    std::shared_ptr<TAVROVSS> m_vss;
};

TEST_F(VSSProjectPicker, TheTreeOpensAlongTheCurrentPath)
{
    // A folder that has not been opened yet shows one placeholder child until its contents are
    // read.
    const QStringList closedRoot{"$", "  Depot", "    ~", "  Shop", "    ~"};
    const QStringList shopOpen{"$+", "  Depot", "    ~", "  Shop+*", "    Sub", "      ~"};
    const QStringList subOpen{"$+", "  Depot", "    ~", "  Shop+", "    Sub+*"};
    struct Case {
        QString current;
        QStringList tree;
    };
    // Empty and root paths leave the tree closed, and the trailing backslash is optional. A
    // missing last part opens the path as far as it exists: "$\\Shop\\Missing\\" selects Shop.
    // Matching is case sensitive, so "$\\shop\\" opens nothing.
    const Case cases[] = {
        {"", closedRoot},
        {"$\\", closedRoot},
        {"$\\Shop\\", shopOpen},
        {"$\\Shop", shopOpen},
        {"$\\Shop\\Sub\\", subOpen},
        {"$\\Shop\\Missing\\", shopOpen},
        {"$\\shop\\", closedRoot},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current.toStdString());
        // A fresh picker for each case, so no opened or selected state carries over.
        frmVSSProjectBrowser picker;
        picker.Start(c.current, *m_vss);
        EXPECT_EQ(picker.windowTitle(), "VSS Project Browser");
        EXPECT_EQ(tree(picker), c.tree);
    }
}

TEST_F(VSSProjectPicker, AFolderIsReadWhenItIsFirstOpened)
{
    frmVSSProjectBrowser picker;
    picker.Start("", *m_vss);
    picker.show();
    QTreeWidgetItem* root = node(picker, "$\\");
    root->setExpanded(true);
    // Opening Shop and Depot swaps their placeholders for real children. Depot has none, so
    // nothing shows under it. Shop shows Sub, which keeps its own placeholder because Sub itself
    // was not opened.
    node(picker, "$\\Shop\\")->setExpanded(true);
    node(picker, "$\\Depot\\")->setExpanded(true);
    EXPECT_EQ(tree(picker), (QStringList{"$+", "  Depot+", "  Shop+", "    Sub", "      ~"}));
    // Reading folders when they are opened raises no message box.
    EXPECT_TRUE(boxes().boxes.isEmpty());
}

TEST_F(VSSProjectPicker, OkAnswersTheSelectedFolderAndCancelNothing)
{
    {
        frmVSSProjectBrowser picker;
        picker.Start("", *m_vss);
        picker.show();
        // Start("") selects nothing, so OK is refused with a box and the dialog stays visible.
        picker.cmdOK->click();
        ASSERT_EQ(boxes().boxes.size(), 1);
        EXPECT_EQ(boxes().boxes[0].text, "No Project selected!");
        EXPECT_EQ(boxes().boxes[0].title, "Invalid Data");
        EXPECT_EQ(boxes().boxes[0].icon, ui::Icon::Exclamation);
        EXPECT_TRUE(picker.isVisible());
        // Making a node current is enough for OK to accept. The answer is the node's key,
        // including its trailing backslash.
        picker.tvwVSSProjects->setCurrentItem(node(picker, "$\\Depot\\"));
        picker.cmdOK->click();
        EXPECT_FALSE(picker.isVisible());
        EXPECT_EQ(picker.Answer(), "$\\Depot\\");
    }
    {
        frmVSSProjectBrowser picker;
        picker.Start("$\\Shop\\", *m_vss);
        picker.show();
        // Cancel answers empty even though Start had selected Shop.
        picker.cmdCancel->click();
        EXPECT_EQ(picker.Answer(), "");
    }
}

TEST_F(VSSProjectPicker, ANewFolderGoesToTheStoreAsTyped)
{
    struct Case {
        QString name;
        QString error;
    };
    // Cases cover a cancelled prompt (empty name, no box), an existing name (quoted with its full
    // path), names with a separator or "..", and a valid name. Structure errors quote only the raw
    // name. A leading space is refused by the picker even though the prompt itself keeps spaces.
    const Case cases[] = {
        {"", ""}, // the prompt was cancelled
        {"Sub", "The Project '$\\Shop\\Sub' already exists!"},
        {"a/b", "The Project 'a/b' could not be added (Problem with the name structure)!"},
        {"a\\b", "The Project 'a\\b' could not be added (Problem with the name structure)!"},
        {"..", "The Project '..' could not be added (Problem with the name structure)!"},
        {" New", "The New Project Name ' New' is invalid!"},
        {"New", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        boxes().boxes.clear();
        // Snapshot taken before the attempt, so a failure can be shown to leave the store
        // unchanged.
        const QStringList before = subFolders("$\\Shop\\");
        frmVSSProjectBrowser picker;
        picker.Start("$\\Shop\\", *m_vss);
        picker.show();
        int asked = 0;
        // Counts the calls, so each click is proved to prompt exactly once.
        picker.NewProjectName = [&](QWidget*) {
            ++asked;
            return c.name;
        };
        const QStringList shown = tree(picker);
        picker.cmdNewProject->click();
        EXPECT_EQ(asked, 1);
        // The cursor is back to the arrow after every outcome, failures included.
        EXPECT_EQ(picker.cursor().shape(), Qt::ArrowCursor);
        if (!c.error.isEmpty()) {
            ASSERT_EQ(boxes().boxes.size(), 1);
            EXPECT_EQ(boxes().boxes[0].text, c.error);
            EXPECT_EQ(boxes().boxes[0].title, "Could not create folder");
            EXPECT_EQ(boxes().boxes[0].icon, ui::Icon::Exclamation);
        } else {
            EXPECT_TRUE(boxes().boxes.isEmpty());
        }
        if (c.name == "New") {
            // New is listed in sorted order before Sub. It is shown opened and selected with no
            // placeholder beneath it.
            EXPECT_EQ(subFolders("$\\Shop\\"), (QStringList{"", "New", "Sub"}));
            EXPECT_EQ(tree(picker), (QStringList{"$+", "  Depot", "    ~", "  Shop+", "    New+*", "    Sub",
                                                 "      ~"}));
        } else {
            // On any failure or cancel, Shop, the root and the displayed tree all stay as they
            // were.
            EXPECT_EQ(subFolders("$\\Shop\\"), before);
            EXPECT_EQ(subFolders("$\\"), (QStringList{"", "Depot", "Shop"}));
            EXPECT_EQ(tree(picker), shown);
        }
    }
}

TEST_F(VSSProjectPicker, NewProjectNeedsASelectedFolder)
{
    frmVSSProjectBrowser picker;
    picker.Start("", *m_vss);
    picker.show();
    int asked = 0;
    picker.NewProjectName = [&](QWidget*) {
        ++asked;
        return QStringLiteral("X");
    };
    // The menu action checks for a selection before prompting, so asked stays 0 and only the "No
    // Project selected!" box appears.
    picker.mnuNewProject->trigger();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(boxes().boxes.size(), 1);
    EXPECT_EQ(boxes().boxes[0].text, "No Project selected!");
    EXPECT_EQ(boxes().boxes[0].title, "Invalid Data");
}

TEST_F(VSSProjectPicker, TheRightButtonSelectsTheNodeAndShowsThePopup)
{
    frmVSSProjectBrowser picker;
    picker.Start("$\\Shop\\", *m_vss);
    picker.show();
    EXPECT_EQ(picker.cmdNewProject->toolTip(), "New VSS Project");
    EXPECT_EQ(picker.mnuNewProject->text(), "New Project");
    QWidget* viewport = picker.tvwVSSProjects->viewport();
    QTreeWidgetItem* depot = node(picker, "$\\Depot\\");
    const QPoint onDepot = picker.tvwVSSProjects->visualItemRect(depot).center();
    // Releasing the right button over an item makes that item current and shows the popup.
    QTest::mouseRelease(viewport, Qt::RightButton, {}, onDepot);
    EXPECT_EQ(picker.tvwVSSProjects->currentItem(), depot);
    EXPECT_TRUE(picker.mnuPopup->isVisible());
    // Hides the popup so the next check starts with it closed.
    picker.mnuPopup->hide();

    // A release near the viewport's bottom-right corner, a point below the few rows shown. The
    // current item stays Depot and no popup opens.
    QTest::mouseRelease(viewport, Qt::RightButton, {}, QPoint(viewport->width() - 2, viewport->height() - 2));
    EXPECT_EQ(picker.tvwVSSProjects->currentItem(), depot);
    EXPECT_FALSE(picker.mnuPopup->isVisible());
}

TEST_F(VSSProjectPicker, TheNamePromptRefusesABlankNameAndKeepsSpaces)
{
    struct Case {
        QString typed;
        bool accepted;
    };
    // An empty or all-blank name is refused; a name with outer spaces is accepted exactly as
    // typed.
    const Case cases[] = {{"", false}, {"   ", false}, {"  Next ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        boxes().boxes.clear();
        frmVSSNewProject prompt;
        prompt.show();
        EXPECT_EQ(prompt.windowTitle(), "New Project");
        prompt.txtVSSProject->setText(c.typed);
        prompt.cmdOK->click();
        // Accepting hides the prompt; refusing leaves it open behind the box.
        EXPECT_EQ(prompt.isVisible(), !c.accepted);
        EXPECT_EQ(prompt.Answer(), c.accepted ? c.typed : QString());
        if (!c.accepted) {
            ASSERT_EQ(boxes().boxes.size(), 1);
            EXPECT_EQ(boxes().boxes[0].text, "No Project Name specified!");
            EXPECT_EQ(boxes().boxes[0].title, "Drevix");
            EXPECT_EQ(boxes().boxes[0].icon, ui::Icon::None);
            // After a refusal, Cancel answers empty.
            prompt.cmdCancel->click();
            EXPECT_EQ(prompt.Answer(), "");
        }
    }
}
