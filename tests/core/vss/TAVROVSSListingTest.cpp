/*
 * Tests listing, single-file lookup, history and the date range of a version-store project through
 * TAVROVSS connections opened by the VssTest fixture, where each test works in a store project of
 * its own. The two names helpers turn a listing into "name" or "name=holder" strings. One helper
 * reads the item collection and the other reads the flat file list, so both listing paths are
 * checked against one table of expected results. The last test checks that modDateText formats and
 * parses the date texts the listings return.
 */
#include "core/vss/VssFixture.h"

#include "core/TAVROError.h"
#include "core/TAVROVSSItems.h"
#include "core/modDateText.h"

using namespace vsstest;

namespace {

class TAVROVSSListingTest : public VssTest {
protected:
    // Names and check-out texts of a listing, "name" or "name=holders".
    static QStringList names(const TAVROVSSItems& items)
    {
        // Items that are checked out get the holder appended after "=", which puts ownership into
        // the same string compared against the expected lists.
        QStringList out;
        for (const auto& item : items)
            out << (item->IsCheckedOut() ? item->Name() + "=" + item->CheckedOutBy() : item->Name());
        return out;
    }
    // The same of the live files the flat listing gives.
    static QStringList names(TAVROVSS& vss, const QString& filter)
    {
        TAVROVSSFileList files;
        // If ListFiles kept earlier entries instead of replacing them, "stale" would show up in
        // the output and every flat-listing comparison would fail.
        files.Add(u"stale", QStringLiteral("x")); // emptied first
        vss.ListFiles(filter, files);
        QStringList out;
        for (qsizetype i = 0; i < files.Count(); ++i)
            out << (files.CheckedOutBy(i).isEmpty() ? files.Name(i).toString()
                                                    : files.Name(i).toString() + u'=' + files.CheckedOutBy(i));
        return out;
    }
};

} // namespace

TEST_F(TAVROVSSListingTest, FilterAndDeletedFlags)
{
    // "2.SP" differs only in case and "1.sp.desc" only has a longer ending; per the expected
    // table, neither matches "*.sp".
    for (const QString name : {"1.sp", "2.SP", "1.sp.desc", "3.vw", "4.sp", "5.sp"})
        addFile(name, name);
    // A subproject named like a file is listed with the files, as "x.sp" in every live listing
    // below.
    s.admin.item(storeProject).newSubproject("x.sp", "");
    anna().RemoveItem("4.sp");
    anna().RemoveItem("5.sp");
    addFile("5.sp", "second"); // a new file, then deleted too: two deleted files "5.sp"
    // The second "5.sp" is marked deleted through the administrator's view of the store, not
    // through anna's connection.
    s.admin.item(storeProject + "/5.sp").setDeleted(true);
    // In anna's own listings the holder shows as "anna", her log-in name; bob's listings show the
    // stored user name "Anna".
    anna().CheckOut("1.sp");

    // The expected lists show that deleted adds deleted files to the live ones, that deleted with
    // deletedOnly gives only the deleted ones, and that deletedOnly alone gives nothing.
    struct Case {
        QString filter;
        bool deleted, deletedOnly;
        QStringList expected;
    } cases[] = {
        {"*.sp", false, false, {"1.sp=anna", "x.sp"}},
        {"*.sp", true, true, {"4.sp", "5.sp"}},
        {"*.sp", true, false, {"1.sp=anna", "4.sp", "5.sp", "x.sp"}},
        {"*.sp", false, true, {}},
        {"*.desc", false, false, {"1.sp.desc"}},
        {"", false, false, {"1.sp=anna", "1.sp.desc", "2.SP", "3.vw", "x.sp"}},
        {"*", false, false, {"1.sp=anna", "1.sp.desc", "2.SP", "3.vw", "x.sp"}},
    };
    for (const Case& c : cases) {
        const auto items = anna().Items(c.filter, c.deleted, c.deletedOnly);
        EXPECT_EQ(names(*items), c.expected) << c.filter.toStdString() << c.deleted << c.deletedOnly;
        // Every collection keeps the connection it was listed through.
        EXPECT_EQ(items->ActiveVSSConnection().get(), &anna());
        // The flat listing has no deleted flags, so it is compared only on the rows that ask for
        // live files alone.
        if (!c.deleted && !c.deletedOnly) {
            EXPECT_EQ(names(anna(), c.filter), c.expected) << c.filter.toStdString();
        }
    }
    EXPECT_EQ(names(*bob().Items("*.sp", false, false)), (QStringList{"1.sp=Anna", "x.sp"}));
    EXPECT_EQ(names(bob(), "*.sp"), (QStringList{"1.sp=Anna", "x.sp"}));

    // The kept "5.sp" is the most recently deleted one.
    const auto deleted = anna().Items("*.sp", true, true);
    // Lookup inside a collection ignores case: "5.SP" finds the item stored as "5.sp".
    EXPECT_EQ(deleted->Item("5.SP")->Name(), "5.sp");
    // The deleted "5.sp" that is kept holds the second file's text, "second", not the first.
    EXPECT_EQ(anna().ItemContent("5.sp", false, -1, false, true), "second");
    // A live file is not part of a deleted-only collection, so looking it up throws.
    EXPECT_THROW(deleted->Item("1.sp"), TAVROError);
}

TEST_F(TAVROVSSListingTest, ItemDescribesOneLiveFile)
{
    addFile("Mixed.SP", "x");
    bob().CheckOut("mixed.sp");
    // Lookup ignores case but returns the stored spelling "Mixed.SP" and bob's check-out.
    const auto item = annaShared()->Item("mixed.sp");
    EXPECT_EQ(item->Name(), "Mixed.SP");
    EXPECT_EQ(item->CheckedOutBy(), "bob");
    EXPECT_TRUE(item->IsCheckedOut());
    // The item holds the very shared pointer of the connection it came from.
    EXPECT_EQ(item->ActiveVSSConnection(), annaShared());
    EXPECT_EQ(bob().Item("Mixed.SP")->CheckedOutBy(), "bob");
    EXPECT_THROW(anna().Item("missing.sp"), TAVROError);
}

TEST_F(TAVROVSSListingTest, HistoryNewestFirstWithLabels)
{
    addFile("x.sp", "one");
    // The steps are 60 seconds apart from the fixture's start at 14:07:09, which gives the dates
    // 14:07:09, 14:08:09 and 14:09:09 in the rows below.
    s.clock->advanceSeconds(60);
    bob().ChangeItemContent("x.sp", "two", "line 1\r\nline 2");
    s.clock->advanceSeconds(60);
    s.admin.item(storeProject + "/x.sp").label("Release 1", "shipped");

    // Three records give four entries: entry 0 is an empty placeholder, and the records follow
    // from newest to oldest at indexes 1 to 3.
    const QList<TAVROHistoryData> h = anna().GetItemHistory("x.sp");
    ASSERT_EQ(h.size(), 4);
    EXPECT_EQ(h[0].VersionNumber(), 0) << "entry 0 holds no record";
    EXPECT_EQ(h[0].Action(), "");
    struct Row {
        int number;
        QString user, date, comment;
        bool label;
        QString labelComment;
    } rows[] = {
        {3, "Admin", "05.03.2004 14:09:09", "", true, "shipped"},
        {2, "bob", "05.03.2004 14:08:09", "line 1\r\nline 2", false, ""},
        {1, "Anna", "05.03.2004 14:07:09", "created", false, ""},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(h[i + 1].VersionNumber(), rows[i].number);
        EXPECT_EQ(h[i + 1].UserName(), rows[i].user);
        EXPECT_EQ(h[i + 1].VersionDate(), rows[i].date);
        EXPECT_EQ(h[i + 1].Comment(), rows[i].comment);
        EXPECT_EQ(h[i + 1].IsLabel(), rows[i].label);
        EXPECT_EQ(h[i + 1].LabelComment(), rows[i].labelComment);
        EXPECT_EQ(h[i + 1].Action().startsWith("Label"), rows[i].label);
    }

    anna().RemoveItem("x.sp");
    // After removal the history can still be read with the deleted flag, with the same four
    // entries; without the flag the call throws.
    EXPECT_EQ(anna().GetItemHistory("x.sp", true).size(), 4);
    EXPECT_THROW(anna().GetItemHistory("x.sp"), TAVROError);
}

TEST_F(TAVROVSSListingTest, DateRangeOverEveryFileDeletedOnesIncluded)
{
    QString start, end;
    anna().GetDate(start, end);
    // With no records the range is inverted, a start far in the future and an end far in the past,
    // in the year-first form that ParseGeneralDate reads back.
    EXPECT_EQ(start, "2100.01.01");
    EXPECT_EQ(end, "1900.01.01");

    s.clock->set(QDateTime(QDate(2003, 1, 2), QTime(3, 4, 5)));
    // old.sp is made and deleted at the earliest time, so a start in 2003 proves that deleted
    // files count.
    addFile("old.sp", "x");
    anna().RemoveItem("old.sp");
    s.clock->set(QDateTime(QDate(2004, 6, 7), QTime(8, 9, 10)));
    addFile("new.sp", "y");
    s.clock->set(QDateTime(QDate(2005, 1, 1), QTime(0, 0, 0)));
    s.admin.item(storeProject).newSubproject("sub", "");

    anna().GetDate(start, end);
    EXPECT_EQ(start, "02.01.2003 03:04:05");
    EXPECT_EQ(end, "01.01.2005 00:00:00") << "a subproject's own records count too";
}

TEST(modDateTextTest, VersionDatesAndRangeEndsReadBack)
{
    const QDateTime t(QDate(2004, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(modDateText::GeneralDate(t), "05.03.2004 14:07:09");
    // Full and date-only texts parse, a date-only text as midnight; an impossible day such as
    // 31.02.2004 and the empty text both give a null QDateTime.
    const std::pair<QString, QDateTime> cases[] = {
        {"05.03.2004 14:07:09", t},
        {"05.03.2004", QDateTime(QDate(2004, 3, 5), QTime(0, 0))},
        {"2100.01.01", QDateTime(QDate(2100, 1, 1), QTime(0, 0))},
        {"1900.01.01", QDateTime(QDate(1900, 1, 1), QTime(0, 0))},
        {"31.02.2004", QDateTime()},
        {"", QDateTime()},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(modDateText::ParseGeneralDate(text), expected) << text.toStdString();
}
