#include "core/vss/VssFixture.h"

#include "core/TAVRODescription.h"

using namespace vsstest;

namespace {

class TAVRODescriptionTest : public VssTest {
protected:
    TAVRODescription description(const QString& name)
    {
        TAVRODescription d;
        d.setActiveVSSConnection(annaShared());
        d.setVSSItemName(name);
        return d;
    }
};

} // namespace

TEST_F(TAVRODescriptionTest, StoredTextsReadBack)
{
    struct Case {
        QString stored;
        QString read;     // "" also when nothing was stored
        bool fileCreated; // when there was no file before
    } cases[] = {
        {"", "", false},
        {"   ", "", false},
        {" padded text ", " padded text ", true},
        {"two\r\nlines", "two\r\nlines", true},
        // Only spaces are blank: tabs and line ends are kept and read back.
        {"\t", "\t", true},
        {"\r\n", "\r\n", true},
        {" \t ", " \t ", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString name = QString("%1.sp").arg(++n);
        TAVRODescription d = description(name);
        EXPECT_TRUE(d.setDescription(c.stored));
        EXPECT_EQ(anna().ItemExists(name + ".desc"), c.fileCreated) << n;
        EXPECT_EQ(d.Description(), c.read) << n;
        // Over an existing file, "" is written as " " and reads back as "".
        if (c.fileCreated) {
            EXPECT_TRUE(d.setDescription(""));
            EXPECT_EQ(anna().ItemContent(name + ".desc"), " ");
            EXPECT_EQ(d.Description(), "");
        }
    }
    TAVRODescription unnamed = description("");
    EXPECT_TRUE(unnamed.setDescription("text"));
    EXPECT_EQ(unnamed.Description(), "");
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(TAVRODescriptionTest, CheckedOutDescriptionFiles)
{
    TAVRODescription d = description("1.sp");
    ASSERT_TRUE(d.setDescription("first"));

    // Left checked out to the current user (say, after a failed check-in): the text still goes in.
    ASSERT_TRUE(anna().CheckOut("1.sp.desc"));
    EXPECT_TRUE(d.setDescription("second"));
    EXPECT_EQ(anna().CheckedOutBy("1.sp.desc"), "");
    EXPECT_EQ(d.Description(), "second");

    // Checked out by another user: the caller learns that nothing was stored.
    ASSERT_TRUE(bob().CheckOut("1.sp.desc"));
    EXPECT_FALSE(d.setDescription("third"));
    EXPECT_EQ(d.Description(), "second");
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_FALSE(d.Rename("2.sp")) << "a checked-out file is not renamed";
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(TAVRODescriptionTest, DeletedDescriptionComesBackAndRenameFollowsTheObject)
{
    TAVRODescription d = description("1.sp");
    ASSERT_TRUE(d.setDescription("old"));
    anna().RemoveItem("1.sp.desc");
    EXPECT_EQ(d.Description(), "");
    EXPECT_TRUE(d.setDescription("back"));
    EXPECT_FALSE(anna().ItemIsDeleted("1.sp.desc"));
    EXPECT_EQ(storeItem("1.sp.desc").versions().size(), 2u);

    EXPECT_TRUE(d.Rename("7.sp"));
    EXPECT_EQ(d.Description(), "back");
    EXPECT_FALSE(anna().ItemExists("1.sp.desc"));

    TAVRODescription none = description("9.sp");
    EXPECT_FALSE(none.Rename("10.sp"));
    EXPECT_TRUE(ui->boxes.isEmpty());
    EXPECT_EQ(none.Description(), "");
}
