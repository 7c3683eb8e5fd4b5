// The type table of the versioned objects: its values, its exact SQL texts and
// its keyword patterns as the scanner reads them.
#include "core/modParser.h"
#include "objects/TAVROObjectType.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using K = VersionedObjectKind;

// Get returns a reference. These namespace-scope references keep one entry of each kind for every
// test in the file.
const TAVROObjectType& sp = TAVROObjectType::Get(K::StoredProcedure);
const TAVROObjectType& trg = TAVROObjectType::Get(K::Trigger);
const TAVROObjectType& udf = TAVROObjectType::Get(K::UserDefinedFunction);
const TAVROObjectType& vw = TAVROObjectType::Get(K::View);

} // namespace

// Each row lists every property of one kind, in the order Kinds() returns the kinds.
TEST(TAVROObjectType, TypeTable)
{
    struct Row {
        K kind;
        QString objectType, displayName, parentType, middleName, dropWords, ext, iconPrefix;
        ObjectPermissionMode mode;
        bool hasPermissions;
        QString blankField;
        QStringList xtypes;
        QString objectProperty, collectionName, collectionIcon;
        bool isRootNode;
    };
    const Row rows[] = {
        {K::StoredProcedure, "StoredProcedure", "Stored Procedure", "StoredProcedures", "Parameters",
         " DROP PROCEDURE ", ".sp", "STOREDPROCEDURE:", PermissionModeExecuteOnly, true, "", {"P"}, "IsProcedure",
         "Stored Procedures", "STOREDPROCEDURES", true},
        {K::Trigger, "Trigger", "Trigger", "Triggers", "Type", " DROP TRIGGER ", ".trg", "TRIGGER:", PermissionModeAll,
         false, "", {"TR"}, "IsTrigger", "Triggers", "TRIGGERS", false},
        {K::UserDefinedFunction, "UserDefinedFunction", "User Defined Function", "UserDefinedFunctions",
         "Parameters", " DROP FUNCTION ", ".udf", "USERDEFINEDFUNCTION:", PermissionModeExecAndRefOnly, true,
         "(Return Value)", {"FN", "IF", "TF"}, "", "User Defined Functions", "USERDEFINEDFUNCTIONS", true},
        {K::View, "View", "View", "Views", "Fields", " DROP VIEW ", ".vw", "VIEW:", PermissionModeAll, true, "",
         {"V"}, "IsView", "Views", "VIEWS", true},
    };
    // Asserting the count first keeps the index loop below from reading past either list.
    ASSERT_EQ(TAVROObjectType::Kinds().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const TAVROObjectType& t = TAVROObjectType::Get(r.kind);
        SCOPED_TRACE(r.objectType.toStdString());
        // This checks the position as well, so the order of Kinds() is part of what is tested.
        EXPECT_EQ(TAVROObjectType::Kinds()[i], r.kind);
        EXPECT_EQ(t.Kind(), r.kind);
        EXPECT_EQ(t.ObjectType(), r.objectType);
        EXPECT_EQ(t.ObjectDisplayName(), r.displayName);
        EXPECT_EQ(t.ParentObjectType(), r.parentType);
        EXPECT_EQ(t.DocumentMiddleName(), r.middleName);
        EXPECT_EQ(t.DropWords(), r.dropWords);
        EXPECT_EQ(t.VSSExt(), r.ext);
        EXPECT_EQ(t.IconPrefix(), r.iconPrefix);
        EXPECT_EQ(t.PermissionMode(), r.mode);
        // Both flags are derived from the permission mode. For example, only the stored procedure
        // row's mode makes ObjectPermissionExecuteOnly true.
        EXPECT_EQ(t.ObjectPermissionExecuteOnly(), r.mode == PermissionModeExecuteOnly);
        EXPECT_EQ(t.ObjectPermissionExecAndRefOnly(), r.mode == PermissionModeExecAndRefOnly);
        EXPECT_EQ(t.HasPermissions(), r.hasPermissions);
        EXPECT_EQ(t.BlankFieldDisplayName(), r.blankField);
        EXPECT_EQ(t.XTypes(), r.xtypes);
        EXPECT_EQ(t.ObjectPropertyName(), r.objectProperty);
        EXPECT_EQ(t.CollectionDisplayName(), r.collectionName);
        EXPECT_EQ(t.CollectionIconToUse(), r.collectionIcon);
        EXPECT_EQ(t.IsRootNode(), r.isRootNode);
        // Found again by either code, letter case counting.
        EXPECT_EQ(TAVROObjectType::FromObjectType(r.objectType), &t);
        EXPECT_EQ(TAVROObjectType::FromCollectionType(r.parentType), &t);
        EXPECT_EQ(TAVROObjectType::FromObjectType(r.objectType.toLower()), nullptr);
        EXPECT_EQ(TAVROObjectType::FromObjectType(r.parentType), nullptr);
    }
    // Tables have no entry in this type table, under either code.
    EXPECT_EQ(TAVROObjectType::FromObjectType("Table"), nullptr);
    EXPECT_EQ(TAVROObjectType::FromCollectionType("Tables"), nullptr);
}

// Each row holds the texts that differ by kind. The lines checked in the loop show how the shared
// parts join them.
TEST(TAVROObjectType, TypeSpecificSqlTexts)
{
    struct Row {
        const TAVROObjectType* type;
        QString existsSQL2, queryStartTest, listQuery;
    };
    const Row rows[] = {
        {&sp, "') AND OBJECTPROPERTY(id, N'IsProcedure') = 1) ", "OBJECTPROPERTY(so.id, N'IsProcedure') = 1",
         "SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsProcedure') = 1 AND category <> 2 "
         "ORDER BY name"},
        {&trg, "') AND OBJECTPROPERTY(id, N'IsTrigger') = 1) ", "OBJECTPROPERTY(so.id, N'IsTrigger') = 1",
         "SELECT id, name, parent_obj FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsTrigger') = 1 AND category <> 2 "
         "ORDER BY name"},
        {&udf, "') AND xtype IN (N'FN', N'IF', N'TF') ) ", "so.xtype IN (N'FN', N'IF', N'TF')",
         "SELECT id, name FROM sysobjects WHERE xtype in (N'FN', N'IF', N'TF') ORDER BY name"},
        {&vw, "') AND OBJECTPROPERTY(id, N'IsView') = 1) ", "OBJECTPROPERTY(so.id, N'IsView') = 1",
         "SELECT id, name FROM sysobjects WHERE OBJECTPROPERTY(id, N'IsView') = 1 AND category <> 2 ORDER BY name"},
    };
    for (const Row& r : rows) {
        const TAVROObjectType& t = *r.type;
        SCOPED_TRACE(t.ObjectType().toStdString());
        EXPECT_EQ(t.ExistsSQL2(), r.existsSQL2);
        // The drop script starts with the same existence test that ExistsSQL1 gives.
        EXPECT_EQ(t.DropSQL1(), t.ExistsSQL1());
        // For example, for views this is "') AND OBJECTPROPERTY(id, N'IsView') = 1) " followed by
        // "\r\n\t" and " DROP VIEW ".
        EXPECT_EQ(t.DropSQL2(), r.existsSQL2 + "\r\n\t" + t.DropWords());
        // The query start ends with a blank, so an appended fragment that starts with its own
        // blank leaves two spaces, as in "= 1  AND".
        EXPECT_EQ(t.DBQueryStart(), "SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN "
                                    "sysusers su ON so.uid = su.uid WHERE "
                                        + r.queryStartTest + " ");
        EXPECT_EQ(t.ListQuery(), r.listQuery);
        // QString::replace changes the string in place, so a copy is made to keep the row's
        // listQuery unchanged.
        QString withOwners = r.listQuery;
        // The owner columns follow id and name. The trigger query therefore becomes "SELECT id,
        // name, uid, category, parent_obj ...".
        EXPECT_EQ(t.ListWithOwnersQuery(), withOwners.replace("SELECT id, name", "SELECT id, name, uid, category"));
    }
}

// These fragments carry their own leading or trailing blanks so they can be joined by plain
// concatenation.
TEST(TAVROObjectType, CommonFragments)
{
    EXPECT_EQ(TAVROObjectType::ParameterQuery1(),
              "SELECT c.name AS ColName, c.length AS ColLength, c.xprec AS ColXprec, c.xscale AS ColScale, "
              "c.isnullable AS ColNullable, t.name AS ColType FROM syscolumns c INNER JOIN systypes t ON "
              "c.xusertype = t.xusertype WHERE t.status <> 1 AND c.id = ");
    EXPECT_EQ(TAVROObjectType::ParameterQuery2(), " ORDER BY c.colid");
    EXPECT_EQ(TAVROObjectType::ExistsSQL1(), "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'");
    EXPECT_EQ(TAVROObjectType::DBQueryByName(), " AND so.name = ");
    EXPECT_EQ(TAVROObjectType::DBQueryByOwner(), " AND su.name = ");
    EXPECT_EQ(TAVROObjectType::DBQueryByID(), " AND so.id = ");
}

// Owner and name are each wrapped in brackets, with every ']' doubled. Inside the N'...' literal
// every quote is doubled as well.
TEST(TAVROObjectType, DropScripts)
{
    struct Case {
        const TAVROObjectType* type;
        QString owner, name, script;
    };
    // For owner o'w]n, the OBJECT_ID literal holds [o''w]]n] while the DROP line holds [o'w]]n].
    // An empty owner leaves only the bracketed name.
    const Case cases[] = {
        {&sp, "dbo", "usp_x",
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[usp_x]') AND "
         "OBJECTPROPERTY(id, N'IsProcedure') = 1) \r\n\t DROP PROCEDURE [dbo].[usp_x]"},
        {&udf, "", "fn_x",
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[fn_x]') AND xtype IN (N'FN', N'IF', "
         "N'TF') ) \r\n\t DROP FUNCTION [fn_x]"},
        {&trg, "o'w]n", "a]b'c",
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[o''w]]n].[a]]b''c]') AND "
         "OBJECTPROPERTY(id, N'IsTrigger') = 1) \r\n\t DROP TRIGGER [o'w]]n].[a]]b'c]"},
        {&vw, "dbo", "v; DROP TABLE t --",
         "IF EXISTS (SELECT * FROM dbo.sysobjects WHERE id = OBJECT_ID(N'[dbo].[v; DROP TABLE t --]') AND "
         "OBJECTPROPERTY(id, N'IsView') = 1) \r\n\t DROP VIEW [dbo].[v; DROP TABLE t --]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.type->DropScript(c.owner, c.name), c.script) << qPrintable(c.name);
}

TEST(TAVROObjectType, LookUpQueries)
{
    // Literals made by sqlFMTOUT bring their own blank: "=  42".
    EXPECT_EQ(vw.LookupByIDQuery("42"),
              "SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN sysusers su ON so.uid = "
              "su.uid WHERE OBJECTPROPERTY(so.id, N'IsView') = 1  AND so.id =  42");
    // An empty owner adds no owner condition, only the name condition.
    EXPECT_EQ(sp.LookupByNameQuery("usp_x", ""),
              sp.DBQueryStart() + " AND so.name =  'usp_x'");
    EXPECT_EQ(sp.LookupByNameQuery("O'Brien", "joe"),
              "SELECT so.id, so.name, su.name AS [UserName] FROM sysobjects so INNER JOIN sysusers su ON so.uid = "
              "su.uid WHERE OBJECTPROPERTY(so.id, N'IsProcedure') = 1  AND so.name =  'O''Brien' AND su.name =  "
              "'joe'");
    // The fields query is ParameterQuery1, then the id literal, then ParameterQuery2.
    EXPECT_EQ(TAVROObjectType::FieldsQuery("123"), TAVROObjectType::ParameterQuery1() + "123 ORDER BY c.colid");
    // The name is passed into N'...' with its quotes doubled and its brackets left as given.
    // Functions are matched by their xtype list, while triggers use OBJECTPROPERTY.
    EXPECT_EQ(udf.ObjectIDByNameQuery("[dbo].[O'Brien]"),
              "SELECT id FROM sysobjects WHERE category <> 2 AND xtype in (N'FN', N'IF', N'TF') AND id = "
              "OBJECT_ID(N'[dbo].[O''Brien]')");
    EXPECT_EQ(trg.ObjectIDByNameQuery("t"), "SELECT id FROM sysobjects WHERE category <> 2 AND "
                                            "OBJECTPROPERTY(id, N'IsTrigger') = 1 AND id = OBJECT_ID(N't')");
}

// An id comes from a version store file name for objects known only there: it
// must never reach a statement as anything but digits.
TEST(TAVROObjectType, IdsThatAreNotDigitsMatchNothing)
{
    // The ids cover empty, embedded SQL, exponent, surrounding blanks, sign, hex and full-width
    // digits. Only plain ASCII digits pass.
    for (const QString id : {"", "1 OR 1=1", "12; DROP TABLE t", "1e5", " 12", "12 ", "-5", "&H1F", "１２"}) {
        SCOPED_TRACE(id.toStdString());
        EXPECT_EQ(TAVROObjectType::IdLiteral(id), "NULL");
        EXPECT_EQ(TAVROObjectType::FieldsQuery(id), TAVROObjectType::ParameterQuery1() + "NULL ORDER BY c.colid");
        // "-5" is left out here because the look-up path writes it as a number, as the next check
        // shows.
        if (id != "-5") {
            EXPECT_TRUE(sp.LookupByIDQuery(id).endsWith(" AND so.id =  NULL"));
        }
    }
    // The look-up goes through sqlFMTOUT, which writes any strict number.
    EXPECT_TRUE(sp.LookupByIDQuery("-5").endsWith(" AND so.id =  -5"));
    // An all-digit id is passed through unchanged, leading zero included.
    EXPECT_EQ(TAVROObjectType::IdLiteral("0123"), "0123");
}

// The collection icon comes first, then the prefixed state keys. NEW comes before the bare type
// name, which sits at index 2.
TEST(TAVROObjectType, IconKeysInRegistrationOrder)
{
    EXPECT_EQ(sp.IconKeys(), QStringList({"STOREDPROCEDURES", "STOREDPROCEDURE:NEW", "STOREDPROCEDURE",
                                          "STOREDPROCEDURE:VSSBROKEN", "STOREDPROCEDURE:SQLBROKEN",
                                          "STOREDPROCEDURE:CHECKEDIN", "STOREDPROCEDURE:CHECKEDINOUT",
                                          "STOREDPROCEDURE:CHECKEDOUT"}));
    // Triggers add the INSERT, UPDATE and DELETE keys after the common eight.
    EXPECT_EQ(trg.IconKeys(),
              QStringList({"TRIGGERS", "TRIGGER:NEW", "TRIGGER", "TRIGGER:VSSBROKEN", "TRIGGER:SQLBROKEN",
                           "TRIGGER:CHECKEDIN", "TRIGGER:CHECKEDINOUT", "TRIGGER:CHECKEDOUT", "TRIGGER:INSERT",
                           "TRIGGER:UPDATE", "TRIGGER:DELETE"}));
    // Functions have only the common eight keys.
    EXPECT_EQ(udf.IconKeys().size(), 8);
    EXPECT_EQ(vw.IconKeys().at(2), "VIEW");
}

// word takes a position and an alternative, both counted from 1. Index 0 gives an empty string.
TEST(TAVROObjectType, KeywordTables)
{
    const modParser::ObjectKeywordPatterns p = sp.Parse();
    // Stored procedures have two alternatives, differing only in the second word: PROC or
    // PROCEDURE.
    ASSERT_EQ(p.Positions(), 2);
    ASSERT_EQ(p.Alternatives(), 2);
    EXPECT_EQ(p.word(1, 1), "CREATE");
    EXPECT_EQ(p.word(2, 1), "PROC");
    EXPECT_EQ(p.word(1, 2), "CREATE");
    EXPECT_EQ(p.word(2, 2), "PROCEDURE");
    EXPECT_EQ(p.word(0, 1), "");
    EXPECT_EQ(p.word(1, 0), "");
    for (const TAVROObjectType* t : {&trg, &udf, &vw}) {
        const modParser::ObjectKeywordPatterns q = t->Parse();
        EXPECT_EQ(q.Positions(), 2);
        EXPECT_EQ(q.Alternatives(), 1);
        EXPECT_EQ(q.word(1, 1), "CREATE");
    }
    EXPECT_EQ(trg.Parse().word(2, 1), "TRIGGER");
    EXPECT_EQ(udf.Parse().word(2, 1), "FUNCTION");
    EXPECT_EQ(vw.Parse().word(2, 1), "VIEW");
}

// The cases show that the scanner skips line and block comments, ignores letter case, and takes
// tabs and line breaks as separators. The name comes back as written, brackets included. Text
// inside a string literal, or a wrong second keyword, gives an empty name.
TEST(TAVROObjectType, KeywordTablesFindTheNameWithTheScanner)
{
    struct Case {
        const TAVROObjectType* type;
        QString text, name;
    };
    const Case cases[] = {
        {&sp, "CREATE PROC dbo.usp_a @x int AS SELECT 1", "dbo.usp_a"},
        {&sp, "-- create proc old\r\ncreate procedure [dbo].[usp b]\r\nAS SELECT 1", "[dbo].[usp b]"},
        {&sp, "/* CREATE PROCEDURE x */\r\nCREATE\tPROCEDURE\r\ny AS", "y"},
        {&sp, "CREATE VIEW v AS SELECT 1", ""},
        {&trg, "CREATE TRIGGER [dbo].[trg_a] ON [dbo].[Orders] FOR INSERT AS", "[dbo].[trg_a]"},
        {&trg, "CREATE PROC p AS", ""},
        {&udf, "CREATE FUNCTION dbo.fn_a (@x int) RETURNS int AS BEGIN RETURN @x END", "dbo.fn_a"},
        {&udf, "CREATE FUNC f", ""},
        {&vw, "create view joe.v_a AS SELECT 1 AS one", "joe.v_a"},
        {&vw, "SELECT 'CREATE VIEW nope'", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(modParser::FindObjectName(c.type->Parse(), c.text), c.name) << qPrintable(c.text);

    // The syntax test swaps the name under either spelling of the procedure word.
    for (const QString text : {"CREATE PROC dbo.p AS SELECT 1", "CREATE PROCEDURE dbo.p AS SELECT 1"}) {
        QString oldName;
        const QString replaced = modParser::ReplaceObjectName(sp.Parse(), text, "[sptmp_1]", oldName);
        EXPECT_EQ(oldName, "dbo.p");
        EXPECT_EQ(replaced, QString(text).replace("dbo.p", "[sptmp_1]"));
    }
}
