// The window-free rules of the synchronisation: percentages, record
// classification, arrow keys and blocks, clicks and the operation table.
#include "sync/SyncArrowImages.h"
#include "sync/SyncRules.h"

#include <gtest/gtest.h>

using namespace SyncRules;

// Exact halves round to the even neighbour, so 1/8 (12.5) gives 12, 3/8 (37.5) gives 38, 5/8 gives
// 62 and 7/8 gives 88, while 1/3 and 2/3 simply round to the nearest whole, 33 and 67.
TEST(SyncRules, PercentRoundsHalvesToEven)
{
    QStringList eight;
    for (int i = 1; i <= 8; ++i)
        eight << QString::number(Percent(i, 8));
    EXPECT_EQ(eight.join(u' '), QStringLiteral("12 25 38 50 62 75 88 100"));
    EXPECT_EQ(Percent(1, 200), 0);  // 0.5 to the even 0
    EXPECT_EQ(Percent(3, 200), 2);  // 1.5 to the even 2
    EXPECT_EQ(Percent(1, 3), 33);
    EXPECT_EQ(Percent(2, 3), 67);
    EXPECT_EQ(Percent(10000, 10000), 100);
}

// Only the three out-of-sync combinations give a record: in both and differing, only in VSS, only
// in SQL. A row that is in both and equal, or in neither, gives an empty record.
TEST(SyncRules, ClassificationGivesRecordsOnlyForObjectsOutOfSync)
{
    struct Case {
        bool inSQL, inVSS, differ;
        // From the cases, field 3 is the in-SQL flag, field 4 the in-VSS flag and field 5 the
        // differ flag, each "1" or "0".
        const char* fields; // fields 3 to 5, "" for no record
        qint32 state;
    };
    const Case cases[] = {
        {true, true, true, "111", RowDiffers},   {true, true, false, "", 0},
        {false, true, false, "010", RowOnlyInVSS}, {true, false, false, "100", RowOnlyInSQL},
        {false, false, false, "", 0},
    };
    for (const Case& c : cases) {
        // The last four arguments are the id, type, name and type that the record carries back.
        const SyncRecord r = Classify(c.inSQL, c.inVSS, c.differ, "42", "View", "dbo.v", "View");
        const QString fields = r.isEmpty() ? QString() : r[3] + r[4] + r[5];
        EXPECT_EQ(fields, QLatin1String(c.fields)) << c.inSQL << c.inVSS << c.differ;
        // A record has eight fields. Field 0 is empty, fields 1 and 2 are the first two arguments
        // and fields 6 and 7 the last two, so joining them reads back "42Viewdbo.vView".
        if (!r.isEmpty()) {
            EXPECT_EQ(r.size(), 8);
            EXPECT_TRUE(r[0].isEmpty());
            EXPECT_EQ(r[1] + r[2] + r[6] + r[7], QStringLiteral("42Viewdbo.vView"));
            EXPECT_EQ(RowStateOf(r), c.state);
        }
    }
    // An empty schema leaves the name bare; otherwise schema and name are joined with a dot.
    EXPECT_EQ(DisplayName("", "p"), QStringLiteral("p"));
    EXPECT_EQ(DisplayName("sales", "p"), QStringLiteral("sales.p"));
}

TEST(SyncRules, ImageKeysAndPictures)
{
    // There are 49 keys and none is repeated. The first eight are the plain key, the six action
    // keys and the first framed key, and entries 28 and 48 pin down the order of the rest.
    const QStringList& keys = SyncImageKeys();
    ASSERT_EQ(keys.size(), 49);
    EXPECT_EQ(keys.mid(0, 8).join(u' '), QStringLiteral("NRM ADD:L ADD:R CNG:L CNG:R DEL:L DEL:R NRM:G:LTR"));
    EXPECT_EQ(keys[28], QStringLiteral("NRM:R:LTR"));
    EXPECT_EQ(keys[48], QStringLiteral("ADD:L:R:LBR"));
    QStringList unique = keys;
    EXPECT_EQ(unique.removeDuplicates(), 0);
    // Every key a row can show has a picture of the row's size.
    for (qint32 state : {1, 2, 3})
        for (qint32 direction : {0, 1, 2})
            for (qint32 position : {0, 1, 2, 3}) {
                // Three states by three directions by four positions gives 36 lookups. ASSERT
                // stops at the first key that has no picture and prints that key.
                const QString key = GetRowImageKey(state, direction, position);
                const QPixmap pic = SyncArrowImages::Picture(SyncArrowImages::IndexOf(key));
                ASSERT_FALSE(pic.isNull()) << key.toStdString();
                EXPECT_EQ(pic.size(), QSize(65, 20));
            }
    // IndexOf gives 1 for "NRM", which is entry 0 of SyncImageKeys. It matches case-sensitively
    // and returns -1 for "nrm".
    EXPECT_EQ(SyncArrowImages::IndexOf("NRM"), 1);
    EXPECT_EQ(SyncArrowImages::IndexOf("nrm"), -1);
}

TEST(SyncRules, ActionKeysDirectionsAndSuffixes)
{
    // Rows are directions 0 to 2 and columns are states 1 to 3. Direction 0 always gives NRM, and
    // directions 1 and 2 swap ADD and DEL for states 1 and 2, so state 1 is DEL:L one way and
    // ADD:R the other.
    const char* expected[3][3] = {{"NRM", "NRM", "NRM"}, {"DEL:L", "ADD:L", "CNG:L"}, {"ADD:R", "DEL:R", "CNG:R"}};
    for (qint32 d = 0; d < 3; ++d)
        for (qint32 s = 1; s <= 3; ++s) {
            const QString key = GetRowActionKey(d, s);
            EXPECT_EQ(key, QLatin1String(expected[d][s - 1]));
            EXPECT_EQ(DirectionFromTag(key), d);
            // The framed image key gives the same direction.
            EXPECT_EQ(DirectionFromTag(GetRowImageKey(s, d, BlockFirst)), d);
        }
    // A framed key appends two more parts to the action key, for example ":R:LBR" for the last row
    // of a block and ":G:LR" for an inner one. Direction 0 stays NRM at any position, and NoBlock
    // gives the plain action key.
    EXPECT_EQ(GetRowImageKey(2, 1, BlockLast), QStringLiteral("ADD:L:R:LBR"));
    EXPECT_EQ(GetRowImageKey(1, 2, BlockInner), QStringLiteral("ADD:R:G:LR"));
    EXPECT_EQ(GetRowImageKey(1, 1, BlockLast), QStringLiteral("DEL:L:R:LBR"));
    EXPECT_EQ(GetRowImageKey(3, 0, BlockFirst), QStringLiteral("NRM"));
    EXPECT_EQ(GetRowImageKey(3, 1, NoBlock), QStringLiteral("CNG:L"));
    EXPECT_EQ(DirectionFromTag("Nrm"), DirectionVSS); // exact comparison with "NRM"
}

TEST(SyncRules, BlocksOfEqualNeighbours)
{
    struct Case {
        QList<qint32> states, directions, positions;
    };
    // A row standing alone expects 0. A run of neighbours with equal state and equal direction
    // expects 1 for its first row, 2 for each inner row and 3 for its last. A change in either
    // value starts a new run.
    const Case cases[] = {
        {{2}, {1}, {0}},
        {{2, 2}, {1, 1}, {1, 3}},
        {{2, 2, 2}, {1, 1, 1}, {1, 2, 3}},
        {{3, 2}, {1, 1}, {0, 0}},                    // CNG:L above ADD:L starts a new block
        {{1, 1, 3}, {0, 0, 0}, {1, 3, 0}},           // direction 0 forms blocks too
        {{2, 2, 3, 3, 3, 1}, {1, 1, 2, 2, 2, 2}, {1, 3, 1, 2, 3, 0}},
        {{2, 2, 2, 2}, {1, 1, 2, 2}, {1, 3, 1, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConnectorPositions(c.states, c.directions), c.positions);
}

TEST(SyncRules, ClicksCycleTheRowOrItsRun)
{
    // Left button: one row, 0 1 2 0 1.
    qint32 d = 0;
    // Starting from 0, four left clicks give 1, 2, 0, 1, which is the whole three-step cycle and
    // back into it.
    QList<qint32> seen;
    for (int i = 0; i < 4; ++i)
        seen << (d = NextDirection(d, false));
    EXPECT_EQ(seen, QList<qint32>({1, 2, 0, 1}));
    // Right button never returns to 0.
    EXPECT_EQ(NextDirection(2, true), 1);
    EXPECT_EQ(NextDirection(1, true), 2);
    EXPECT_EQ(NextDirection(0, true), 1);

    // All directions are 1. Rows 0 to 2 and rows 4 to 5 are runs of state 2, split by the state 3
    // row at index 3.
    const QList<qint32> states{2, 2, 2, 3, 2, 2}, dirs{1, 1, 1, 1, 1, 1};
    // Without the flag only the clicked row is returned. With it, the run of equal neighbours
    // around the row is returned, here rows 0 to 2 for row 1.
    EXPECT_EQ(ClickedRun(states, dirs, 1, false), std::make_pair(qsizetype(1), qsizetype(1)));
    EXPECT_EQ(ClickedRun(states, dirs, 1, true), std::make_pair(qsizetype(0), qsizetype(2)));
    // The run stops at the first differing row; rows beyond it stay even when they match.
    EXPECT_EQ(ClickedRun(states, dirs, 5, true), std::make_pair(qsizetype(4), qsizetype(5)));
    // Row 1 has another direction, so the run starting at row 0 holds row 0 alone.
    EXPECT_EQ(ClickedRun(states, {1, 2, 1, 1, 1, 1}, 0, true), std::make_pair(qsizetype(0), qsizetype(0)));
}

TEST(SyncRules, OperationsByStateAndDirection)
{
    struct Case {
        qint32 state, direction;
        const char* member;
        qint32 side;
    };
    // For states 1 and 2, directions 1 and 2 pick opposite members, and state 3 changes either
    // way. Direction 1 acts on side 2 and direction 2 on side 1. Direction 0, state 4 or direction
    // 3 gives an empty member and side 0.
    const Case cases[] = {
        {1, 1, "SyncRemove", 2}, {1, 2, "SyncAdd", 1},    {2, 1, "SyncAdd", 2}, {2, 2, "SyncRemove", 1},
        {3, 1, "SyncChange", 2}, {3, 2, "SyncChange", 1}, {3, 0, "", 0},        {4, 1, "", 0},
        {1, 3, "", 0},
    };
    for (const Case& c : cases) {
        const SyncOperation op = OperationFor(c.state, c.direction);
        EXPECT_EQ(op.member, QLatin1String(c.member)) << c.state << c.direction;
        EXPECT_EQ(op.side, c.side) << c.state << c.direction;
    }
}
