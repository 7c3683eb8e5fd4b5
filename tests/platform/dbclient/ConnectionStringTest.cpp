/*
 * Tests writing connection strings key by key and parsing them back. Values that would be misread
 * are wrapped in braces, with a closing brace doubled inside them, and parsing undoes this. Keys
 * match in any case, and empty or keyless segments are skipped. The redacted form must hide the
 * password whatever spelling its key has.
 */
#include "platform/dbclient/ConnectionString.h"

#include <gtest/gtest.h>

using dbclient::ConnectionString;

namespace {

// The system writes its strings key by key; the text must come out exactly.
ConnectionString sqlServerString(const QString& server, const QString& db, const QString& user, const QString& pwd,
                                 bool trusted)
{
    // Keys are set in the order the expected texts list them, since toString writes them in the
    // order they were set.
    ConnectionString cs;
    cs.set("Driver", "SQL Server");
    cs.set("Server", server);
    cs.set("Database", db);
    if (trusted) {
        cs.set("Trusted_Connection", "yes");
    } else {
        cs.set("Uid", user);
        cs.set("Pwd", pwd);
    }
    return cs;
}

} // namespace

TEST(ConnectionStringTest, FormatsAsTheSystemWritesIt)
{
    struct Case {
        QString server, db, user, pwd;
        bool trusted;
        QString expected;
    };
    // The value a;b is braced for its semicolon, x}y becomes {x}}y}, a leading brace or outer
    // space forces braces, and an equals sign or inner space does not.
    const Case cases[] = {
        {"srv", "db", "u", "p", false, "Driver={SQL Server};Server=srv;Database=db;Uid=u;Pwd=p;"},
        {"srv", "db", "u", "p", true, "Driver={SQL Server};Server=srv;Database=db;Trusted_Connection=yes;"},
        {"srv", "db", "u", "a;b", false, "Driver={SQL Server};Server=srv;Database=db;Uid=u;Pwd={a;b};"},
        {"srv", "db", "u", "x}y", false, "Driver={SQL Server};Server=srv;Database=db;Uid=u;Pwd={x}}y};"},
        {"srv", "db", "u", "{x", false, "Driver={SQL Server};Server=srv;Database=db;Uid=u;Pwd={{x};"},
        {"srv", "db", " u", "p ", false, "Driver={SQL Server};Server=srv;Database=db;Uid={ u};Pwd={p };"},
        {"srv\\inst", "my db", "u", "a=b c", false,
         "Driver={SQL Server};Server=srv\\inst;Database=my db;Uid=u;Pwd=a=b c;"},
        {"", "", "", "", false, "Driver={SQL Server};Server=;Database=;Uid=;Pwd=;"},
    };
    for (const Case& c : cases) {
        const ConnectionString cs = sqlServerString(c.server, c.db, c.user, c.pwd, c.trusted);
        EXPECT_EQ(cs.toString(), c.expected);
        // and reads back to the same values
        const ConnectionString back = ConnectionString::parse(c.expected);
        // Trimming must not eat spaces inside braces, so a value such as " u" comes back with its
        // space.
        EXPECT_EQ(back.server(), c.server) << c.expected.toStdString();
        EXPECT_EQ(back.database(), c.db);
        EXPECT_EQ(back.trusted(), c.trusted);
        if (!c.trusted) {
            EXPECT_EQ(back.uid(), c.user);
            EXPECT_EQ(back.pwd(), c.pwd);
        }
        EXPECT_EQ(back.toString(), c.expected);
    }
}

TEST(ConnectionStringTest, ParsesBothFormsBracesAndAnyKeyCase)
{
    struct Case {
        QString text;
        QString driver, server, uid, pwd;
        bool trusted;
    };
    // Pwd={x}}y}}} reads x, then }} as }, then y, then }} as }, and the last brace closes the
    // value, giving x}y}. An unterminated brace takes the rest of the text.
    const Case cases[] = {
        {"Driver={SQL Server};Server=s;Database=d;Uid=sa;Pwd=pw;", "SQL Server", "s", "sa", "pw", false},
        {"DRIVER={SQL Server};SERVER=s;DATABASE=d;Trusted_Connection=yes;", "SQL Server", "s", "", "", true},
        {"driver=SQL Server; server = s ;uid=sa;pwd={a;b}", "SQL Server", "s", "sa", "a;b", false},
        {"Pwd={x}}y}}};Uid=u", "", "", "u", "x}y}", false},
        {"Pwd={ p };Server=s", "", "s", "", " p ", false},
        {";;Server=s;junk;Pwd=;", "", "s", "", "", false},
        {"trusted_connection=Yes;Server=s", "", "s", "", "", true},
        {"Trusted_Connection=no;Server=s", "", "s", "", "", false},
        {"Pwd={unterminated;Server=x", "", "", "", "unterminated;Server=x", false},
    };
    for (const Case& c : cases) {
        const ConnectionString cs = ConnectionString::parse(c.text);
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(cs.driver(), c.driver);
        EXPECT_EQ(cs.server(), c.server);
        EXPECT_EQ(cs.uid(), c.uid);
        EXPECT_EQ(cs.pwd(), c.pwd);
        // Only yes, in any case, counts as trusted; no is false.
        EXPECT_EQ(cs.trusted(), c.trusted);
    }
}

TEST(ConnectionStringTest, RedactedHidesThePasswordWhateverItsKeyCase)
{
    for (const QString text : {"Driver={SQL Server};Server=s;Uid=sa;Pwd={se;cret};", "SERVER=s;PWD=secret",
                               "Server=s;password=secret"}) {
        const QString shown = ConnectionString::parse(text).redacted();
        EXPECT_FALSE(shown.contains("secret")) << shown.toStdString();
        // The braced password a;b-like value se;cret must be hidden whole, not only up to its
        // semicolon.
        EXPECT_FALSE(shown.contains("cret")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("***")) << shown.toStdString();
    }
}
