/*
 * Tests ScriptWriter's BuildScript, StepKeys, Header and FirstFailingBatch by filling a
 * ScriptCreator with fake versioned objects and checking the script text, notices, section titles
 * and statement order. Helpers in the anonymous namespace build a fake with a latest text and a
 * drop statement, append it as an entry with an action and version, hash text and pull section
 * titles back out of a script. Each test builds a fresh creator, sets its drop and permission
 * options, and may pass Hooks that answer permission scripts, record step keys, poll for
 * interruption or take the output in pieces.
 */
#include "scripts/ScriptCreator.h"
#include "scripts/ScriptWriter.h"

#include "ScriptFakes.h"

#include <QCryptographicHash>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// One fixed creation time goes to every build, so the header, and with it the golden sizes and
// digests, never change between runs.
const QDateTime kCreated(QDate(2005, 2, 5), QTime(14, 3, 9));

// The latest text is stored under key -1, the version number add() gives an entry by default, and
// the drop statement is "DROP " plus the name, which DependencyOrder reads back.
std::shared_ptr<ScriptFakeObject> object(const QString& name, const QString& latest = {})
{
    auto o = std::make_shared<ScriptFakeObject>(name);
    o->vssText[-1] = latest;
    o->drop = QStringLiteral("DROP ") + name;
    return o;
}

// Appends one entry to the creator's list, so entries keep the order of the calls; version -1 is
// the default used with the latest text.
void add(ScriptCreator& c, std::shared_ptr<TAVROVersionedObject> o, qint32 action, qint32 version = -1)
{
    auto e = c.ObjectsToScript().Add();
    e->setScriptObject(std::move(o));
    e->setAction(action);
    e->setVersionNumber(version);
}

// Hex SHA-256 of the UTF-8 bytes, so a change of any single character in the built script changes
// the digest the golden test expects.
std::string sha256(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().toStdString();
}

// The section titles in the order they appear in the text.
QStringList titles(const QString& text)
{
    // Keeps lines starting with the 12-character marker " *** Start: ", cuts that marker off,
    // trims, drops the last three characters that close the title line and trims again.
    QStringList out;
    for (const QString& line : text.split(QStringLiteral("\r\n")))
        if (line.startsWith(QStringLiteral(" *** Start: ")))
            out << line.mid(12).trimmed().chopped(3).trimmed();
    return out;
}

} // namespace

// Two golden scripts, each checked by exact length and digest; the second also covers permissions,
// alters and a multi-line drop statement.
TEST(ScriptWriter, GoldenFiles)
{
    {
        ScriptCreator c;
        add(c, object(QStringLiteral("p"), QStringLiteral("CREATE PROCEDURE p AS SELECT 1")), ScriptActionCreate);
        const auto r = ScriptWriter::BuildScript(c, ScriptTypeAll, kCreated);
        EXPECT_EQ(r.text.size(), 997);
        EXPECT_EQ(sha256(r.text), "97168e585ee5de053b6e4bf136b3c8e12d39366d59dca0fd8c474d1fbe377b20");
        EXPECT_TRUE(r.notices.isEmpty());
    }
    {
        ScriptCreator c;
        // Permissions are on, so the hook below is called, and the check after the build shows for
        // which entries.
        c.setCreatePermission(true);
        auto created = object(QStringLiteral("usp_New"), QStringLiteral("CREATE PROCEDURE dbo.usp_New\r\nAS\r\nSELECT 1"));
        auto changed = object(QStringLiteral("vw_Changed"), QStringLiteral("CREATE VIEW dbo.vw_Changed AS SELECT 2 AS x\r\n"));
        auto old = object(QStringLiteral("usp_Old"));
        old->drop = QStringLiteral("IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[usp_Old]') AND "
                                   "OBJECTPROPERTY(id, N'IsProcedure') = 1) \r\n\t DROP PROCEDURE [dbo].[usp_Old]");
        add(c, created, ScriptActionCreate);
        add(c, changed, ScriptActionAlter);
        add(c, old, ScriptActionDrop);
        ScriptWriter::Hooks hooks;
        QStringList asked;
        hooks.permissionScript = [&](TAVROVersionedObject& o) {
            asked << o.Name();
            return QStringLiteral("REVOKE EXECUTE ON [dbo].[usp_New] TO [public]\r\n"
                                  "GRANT EXECUTE ON [dbo].[usp_New] TO [anna]\r\n");
        };
        // ScriptTypeCompare is used so that create, update and drop sections can all appear in one
        // script.
        const auto r = ScriptWriter::BuildScript(c, ScriptTypeCompare, kCreated, hooks);
        EXPECT_EQ(r.text.size(), 2581);
        EXPECT_EQ(sha256(r.text), "225fbe27c9170d4701e78cd5447aa0936e8f1aa9c35045a655503e85c9b98386");
        EXPECT_EQ(asked, QStringList{QStringLiteral("usp_New")}); // create entries only
    }
}

TEST(ScriptWriter, SectionsByTypeAndOptions)
{
    struct Case {
        qint32 type;
        bool dropFirst;
        bool permissions;
        QStringList steps;
        QStringList titles;
    };
    const QString drops = QStringLiteral("Drop all objects if they exist"), create = QStringLiteral("Create objects"),
                  update = QStringLiteral("Update objects"), drop = QStringLiteral("Drop objects"),
                  perms = QStringLiteral("Set Permissions for Added objects");
    // Each case gives the expected step keys and section titles; the drop-all section appears only
    // for ScriptTypeAll with dropFirst set, so TimeFrame ignores dropFirst, and the permission
    // section appears only when permissions are on.
    const Case cases[] = {
        {ScriptTypeAll, true, false, {"PREDROP", "ADD", "SAVE"}, {drops, create}},
        {ScriptTypeCustom, false, true, {"ADD", "PERMISSIONS", "SAVE"}, {create, perms}},
        {ScriptTypeTimeFrame, true, false, {"ADD", "UPDATE", "DROP", "SAVE"}, {create, update, drop}},
        {ScriptTypeCompare, false, true, {"ADD", "UPDATE", "DROP", "PERMISSIONS", "SAVE"}, {create, update, drop, perms}},
    };
    for (const Case& k : cases) {
        ScriptCreator c;
        c.setDropObjects(k.dropFirst);
        c.setCreatePermission(k.permissions);
        add(c, object(QStringLiteral("a"), QStringLiteral("CREATE PROCEDURE a AS SELECT 1")), ScriptActionCreate);
        add(c, object(QStringLiteral("b"), QStringLiteral("CREATE PROCEDURE b AS SELECT 2")), ScriptActionAlter);
        add(c, object(QStringLiteral("c"), QStringLiteral("CREATE PROCEDURE c AS SELECT 3")), ScriptActionDrop);
        // An entry with ScriptActionNone must produce no statement in any script type.
        add(c, object(QStringLiteral("d"), QStringLiteral("CREATE PROCEDURE d AS SELECT 4")), ScriptActionNone);
        ScriptWriter::Hooks hooks;
        QStringList steps;
        hooks.nextStep = [&](const QString& key) { steps << key; };
        hooks.permissionScript = [](TAVROVersionedObject& o) { return QStringLiteral("GRANT x TO ") + o.Name(); };
        const auto r = ScriptWriter::BuildScript(c, k.type, kCreated, hooks);
        EXPECT_EQ(ScriptWriter::StepKeys(k.type, k.dropFirst, k.permissions), k.steps) << k.type;
        // nextStep reports every key but the last, so SAVE is appended before comparing with
        // StepKeys, which ends with it.
        steps << QStringLiteral("SAVE");
        EXPECT_EQ(steps, k.steps) << k.type;
        EXPECT_EQ(titles(r.text), k.titles) << k.type;
        EXPECT_FALSE(r.text.contains(QStringLiteral("SELECT 4"))) << "action 4 is never written";
    }
}

TEST(ScriptWriter, EmptySectionsAreLeftOut)
{
    ScriptCreator c;
    c.setCreatePermission(true);
    add(c, object(QStringLiteral("a"), QStringLiteral("CREATE PROCEDURE a AS SELECT 1")), ScriptActionCreate);
    ScriptWriter::Hooks hooks;
    // An empty permission script means no permission section, even though create permissions are
    // on.
    hooks.permissionScript = [](TAVROVersionedObject&) { return QString(); };
    const auto r = ScriptWriter::BuildScript(c, ScriptTypeCompare, kCreated, hooks);
    EXPECT_EQ(titles(r.text), QStringList{QStringLiteral("Create objects")});

    // With no entries the script is only the header and one blank line, with no section at all.
    ScriptCreator none;
    EXPECT_EQ(ScriptWriter::BuildScript(none, ScriptTypeCompare, kCreated).text,
              ScriptWriter::Header(kCreated) + QStringLiteral("\r\n\r\n"));
}

// Objects whose text cannot be had are left out with a notice, never
// written as an empty statement.
TEST(ScriptWriter, ObjectsWithoutStoredText)
{
    ScriptCreator c;
    auto sqlOnly = object(QStringLiteral("sqlOnly"));
    // Not in the stored side, so the text comes from sqlText; for the alter entry the leading
    // CREATE is written as ALTER, as the second check shows.
    sqlOnly->inVSS = false;
    sqlOnly->sqlText = QStringLiteral("CREATE PROCEDURE sqlOnly AS SELECT 9");
    auto sqlOnlyAlter = object(QStringLiteral("sqlOnlyAlter"));
    sqlOnlyAlter->inVSS = false;
    sqlOnlyAlter->sqlText = QStringLiteral("CREATE PROCEDURE sqlOnlyAlter AS SELECT 8");
    auto nowhere = object(QStringLiteral("nowhere"));
    nowhere->inVSS = false;
    nowhere->inSQL = false;
    // An empty latest text is treated as having no text, like an object found on neither side.
    auto unreadable = object(QStringLiteral("unreadable"), QString());
    add(c, sqlOnly, ScriptActionCreate);
    add(c, sqlOnlyAlter, ScriptActionAlter);
    add(c, nowhere, ScriptActionCreate);
    add(c, unreadable, ScriptActionAlter);
    const auto r = ScriptWriter::BuildScript(c, ScriptTypeCompare, kCreated);
    EXPECT_TRUE(r.text.contains(QStringLiteral("CREATE PROCEDURE sqlOnly AS SELECT 9\r\nGO")));
    EXPECT_TRUE(r.text.contains(QStringLiteral("ALTER PROCEDURE sqlOnlyAlter AS SELECT 8\r\nGO")));
    // A left-out object must not leave an empty batch behind its GO.
    EXPECT_FALSE(r.text.contains(QStringLiteral("\r\n\r\nGO\r\n\r\nGO"))) << r.text.toStdString();
    // Notices follow entry order: nowhere is the third entry and unreadable the fourth.
    ASSERT_EQ(r.notices.size(), 2);
    EXPECT_TRUE(r.notices[0].startsWith(QStringLiteral("dbo.nowhere was left out")));
    EXPECT_TRUE(r.notices[1].startsWith(QStringLiteral("dbo.unreadable was left out")));

    // A text of blanks and line ends only is no text either; one with a letter is.
    ScriptCreator blanks;
    add(blanks, object(QStringLiteral("blank"), QStringLiteral(" \r\n\t ")), ScriptActionCreate);
    add(blanks, object(QStringLiteral("x"), QStringLiteral(" \r\nx")), ScriptActionCreate);
    const auto b = ScriptWriter::BuildScript(blanks, ScriptTypeCompare, kCreated);
    ASSERT_EQ(b.notices.size(), 1);
    EXPECT_TRUE(b.notices[0].startsWith(QStringLiteral("dbo.blank was left out")));
    // The text with a letter is written as it stands, its leading blanks and line end included.
    EXPECT_TRUE(b.text.contains(QStringLiteral(" \r\nx\r\nGO")));
}

// A deleted object's version is asked of the object as stored, with its
// version number, and written as that version's text.
TEST(ScriptWriter, VersionsOfDeletedObjects)
{
    ScriptCreator c;
    auto gone = object(QStringLiteral("gone"));
    gone->inVSS = false;
    gone->inSQL = false;
    // Deleted and on neither side, so only the stored version 2, the entry's version number, can
    // supply the text.
    gone->deleted = true;
    gone->vssText[2] = QStringLiteral("CREATE PROCEDURE gone AS SELECT 2");
    add(c, gone, ScriptActionCreate, 2);
    const auto r = ScriptWriter::BuildScript(c, ScriptTypeTimeFrame, kCreated);
    EXPECT_TRUE(r.text.contains(QStringLiteral("CREATE PROCEDURE gone AS SELECT 2\r\nGO")));
    // Exactly one content call, on the SyncSideVSS side for version 2, in the encoding the fake
    // records.
    EXPECT_EQ(gone->contentCalls, QList<qint32>{SyncSideVSS * 1000 + 2});
    EXPECT_TRUE(r.notices.isEmpty());
}

TEST(ScriptWriter, InterruptStopsWithoutText)
{
    ScriptCreator c;
    for (int i = 0; i < 3; ++i)
        add(c, object(QStringLiteral("p%1").arg(i), QStringLiteral("CREATE PROCEDURE p AS SELECT 1")),
            ScriptActionCreate);
    int asked = 0;
    ScriptWriter::Hooks hooks;
    // The second poll reports an interruption; the build then returns no text at all, and asked
    // stays at 2, so polling stops there.
    hooks.interrupted = [&] { return ++asked == 2; };
    const auto r = ScriptWriter::BuildScript(c, ScriptTypeAll, kCreated, hooks);
    EXPECT_TRUE(r.interrupted);
    EXPECT_TRUE(r.text.isEmpty());
    EXPECT_EQ(asked, 2);
}

// Every object is created after the objects its text names and dropped
// before them; otherwise, and within a cycle, the collected order stands.
TEST(ScriptWriter, DependencyOrder)
{
    struct Object {
        QString owner, name, text;
    };
    struct Case {
        const char* what;
        QList<Object> objects; // in collected order
        QStringList creates;   // expected order, owner.name
        QStringList drops;
    };
    // In the one-part case, v_x in sales.v_top resolves to sales.v_x and v_y to dbo.v_y, since
    // there is no sales.v_y; dbo.v_x is not referenced and stays last. In the cycle case free,
    // with no references, is written first while c1 and c2 keep their order.
    const Case cases[] = {
        {"trigger after its view",
         {{"sales", "trg_vw_Open_Insert", "CREATE TRIGGER sales.trg_vw_Open_Insert ON sales.vw_Open\r\nINSTEAD OF INSERT AS SELECT 1"},
          {"sales", "vw_Open", "CREATE VIEW sales.vw_Open AS SELECT 1 AS x"}},
         {"sales.vw_Open", "sales.trg_vw_Open_Insert"},
         {"sales.trg_vw_Open_Insert", "sales.vw_Open"}},
        {"view after the view it selects from, names bracketed or bare",
         {{"dbo", "v_a", "CREATE VIEW [dbo].[v_a] AS SELECT * FROM v_c JOIN [dbo] . [v_b] ON 1 = 1"},
          {"dbo", "v_b", "CREATE VIEW dbo.v_b AS SELECT * FROM dbo.v_c"},
          {"dbo", "v_c", "CREATE VIEW dbo.v_c AS SELECT 1 AS x"}},
         {"dbo.v_c", "dbo.v_b", "dbo.v_a"},
         {"dbo.v_a", "dbo.v_b", "dbo.v_c"}},
        {"comments, strings and parameters are no references",
         {{"dbo", "p1", "CREATE PROCEDURE p1 @p2 int AS -- p2\r\n/* dbo.p2 */ SELECT 'p2', @p2"},
          {"dbo", "p2", "CREATE PROCEDURE p2 AS SELECT 1"}},
         {"dbo.p1", "dbo.p2"},
         {"dbo.p1", "dbo.p2"}},
        {"a one-part name is the own owner's first, else dbo's",
         {{"sales", "v_top", "CREATE VIEW sales.v_top AS SELECT * FROM v_x, v_y"},
          {"sales", "v_x", "CREATE VIEW sales.v_x AS SELECT 1 AS x"},
          {"dbo", "v_y", "CREATE VIEW dbo.v_y AS SELECT 1 AS y"},
          {"dbo", "v_x", "CREATE VIEW dbo.v_x AS SELECT 1 AS x"}},
         {"sales.v_x", "dbo.v_y", "sales.v_top", "dbo.v_x"},
         {"sales.v_top", "sales.v_x", "dbo.v_y", "dbo.v_x"}},
        {"a cycle keeps the collected order, unknown names are ignored",
         {{"dbo", "c1", "CREATE VIEW c1 AS SELECT * FROM c2, dbo.nowhere"},
          {"dbo", "c2", "CREATE VIEW c2 AS SELECT * FROM c1"},
          {"dbo", "free", "CREATE VIEW free AS SELECT 1 AS x"}},
         {"dbo.free", "dbo.c1", "dbo.c2"},
         {"dbo.free", "dbo.c1", "dbo.c2"}},
    };
    for (const Case& k : cases) {
        ScriptCreator c;
        // Drop-first is set so that ScriptTypeAll writes the drop section whose order is checked.
        c.setDropObjects(true);
        for (const Object& o : k.objects) {
            auto f = std::make_shared<ScriptFakeObject>(o.name, o.owner);
            f->vssText[-1] = o.text;
            f->drop = QStringLiteral("DROP ") + o.owner + u'.' + o.name;
            add(c, f, ScriptActionCreate);
        }
        const QString text = ScriptWriter::BuildScript(c, ScriptTypeAll, kCreated).text;
        QStringList creates, drops;
        // DROP lines give the drop order; a CREATE line is matched to the object whose text has
        // the same first line.
        for (const QString& line : text.split(QStringLiteral("\r\n"))) {
            if (line.startsWith(QStringLiteral("DROP ")))
                drops << line.mid(5);
            else if (line.startsWith(QStringLiteral("CREATE ")))
                for (const Object& o : k.objects)
                    if (line.startsWith(o.text.section(QStringLiteral("\r\n"), 0, 0)))
                        creates << o.owner + u'.' + o.name;
        }
        EXPECT_EQ(creates, k.creates) << k.what;
        EXPECT_EQ(drops, k.drops) << k.what;
    }
}

// The first batch the server refuses is found, with its first line.
TEST(ScriptWriter, FirstFailingBatch)
{
    QStringList asked;
    // Records every text sent to the parser and refuses any text containing BROKEN.
    const auto parse = [&](const QString& sql) {
        asked << sql;
        if (sql.contains(QStringLiteral("BROKEN")))
            return QStringLiteral("Incorrect syntax near 'BROKEN'.");
        return QString();
    };
    // A script that parses whole is checked in one call and gives no result.
    EXPECT_FALSE(ScriptWriter::FirstFailingBatch(QStringLiteral("SELECT 1\r\nGO\r\nSELECT 2\r\nGO\r\n"), parse));
    EXPECT_EQ(asked.size(), 1); // the whole script at once

    asked.clear();
    const auto f = ScriptWriter::FirstFailingBatch(
        QStringLiteral("SELECT 1\r\nGO\r\n\r\nGO\r\n\r\nSELECT BROKEN\r\nGO\r\nSELECT BROKEN 2\r\nGO\r\n"), parse);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->batch, 2);
    EXPECT_EQ(f->line, 6);
    EXPECT_EQ(f->error, QStringLiteral("Incorrect syntax near 'BROKEN'."));
    EXPECT_EQ(asked.size(), 3); // whole, batch 1, batch 2

    // Refused whole but in no single batch.
    const auto whole = ScriptWriter::FirstFailingBatch(
        QStringLiteral("SELECT 1\r\nGO\r\n"), [](const QString& sql) { return sql.contains(u'G') ? QStringLiteral("x") : QString(); });
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->batch, 0);
    EXPECT_EQ(whole->error, QStringLiteral("x"));
}

// A script handed on in pieces as it is built is the script built whole, with
// its empty sections left out, each piece ending with a line end.
TEST(ScriptWriter, ScriptInPiecesIsTheScriptBuiltWhole)
{
    ScriptCreator c;
    // 300 objects of 120 comment lines each, with a non-ASCII and a surrogate-pair character, make
    // the output long enough to come in several pieces.
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("p%1").arg(i);
        add(c,
            object(name, QStringLiteral("CREATE PROCEDURE %1 AS\r\n%2SELECT N'\u00fc\U0001F600'")
                             .arg(name, QStringLiteral("-- %1\r\n").arg(i).repeated(120))),
            ScriptActionCreate);
    }
    // An object with an empty text gives a notice, which must be the same whether the script is
    // built whole or in pieces.
    add(c, object(QStringLiteral("empty")), ScriptActionCreate);
    for (const bool dropFirst : {false, true}) {
        for (const int granted : {0, 7}) {
            SCOPED_TRACE(std::to_string(dropFirst) + "/" + std::to_string(granted));
            c.setDropObjects(dropFirst);
            c.setCreatePermission(true);
            ScriptWriter::Hooks hooks;
            // None, or every seventh object granted.
            hooks.permissionScript = [granted](TAVROVersionedObject& o) {
                // With granted 7 the names p0, p7 and so on get a grant; "empty" gives "mpty",
                // which toInt turns into 0, so it is answered as well. With granted 0 every answer
                // is empty.
                return granted && o.Name().mid(1).toInt() % granted == 0 ? QStringLiteral("GRANT x TO ") + o.Name()
                                                                         : QString();
            };
            const auto whole = ScriptWriter::BuildScript(c, ScriptTypeAll, kCreated, hooks);
            QStringList pieces;
            // Once output is set, pieces go to the hook and the returned text stays empty.
            hooks.output = [&](QStringView piece) { pieces << piece.toString(); };
            const auto r = ScriptWriter::BuildScript(c, ScriptTypeAll, kCreated, hooks);
            EXPECT_TRUE(r.text.isEmpty());
            EXPECT_EQ(r.notices, whole.notices);
            EXPECT_GT(pieces.size(), 2);
            EXPECT_EQ(pieces.join(QString()), whole.text);
            EXPECT_TRUE(std::all_of(pieces.cbegin(), pieces.cend(), [](const QString& p) { return p.endsWith(u'\n'); }));
            // The permission section exists only when some object got a non-empty grant.
            EXPECT_EQ(titles(whole.text).contains(QStringLiteral("Set Permissions for Added objects")), granted > 0);
        }
    }
}
