/*
 * Keeps the catalogue of one database in SQLite. System tables become SQLite tables, or views over
 * the tavro_ tables, and a file's schema is created, then upgraded one user_version step at a
 * time. Catalog serves look-ups and writes of objects, columns, users, keys, indexes, constraints,
 * identities and module text. Every table name goes through table(), which prefixes the attached
 * schema fixed at construction. Prepared statements are cached per SQL text and used through
 * Query. Within a transaction that has not written the catalogue, look-ups can be kept in Kept,
 * and a change of the file's data version drops them. Object ids come from newObjectId, which
 * steps through a wrapping range and records each taken id in tavro_ids.
 */
#include "platform/dbserver/Catalog.h"

#include "platform/base/Clock.h"
#include "platform/dbserver/SqlError.h"
#include "platform/sqlite/Sqlite.h"

#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtEndian>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>

namespace dbserver {

namespace {

// Doubles every double quote in the name and wraps the result in double quotes, so any text
// becomes one SQL identifier: a"b becomes "a""b".
QString quoteId(const QString& name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// The platform clock's current time in the stored text form, used for the crdate, refdate,
// createdate and updatedate columns.
QString now()
{
    return storeDateTime(platform::clock().now());
}

// Steps between consecutive object ids; with the wrap-around they spread over
// the positive range like the server's.
constexpr qint64 kIdStep = 16000057;
// Bounds of object ids: next() in newObjectId wraps any id past kIdHigh back to just above kIdLow,
// and create draws the first id from [kIdLow, kIdHigh).
constexpr qint64 kIdLow = 1000;
constexpr qint64 kIdHigh = 2147483647;
// How many ids a connection takes before it writes the last one down.
constexpr int kIdsUnstored = 64;

// The texts of modules made WITH ENCRYPTION are sealed with the server's key: HMAC-SHA256 in counter
// mode over a random nonce, with an HMAC tag over nonce and cipher text (nonce | cipher | tag).
constexpr int kNonceSize = 16;
// The size of an HMAC-SHA256 output, so every sealed text ends in 32 tag bytes and opened rejects
// anything shorter than nonce plus tag.
constexpr int kTagSize = 32;

// Derives a separate key for each purpose as HMAC-SHA256 of the one purpose byte under the server
// key: 'E' for the key stream and 'A' for the tag, so encryption and authentication never use the
// same key.
QByteArray textKey(const QByteArray& serverKey, char purpose)
{
    return QMessageAuthenticationCode::hash(QByteArray(1, purpose), serverKey, QCryptographicHash::Sha256);
}

// Block n of the stream is HMAC(key, nonce | n as 8 little-endian bytes), and 32-byte blocks are
// appended until size is reached, then cut. For size 70 that is three blocks (96 bytes) truncated
// to 70. For size 0 the loop never runs and the stream is empty.
QByteArray keyStream(const QByteArray& key, const QByteArray& nonce, qsizetype size)
{
    QByteArray out;
    for (quint64 block = 0; out.size() < size; ++block) {
        char counter[8];
        // A fixed little-endian counter makes the stream the same on every host, whatever its byte
        // order.
        qToLittleEndian(block, counter);
        out += QMessageAuthenticationCode::hash(nonce + QByteArray(counter, 8), key, QCryptographicHash::Sha256);
    }
    out.truncate(size);
    return out;
}

// Output is nonce (16 bytes) | cipher text (as long as the UTF-8 text) | tag (32 bytes), so a
// 10-byte text seals to 58 bytes. A fresh nonce per call means that sealing the same text twice
// gives different bytes.
QByteArray sealed(const QByteArray& serverKey, const QString& text)
{
    QByteArray nonce(kNonceSize, '\0');
    // fillRange writes 32-bit words: 16 / 4 = 4 words fill the nonce exactly.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), kNonceSize / 4);
    QByteArray body = text.toUtf8();
    const QByteArray stream = keyStream(textKey(serverKey, 'E'), nonce, body.size());
    // XOR with the key stream. opened applies the same XOR with the same stream to get the plain
    // bytes back.
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(body[i] ^ stream[i]);
    const QByteArray head = nonce + body;
    // The tag covers nonce and cipher text together, so a change to either byte range makes opened
    // fail.
    return head + QMessageAuthenticationCode::hash(head, textKey(serverKey, 'A'), QCryptographicHash::Sha256);
}

// Reverses sealed. The tag is checked before anything is decrypted, and any mismatch or short
// input gives nullopt instead of garbled text.
std::optional<QString> opened(const QByteArray& serverKey, const QByteArray& data)
{
    // 48 bytes is the least that holds a nonce and a tag. Exactly 48 bytes opens to an empty
    // string.
    if (data.size() < kNonceSize + kTagSize)
        return std::nullopt;
    const QByteArray head = data.left(data.size() - kTagSize);
    const QByteArray tag = QMessageAuthenticationCode::hash(head, textKey(serverKey, 'A'), QCryptographicHash::Sha256);
    if (tag != data.right(kTagSize))
        return std::nullopt; // another server's key, or a changed row
    QByteArray body = head.mid(kNonceSize);
    const QByteArray stream = keyStream(textKey(serverKey, 'E'), head.left(kNonceSize), body.size());
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>(body[i] ^ stream[i]);
    return QString::fromUtf8(body);
}

// 32 random bytes from the system generator, filled as 8 words. create stores the result as
// master's text_key, and serverKey makes one on demand.
QByteArray newServerKey()
{
    QByteArray key(32, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(key.data()), key.size() / 4);
    return key;
}

// These two names are views over tavro_indexes and tavro_indexkeys (createIndexTables), so create
// and addMissingTables must not make tables for them.
bool isIndexView(const char* name)
{
    return QByteArrayView(name) == "sysindexes" || QByteArrayView(name) == "sysindexkeys";
}

} // namespace

// System tables with no SQLite table of their own: create makes neither a table nor a sysobjects
// row for them. The match is exact and case-sensitive, unlike findSystemTable.
bool isDerivedTable(const char* name)
{
    for (const char* d : {"sysfiles", "sysfilegroups", "syspermissions", "sysdepends", "sysmessages", "sysconfigures",
                          "syscurconfigs", "syslanguages", "sysservers", "sysprocesses", "syslockinfo"})
        if (QByteArrayView(name) == d)
            return true;
    return false;
}

namespace {

// sysindexes lists the indexes kept in tavro_indexes and, as the server shows them, a row of
// indid 0 for a table without a clustered index and one of indid 255 for a table with text,
// ntext or image columns. sysindexkeys lists their key columns.
void createIndexTables(sqlite::Database& db, const QString& s)
{
    // Index names get the declaration of nvarchar(128), the type sysname maps to elsewhere.
    const QString name = sqliteDeclaration(SqlType::of(QStringLiteral("nvarchar"), 128));
    // The columns sysindexes has beyond id and status, shared by the view's three branches. %1
    // indid, %2 keycnt, %3 fillfactor and %4 name are filled differently for each branch.
    const QString constants = QStringLiteral(
        "NULL AS first, %1 AS indid, NULL AS root, 0 AS minlen, %2 AS keycnt, 1 AS groupid, 0 AS dpages, "
        "0 AS reserved, 0 AS used, 0 AS rowcnt, 0 AS rowmodctr, 0 AS reserved3, 0 AS reserved4, 0 AS xmaxlen, "
        "0 AS maxirow, %3 AS OrigFillFactor, 0 AS StatVersion, 0 AS reserved2, NULL AS FirstIAM, 0 AS impid, "
        "0 AS lockflags, 0 AS pgmodctr, NULL AS keys, %4 AS name, NULL AS statblob, 8000 AS maxlen, 0 AS rows");
    // xtype is compared with 'U ' because stored xtypes are padded to two characters. The
    // multi-argument arg fills %1 to %5 in one pass, so the already filled constants texts are
    // placed as they are. Each stored index appears with its key count. A user table without indid
    // 1 gets an indid-0 row, and one with a stored column of the listed xtypes gets an indid-255
    // row named 't' + table name.
    db.exec(QStringLiteral("CREATE TABLE %1tavro_indexes(id INT NOT NULL, indid INT NOT NULL, name %2, status INT, "
                           "keyid INT, fillfactor INT, PRIMARY KEY (id, indid));"
                           "CREATE TABLE %1tavro_indexkeys(id INT NOT NULL, indid INT NOT NULL, keyno INT NOT NULL, "
                           "colid INT, descending INT, PRIMARY KEY (id, indid, keyno));"
                           "CREATE VIEW %1sysindexes AS "
                           "SELECT id, status, %3 FROM tavro_indexes UNION ALL "
                           "SELECT o.id, 0, %4 FROM sysobjects o WHERE o.xtype = 'U ' AND NOT EXISTS "
                           "(SELECT 1 FROM tavro_indexes i WHERE i.id = o.id AND i.indid = 1) UNION ALL "
                           "SELECT o.id, 0, %5 FROM sysobjects o WHERE o.xtype = 'U ' AND EXISTS "
                           "(SELECT 1 FROM syscolumns c WHERE c.id = o.id AND c.number = 0 AND c.xtype IN (34, 35, 99));"
                           "CREATE VIEW %1sysindexkeys AS SELECT id, indid, colid, keyno FROM tavro_indexkeys;")
                .arg(s, name, constants.arg(QStringLiteral("indid"), QStringLiteral("(SELECT count(*) FROM tavro_indexkeys k "
                                                                               "WHERE k.id = tavro_indexes.id AND k.indid = tavro_indexes.indid)"),
                                            QStringLiteral("fillfactor"), QStringLiteral("name")),
                     constants.arg(QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("o.name")),
                     constants.arg(QStringLiteral("255"), QStringLiteral("0"), QStringLiteral("0"),
                                   QStringLiteral("'t' || o.name"))));
}

} // namespace

// A static table of every catalogue table, each entry holding its name, object id, masterOnly
// flag, xtype and columns with type texts read by systemColumnType. create walks it in order to
// make tables and sysobjects rows, and findSystemTable hands out pointers into it, which stay
// valid for the program's life.
const std::vector<SystemTable>& systemTables()
{
    static const std::vector<SystemTable> tables = {
        {"sysobjects", 1, false, 'S',
         {{"name", "sysname"}, {"id", "int"}, {"xtype", "char(2)"}, {"uid", "smallint"}, {"info", "smallint"},
          {"status", "int"}, {"base_schema_ver", "int"}, {"replinfo", "int"}, {"parent_obj", "int"},
          {"crdate", "datetime"}, {"ftcatid", "smallint"}, {"schema_ver", "int"}, {"stats_schema_ver", "int"},
          {"type", "char(2)"}, {"userstat", "smallint"}, {"sysstat", "smallint"}, {"indexdel", "smallint"},
          {"refdate", "datetime"}, {"version", "int"}, {"deltrig", "int"}, {"instrig", "int"}, {"updtrig", "int"},
          {"seltrig", "int"}, {"category", "int"}, {"cache", "smallint"}}},
        {"syscolumns", 3, false, 'S',
         {{"name", "sysname"}, {"id", "int"}, {"xtype", "tinyint"}, {"typestat", "tinyint"},
          {"xusertype", "smallint"}, {"length", "smallint"}, {"xprec", "tinyint"}, {"xscale", "tinyint"},
          {"colid", "smallint"}, {"xoffset", "smallint"}, {"bitpos", "tinyint"}, {"reserved", "tinyint"},
          {"colstat", "smallint"}, {"cdefault", "int"}, {"domain", "int"}, {"number", "smallint"},
          {"colorder", "smallint"}, {"autoval", "varbinary(255)"}, {"offset", "smallint"}, {"collationid", "int"},
          {"language", "int"}, {"status", "tinyint"}, {"type", "tinyint"}, {"usertype", "smallint"},
          {"printfmt", "varchar(255)"}, {"prec", "smallint"}, {"scale", "int"}, {"iscomputed", "int"},
          {"isoutparam", "int"}, {"isnullable", "int"}, {"collation", "sysname"}}},
        {"systypes", 4, false, 'S',
         {{"name", "sysname"}, {"xtype", "tinyint"}, {"status", "tinyint"}, {"xusertype", "smallint"},
          {"length", "smallint"}, {"xprec", "tinyint"}, {"xscale", "tinyint"}, {"tdefault", "int"},
          {"domain", "int"}, {"uid", "smallint"}, {"reserved", "smallint"}, {"collationid", "int"},
          {"usertype", "smallint"}, {"variable", "bit"}, {"allownulls", "bit"}, {"type", "tinyint"},
          {"printfmt", "varchar(255)"}, {"prec", "smallint"}, {"scale", "tinyint"}, {"collation", "sysname"}}},
        {"syscomments", 6, false, 'S',
         {{"id", "int"}, {"number", "smallint"}, {"colid", "smallint"}, {"status", "smallint"},
          {"ctext", "varbinary(8000)"}, {"texttype", "smallint"}, {"language", "smallint"}, {"encrypted", "bit"},
          {"compressed", "bit"}, {"text", "nvarchar(4000)"}}},
        {"sysusers", 10, false, 'S',
         {{"uid", "smallint"}, {"status", "smallint"}, {"name", "sysname"}, {"sid", "varbinary(85)"},
          {"roles", "varbinary(2048)"}, {"createdate", "datetime"}, {"updatedate", "datetime"},
          {"altuid", "smallint"}, {"password", "varbinary(256)"}, {"gid", "smallint"}, {"environ", "varchar(255)"},
          {"hasdbaccess", "int"}, {"islogin", "int"}, {"isntname", "int"}, {"isntgroup", "int"},
          {"isntuser", "int"}, {"issqluser", "int"}, {"isaliased", "int"}, {"issqlrole", "int"},
          {"isapprole", "int"}}},
        {"sysindexes", 2, false, 'S',
         {{"id", "int"}, {"status", "int"}, {"first", "binary(6)"}, {"indid", "smallint"}, {"root", "binary(6)"},
          {"minlen", "smallint"}, {"keycnt", "smallint"}, {"groupid", "smallint"}, {"dpages", "int"},
          {"reserved", "int"}, {"used", "int"}, {"rowcnt", "bigint"}, {"rowmodctr", "int"}, {"reserved3", "tinyint"},
          {"reserved4", "tinyint"}, {"xmaxlen", "smallint"}, {"maxirow", "smallint"}, {"OrigFillFactor", "tinyint"},
          {"StatVersion", "tinyint"}, {"reserved2", "int"}, {"FirstIAM", "binary(6)"}, {"impid", "smallint"},
          {"lockflags", "smallint"}, {"pgmodctr", "int"}, {"keys", "varbinary(1088)"}, {"name", "sysname"},
          {"statblob", "image"}, {"maxlen", "int"}, {"rows", "int"}}},
        {"sysindexkeys", 17, false, 'S',
         {{"id", "int"}, {"indid", "smallint"}, {"colid", "smallint"}, {"keyno", "smallint"}}},
        {"sysmembers", 27, false, 'S', {{"memberuid", "smallint"}, {"groupuid", "smallint"}}},
        {"sysprotects", 28, false, 'S',
         {{"id", "int"}, {"uid", "smallint"}, {"action", "tinyint"}, {"protecttype", "tinyint"},
          {"columns", "varbinary(4000)"}, {"grantor", "smallint"}}},
        {"sysconstraints", 9, false, 'S',
         {{"constid", "int"}, {"id", "int"}, {"colid", "smallint"}, {"spare1", "tinyint"}, {"status", "int"},
          {"actions", "int"}, {"error", "int"}}},
        {"sysforeignkeys", 11, false, 'S',
         {{"constid", "int"}, {"fkeyid", "int"}, {"rkeyid", "int"}, {"fkey", "smallint"}, {"rkey", "smallint"},
          {"keyno", "smallint"}}},
        {"sysreferences", 24, false, 'S',
         {{"constid", "int"}, {"fkeyid", "int"}, {"rkeyid", "int"}, {"rkeyindid", "smallint"}, {"keycnt", "smallint"},
          {"forkeys", "varbinary(32)"}, {"refkeys", "varbinary(32)"}, {"fkeydbid", "smallint"}, {"rkeydbid", "smallint"},
          {"fkey1", "smallint"},{"fkey2", "smallint"},{"fkey3", "smallint"},{"fkey4", "smallint"},{"fkey5", "smallint"},{"fkey6", "smallint"},{"fkey7", "smallint"},{"fkey8", "smallint"},{"fkey9", "smallint"},{"fkey10", "smallint"},{"fkey11", "smallint"},{"fkey12", "smallint"},{"fkey13", "smallint"},{"fkey14", "smallint"},{"fkey15", "smallint"},{"fkey16", "smallint"},
          {"rkey1", "smallint"},{"rkey2", "smallint"},{"rkey3", "smallint"},{"rkey4", "smallint"},{"rkey5", "smallint"},{"rkey6", "smallint"},{"rkey7", "smallint"},{"rkey8", "smallint"},{"rkey9", "smallint"},{"rkey10", "smallint"},{"rkey11", "smallint"},{"rkey12", "smallint"},{"rkey13", "smallint"},{"rkey14", "smallint"},{"rkey15", "smallint"},{"rkey16", "smallint"}}},
        // Made when read (systemTableSource): no SQLite table and no sysobjects row holds them.
        {"sysfiles", 97, false, 'S',
         {{"fileid", "smallint"}, {"groupid", "smallint"}, {"size", "int"}, {"maxsize", "int"}, {"growth", "int"},
          {"status", "int"}, {"perf", "int"}, {"name", "nchar(128)"}, {"filename", "nchar(260)"}}},
        {"sysfilegroups", 96, false, 'S',
         {{"groupid", "smallint"}, {"allocpolicy", "smallint"}, {"status", "int"}, {"groupname", "sysname"}}},
        {"syspermissions", 5, false, 'S',
         {{"id", "int"}, {"grantee", "smallint"}, {"grantor", "smallint"}, {"actadd", "smallint"},
          {"actmod", "smallint"}, {"seladd", "varbinary(4000)"}, {"selmod", "varbinary(4000)"},
          {"updadd", "varbinary(4000)"}, {"updmod", "varbinary(4000)"}, {"refadd", "varbinary(4000)"},
          {"refmod", "varbinary(4000)"}}},
        {"sysdepends", 12, false, 'S',
         {{"id", "int"}, {"depid", "int"}, {"number", "smallint"}, {"depnumber", "smallint"}, {"status", "smallint"},
          {"depdbid", "smallint"}, {"depsiteid", "smallint"}, {"selall", "bit"},
          {"resultobj", "bit"}, {"readobj", "bit"}}},
        {"sysmessages", 33, true, 'S',
         {{"error", "int"}, {"severity", "tinyint"}, {"dlevel", "smallint"}, {"description", "nvarchar(255)"},
          {"msglangid", "smallint"}}},
        {"sysconfigures", 34, true, 'S',
         {{"value", "int"}, {"config", "smallint"}, {"comment", "nvarchar(255)"}, {"status", "smallint"}}},
        {"syscurconfigs", 41, true, 'S',
         {{"value", "int"}, {"config", "smallint"}, {"comment", "nvarchar(255)"}, {"status", "smallint"}}},
        {"syslanguages", 36, true, 'S',
         {{"langid", "smallint"}, {"dateformat", "nchar(3)"}, {"datefirst", "tinyint"}, {"upgrade", "int"},
          {"name", "sysname"}, {"alias", "sysname"}, {"months", "nvarchar(372)"}, {"shortmonths", "varchar(132)"},
          {"days", "nvarchar(217)"}, {"lcid", "int"}, {"msglangid", "smallint"}}},
        {"sysservers", 40, true, 'S',
         {{"srvid", "smallint"}, {"srvstatus", "smallint"}, {"srvname", "sysname"}, {"srvproduct", "sysname"},
          {"providername", "nvarchar(128)"}, {"datasource", "nvarchar(4000)"}, {"location", "nvarchar(4000)"},
          {"providerstring", "nvarchar(4000)"}, {"schemadate", "datetime"}, {"topologyx", "int"},
          {"topologyy", "int"}, {"catalog", "sysname"}, {"srvcollation", "sysname"}, {"connecttimeout", "int"},
          {"querytimeout", "int"}, {"srvnetname", "char(30)"}, {"isremote", "bit"}, {"rpc", "bit"}, {"pub", "bit"},
          {"sub", "bit"}, {"dist", "bit"}, {"dpub", "bit"}, {"rpcout", "bit"}, {"dataaccess", "bit"},
          {"collationcompatible", "bit"}, {"system", "bit"}, {"useremotecollation", "bit"},
          {"lazyschemavalidation", "bit"}, {"collation", "sysname"}}},
        {"sysprocesses", 42, true, 'S',
         {{"spid", "smallint"}, {"kpid", "smallint"}, {"blocked", "smallint"}, {"waittype", "binary(2)"},
          {"waittime", "int"}, {"lastwaittype", "nchar(32)"}, {"waitresource", "nchar(32)"}, {"dbid", "smallint"},
          {"uid", "smallint"}, {"cpu", "int"}, {"physical_io", "int"}, {"memusage", "int"},
          {"login_time", "datetime"}, {"last_batch", "datetime"}, {"ecid", "smallint"}, {"open_tran", "smallint"},
          {"status", "nchar(30)"}, {"sid", "binary(85)"}, {"hostname", "nchar(128)"}, {"program_name", "nchar(128)"},
          {"hostprocess", "nchar(8)"}, {"cmd", "nchar(16)"}, {"nt_domain", "nchar(128)"},
          {"nt_username", "nchar(128)"}, {"net_address", "nchar(12)"}, {"net_library", "nchar(12)"},
          {"loginame", "nchar(128)"}}},
        {"syslockinfo", 43, true, 'S',
         {{"rsc_text", "nchar(32)"}, {"rsc_bin", "binary(16)"}, {"rsc_valblk", "binary(16)"}, {"rsc_dbid", "smallint"},
          {"rsc_indid", "smallint"}, {"rsc_objid", "int"}, {"rsc_type", "tinyint"}, {"rsc_flag", "tinyint"},
          {"req_mode", "tinyint"}, {"req_status", "tinyint"}, {"req_refcnt", "smallint"},
          {"req_cryrefcnt", "smallint"}, {"req_lifetime", "int"}, {"req_spid", "int"}, {"req_ecid", "int"},
          {"req_ownertype", "smallint"}, {"req_transactionID", "bigint"},
          {"req_transactionUOW", "uniqueidentifier"}}},
        {"sysdatabases", 30, true, 'S',
         {{"name", "sysname"}, {"dbid", "smallint"}, {"sid", "varbinary(85)"}, {"mode", "smallint"},
          {"status", "int"}, {"status2", "int"}, {"crdate", "datetime"}, {"reserved", "datetime"},
          {"category", "int"}, {"cmptlevel", "tinyint"}, {"filename", "nvarchar(260)"}, {"version", "smallint"}}},
        {"syslogins", 39, true, 'V',
         {{"sid", "varbinary(85)"}, {"status", "smallint"}, {"createdate", "datetime"}, {"updatedate", "datetime"},
          {"accdate", "datetime"}, {"totcpu", "int"}, {"totio", "int"}, {"spacelimit", "int"}, {"timelimit", "int"},
          {"resultlimit", "int"}, {"name", "sysname"}, {"dbname", "sysname"}, {"password", "sysname"},
          {"language", "sysname"}, {"denylogin", "int"}, {"hasaccess", "int"}, {"isntname", "int"},
          {"isntgroup", "int"}, {"isntuser", "int"}, {"sysadmin", "int"}, {"securityadmin", "int"},
          {"serveradmin", "int"}, {"setupadmin", "int"}, {"processadmin", "int"}, {"diskadmin", "int"},
          {"dbcreator", "int"}, {"bulkadmin", "int"}, {"loginname", "sysname"}}},
    };
    return tables;
}

namespace {

// The position in this array gives the dbid: index + 2, so tempdb is 2, model 3 and msdb 4.
// systemDatabaseId, systemDatabaseName and databaseRows all rely on this order.
constexpr const char* kSystemDatabases[] = {"tempdb", "model", "msdb"};

} // namespace

// Case-insensitive match: "MSDB" gives 4. master and any other name give nullopt.
std::optional<int> systemDatabaseId(const QString& name)
{
    for (int i = 0; i < 3; ++i)
        if (name.compare(QLatin1String(kSystemDatabases[i]), Qt::CaseInsensitive) == 0)
            return i + 2;
    return std::nullopt;
}

// Inverse of systemDatabaseId: only dbids 2 to 4 have a name, and any other gives an empty string.
QString systemDatabaseName(int dbid)
{
    return dbid >= 2 && dbid <= 4 ? QString::fromLatin1(kSystemDatabases[dbid - 2]) : QString();
}

// Builds a parenthesised subquery for use as a FROM source. It holds the stored sysdatabases rows
// plus one made-up row for each of tempdb, model and msdb that has no stored row of its dbid. Each
// made-up row takes its crdate from the stored row of dbid 1.
QString databaseRows(const QString& sysdatabases)
{
    // Status and file name for each system database, in the same order as kSystemDatabases.
    static const int status[] = {8, 16, 24};
    static const char* const files[] = {"tempdb.mdf", "model.mdf", "msdbdata.mdf"};
    QString sql = QStringLiteral("(SELECT name, dbid, sid, mode, status, status2, crdate, reserved, category, "
                                 "cmptlevel, filename, version FROM %1").arg(sysdatabases);
    // The chained single args fill the lowest remaining marker, so the name goes into %1, the dbid
    // into %2 and the status into %3. The last, multi-argument call fills %4, which appears twice,
    // and %5.
    for (int i = 0; i < 3; ++i)
        sql += QStringLiteral(" UNION ALL SELECT '%1', %2, x'01', 0, %3, 1090519040, (SELECT crdate FROM %4 WHERE "
                              "dbid = 1), NULL, 0, 80, '%5', 539 WHERE NOT EXISTS (SELECT 1 FROM %4 WHERE dbid = %2)")
                   .arg(QLatin1String(kSystemDatabases[i]))
                   .arg(i + 2)
                   .arg(status[i])
                   .arg(sysdatabases, QLatin1String(files[i]));
    return sql + u')';
}

// What a query reads in place of a system table. sysdatabases (id 30) goes through databaseRows,
// and sysindexes (id 2) goes through a select that computes row counts. Every other table is its
// schema-qualified name.
QString systemTableSource(const Catalog& cat, const SystemTable& t)
{
    if (t.id == 30)
        return databaseRows(cat.table(QStringLiteral("sysdatabases")));
    if (t.id == 2) {
        // sysindexes: rows and rowcnt hold the table's row count, counted when they are read.
        QStringList cols;
        for (const SystemColumn& c : t.columns) {
            const QLatin1String n(c.name);
            // rows and rowcnt are computed per row by the SQL function t_table_rows, given the
            // schema as a quoted literal (single quotes doubled) and the table id. Rows of indid
            // 255 report 0.
            if (n == QLatin1String("rowcnt") || n == QLatin1String("rows"))
                cols << QStringLiteral("CASE WHEN indid < 255 THEN t_table_rows(%1, id) ELSE 0 END AS \"%2\"")
                            .arg(u'\'' + QString(cat.schema()).replace(u'\'', QStringLiteral("''")) + u'\'', n);
            else
                cols << quoteId(n);
        }
        return QStringLiteral("(SELECT %1 FROM %2)").arg(cols.join(u','), cat.table(QStringLiteral("sysindexes")));
    }
    return cat.table(QString::fromLatin1(t.name));
}

// A linear search over systemTables, returning the first match or nullptr. The returned pointer
// refers to the static vector.
const SystemTable* findSystemTable(const QString& name)
{
    // Case is folded letter by letter: a name of another length is none of them, told without the
    // comparison. Every table a statement names is looked for here.
    const qsizetype size = name.size();
    for (const SystemTable& t : systemTables()) {
        const QLatin1String n(t.name);
        if (n.size() == size && name.compare(n, Qt::CaseInsensitive) == 0)
            return &t;
    }
    return nullptr;
}

// Parses a column type text: "varbinary(255)" gives varbinary with 255, "sysname" gives
// nvarchar(128), and "int" gives int. chopped(1) drops the closing parenthesis, and only one
// number is read.
SqlType systemColumnType(const char* type)
{
    const QString t = QString::fromLatin1(type);
    const int paren = static_cast<int>(t.indexOf(u'('));
    if (paren < 0)
        return t == u"sysname" ? SqlType::of(QStringLiteral("nvarchar"), 128) : SqlType::of(t);
    return SqlType::of(t.left(paren), t.mid(paren + 1).chopped(1).toInt());
}

void tuneConnection(sqlite::Database& db, const QString& schema)
{
    // 64 MB of page cache (a bound, not an allocation) and up to 256 MB read through
    // memory mapping: the catalogue of a large project stays in memory.
    const QString s = quoteId(schema) + QLatin1Char('.');
    db.exec(QStringLiteral("PRAGMA %1cache_size=-65536; PRAGMA %1mmap_size=268435456; PRAGMA %1synchronous=NORMAL")
                .arg(s));
}

// Keeps a reference to db, so the database must outlive the catalogue. The quoted schema prefix is
// built once here and reused by table() and userTable() for every name.
Catalog::Catalog(sqlite::Database& db, QString schema, int dbid, QString name)
    : m_db(db), m_schema(std::move(schema)), m_schemaPrefix(quoteId(m_schema) + u'.'), m_dbid(dbid),
      m_name(std::move(name))
{
}

Catalog::~Catalog() = default;

namespace {

// A look-up of the catalogue kept prepared between calls and reset when the call ends; a
// call nested in one still stepping (a function of a query) takes a statement of its own.
class Query {
public:
    // cache[sql] finds or creates the slot for this SQL text. std::map never moves its elements on
    // insert, so the slot reference held here stays valid while other queries add entries.
    Query(std::map<QString, std::unique_ptr<sqlite::Statement>>& cache, sqlite::Database& db, const QString& sql)
        : Query(cache[sql], db, sql)
    {
    }
    // A look-up of its own place, found without its text.
    Query(std::unique_ptr<sqlite::Statement>& slot, sqlite::Database& db, const QString& sql)
    {
        // Prepared on first use and then kept in the slot for later calls with the same text.
        if (!slot)
            slot = std::make_unique<sqlite::Statement>(db, sql);
        // sqlite3_stmt_busy is true while the cached statement has stepped without a reset, that
        // is, an outer caller is still reading rows from it. Resetting it here would break that
        // caller, so a one-off statement is prepared and owned by this Query instead.
        if (sqlite3_stmt_busy(slot->handle())) {
            m_own = std::make_unique<sqlite::Statement>(db, sql);
            m_st = m_own.get();
        } else {
            m_st = slot.get();
        }
    }
    // Resets and clears bindings so the cached statement is idle and holds no values for its next
    // user. Errors are swallowed because a destructor that throws during stack unwinding
    // terminates the program.
    ~Query()
    {
        try {
            m_st->reset();
            m_st->clearBindings();
        } catch (const std::exception&) {
        }
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    // The statement in use, either the cached one or the one-off in m_own.
    sqlite::Statement* operator->() { return m_st; }
    sqlite::Statement& operator*() { return *m_st; }

private:
    // Non-owning. It points into the cache slot or at m_own.
    sqlite::Statement* m_st = nullptr;
    // Set only when the cached statement was busy. It is finalised with this Query.
    std::unique_ptr<sqlite::Statement> m_own;
};

} // namespace

// Schema prefix plus the quoted name: with schema main, sysobjects gives "main"."sysobjects".
QString Catalog::table(const QString& name) const
{
    // Only a name containing a quote needs the doubling done by quoteId. Otherwise the text is
    // assembled directly into a buffer sized for prefix, name and two quotes.
    if (name.contains(u'"'))
        return m_schemaPrefix + quoteId(name);
    QString t;
    t.reserve(m_schemaPrefix.size() + name.size() + 2);
    t += m_schemaPrefix;
    t += u'"';
    t += name;
    t += u'"';
    return t;
}

// The SQLite table of user table N is named "uN": id 42 in schema main gives "main"."u42".
// indexSql, relayTable and the upgrade steps use the same naming.
QString Catalog::userTable(qint64 id) const
{
    return m_schemaPrefix + QStringLiteral("\"u") + QString::number(id) + u'"';
}

// The SQLite table of a catalogue table, with the same columns.
void createSystemTable(sqlite::Database& db, const QString& s, const SystemTable& t)
{
    // Each column's declaration comes from sqliteDeclaration of its parsed type, except
    // sysobjects.id. That column is declared INTEGER PRIMARY KEY, so the object id is the rowid:
    // look-ups by id are rowid searches, and a repeated id fails the insert.
    QStringList cols;
    for (const SystemColumn& c : t.columns) {
        QString decl = quoteId(QString::fromLatin1(c.name)) + u' ';
        if (QLatin1String(t.name) == QLatin1String("sysobjects") && QLatin1String(c.name) == QLatin1String("id"))
            decl += QStringLiteral("INTEGER PRIMARY KEY");
        else
            decl += sqliteDeclaration(systemColumnType(c.type));
        cols << decl;
    }
    db.exec(QStringLiteral("CREATE TABLE %1%2 (%3)").arg(s, quoteId(QString::fromLatin1(t.name)), cols.join(u',')));
}

// The indexes of the constraint tables.
void createConstraintIndexes(sqlite::Database& db, const QString& s)
{
    // SQLite creates an index in the schema named on the index, and its table must be in that same
    // schema, so the unqualified table names here resolve in s.
    db.exec(QStringLiteral("CREATE INDEX %1sysconstraints_id ON sysconstraints(id);"
                           "CREATE INDEX %1sysforeignkeys_fkeyid ON sysforeignkeys(fkeyid);"
                           "CREATE INDEX %1sysforeignkeys_rkeyid ON sysforeignkeys(rkeyid);")
                .arg(s));
}

namespace {

// The file's user_version from which its indexes on text are in the collation's present order
// (letters with accents next to their base letter, no longer after z).
constexpr qint64 kTextOrder = 1;
// From which its indexes on CHECKSUM and BINARY_CHECKSUM hold the values every process computes
// (before, each process hashed with a seed of its own).
constexpr qint64 kStableChecksums = 2;
// From which each nonunique nonclustered index carries the clustered index's key after its own.
constexpr qint64 kKeyInIndexes = 3;
// From which its foreign keys name the index of the key they reference (sysreferences.rkeyindid),
// its columns of a fixed-size type show that type's precision, and its view columns over NOT NULL
// columns are NOT NULL.
constexpr qint64 kCatalogueRows = 4;
// From which each table whose primary key is one integer column keeps it as the rowid.
constexpr qint64 kRowidKeys = 5;
// Turns the rowid step on. kFileVersion is then 5, the version create stamps on new files and the
// version upgrade brings older ones to.
constexpr bool kIntegerKeyAsRowid = true;
constexpr qint64 kFileVersion = kIntegerKeyAsRowid ? kRowidKeys : kCatalogueRows;

// Runs `step` once in a write transaction when the file's user_version is below `version`, then
// sets it; a file this user cannot write is left as it is.
void upgradeOnce(sqlite::Database& db, const QString& schema, qint64 version, const std::function<void()>& step)
{
    // Read once before the transaction, so that an already current file never takes the write
    // lock.
    const QString read = QStringLiteral("PRAGMA %1.user_version").arg(quoteId(schema));
    if (db.scalar(read).toLongLong() >= version)
        return;
    // BEGIN IMMEDIATE takes the write lock at once. If that fails (a read-only file or a busy
    // lock), the step is left undone and nothing is raised.
    try {
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const sqlite::Error&) {
        return;
    }
    try {
        // Read again under the lock, since another connection may have run the same step between
        // the first read and BEGIN.
        if (db.scalar(read).toLongLong() < version) {
            step();
            db.exec(QStringLiteral("PRAGMA %1.user_version = %2").arg(quoteId(schema)).arg(version));
        }
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        // Any failure rolls back both the step and the version, then rethrows. A failing ROLLBACK
        // is ignored so that the original error is the one that propagates.
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const sqlite::Error&) {
        }
        throw;
    }
}

// REINDEX of each table of `schema` that has an index whose text matches `like` or, with
// `tables`, whose own text does.
void reindexTables(sqlite::Database& db, const QString& schema, const QString& like, bool tables)
{
    // ?1 is bound once and used in both LIKE tests. With tables set, an index also counts when its
    // table's own CREATE text matches.
    const QString s = quoteId(schema) + u'.';
    QString sql = QStringLiteral("SELECT DISTINCT tbl_name FROM %1sqlite_master WHERE type = 'index' AND (sql LIKE ?1")
                      .arg(s);
    if (tables)
        sql += QStringLiteral(" OR tbl_name IN (SELECT name FROM %1sqlite_master WHERE type = 'table' AND sql LIKE ?1)")
                   .arg(s);
    sql += u')';
    QStringList names;
    {
        // Names are collected and the statement closed before any REINDEX runs, because REINDEX
        // rewrites the sqlite_master this statement is reading.
        sqlite::Statement st(db, sql);
        st.bind(1, like);
        while (st.step())
            names << st.text(0);
    }
    for (const QString& t : names)
        db.exec(QStringLiteral("REINDEX ") + s + quoteId(t));
}

// The term a nonunique nonclustered index with keys `own` adds after them when the clustered
// key is one column of an integer type, `colid`: as the server's nonclustered indexes carry the
// clustered key, ORDER BY its keys and then the key reads the index in order. Composite and
// character keys are not carried: wider entries cost every write more than the order gains.
QString clusteredTail(int colid, bool descending, const std::vector<int>& own)
{
    // Nothing is added when the clustered column is already one of the index's keys. With
    // clustered colid 1, an index on (3) gets "c1", and an index on (1, 3) gets an empty tail.
    if (std::find(own.begin(), own.end(), colid) != own.end())
        return {};
    return QStringLiteral("\"c%1\"").arg(colid) + (descending ? QStringLiteral(" DESC") : QString());
}

// Exact, case-sensitive type names. Decimal, character and other types are never carried as the
// clustered tail.
bool integerKey(const QString& typeName)
{
    return typeName == u"int" || typeName == u"bigint" || typeName == u"smallint" || typeName == u"tinyint";
}

// Each nonunique nonclustered index of `schema` made before indexes carried the clustered key,
// made again with it.
void keysIntoIndexes(sqlite::Database& db, const QString& schema)
{
    // A file without tavro_indexes has no indexes to rewrite. upgrade runs addMissingTables first,
    // so this return only matters when that could not write.
    const QString s = quoteId(schema) + u'.';
    if (db.scalar(QStringLiteral("SELECT 1 FROM %1sqlite_master WHERE type = 'table' AND name = 'tavro_indexes'").arg(s))
            .isNull())
        return;
    // One index to rewrite: its table, indid, SQLite index name and CREATE text, plus the
    // clustered key's column and direction.
    struct Target {
        qint64 id = 0;
        int indid = 0;
        QString name, sql;
        int colid = 0;
        bool descending = false;
    };
    // The query's args fill %2 to %4 in order. It selects indexes that are neither unique,
    // clustered nor statistics (status & %2 = 0), on tables whose indid-1 index is clustered and
    // not statistics. That clustered index must have exactly one key, a stored, non-computed
    // column of the listed xtypes.
    std::vector<Target> targets;
    {
        // The tables whose clustered index has one key, a stored column of an integer type.
        sqlite::Statement st(
            db, QStringLiteral("SELECT i.id, i.indid, m.name, m.sql, k.colid, k.descending FROM %1tavro_indexes i JOIN "
                               "%1sqlite_master m ON m.type = 'index' AND m.name = 'x' || i.id || '_' || i.indid JOIN "
                               "%1tavro_indexes c ON c.id = i.id AND c.indid = 1 AND (c.status & %3) = %4 JOIN "
                               "%1tavro_indexkeys k ON k.id = c.id AND k.indid = 1 JOIN %1syscolumns col ON col.id = "
                               "k.id AND col.colid = k.colid AND col.number = 0 WHERE (i.status & %2) = 0 AND "
                               "(SELECT count(*) FROM %1tavro_indexkeys n WHERE n.id = c.id AND n.indid = 1) = 1 AND "
                               "col.xtype IN (48, 52, 56, 127) AND coalesce(col.iscomputed, 0) = 0")
                    .arg(s)
                    .arg(kIndexUnique | kIndexClustered | kIndexStatistics)
                    .arg(kIndexClustered | kIndexStatistics)
                    .arg(kIndexClustered));
        // All targets are read before any index is touched, since each rewrite drops and recreates
        // rows of sqlite_master.
        while (st.step())
            targets.push_back(Target{st.int64(0), st.int32(1), st.text(2), st.text(3), st.int32(4), st.int32(5) != 0});
    }
    for (const Target& t : targets) {
        std::vector<int> own;
        {
            // The index's own key columns, so clusteredTail can leave out a clustered column that
            // is already there.
            sqlite::Statement st(db, QStringLiteral("SELECT colid FROM %1tavro_indexkeys WHERE id = ? AND indid = ?").arg(s));
            st.bind(1, t.id);
            st.bind(2, qint64(t.indid));
            while (st.step())
                own.push_back(st.int32(0));
        }
        const QString tail = clusteredTail(t.colid, t.descending, own);
        if (tail.isEmpty())
            continue;
        // CREATE INDEX "x.." ON "u.." (keys): the tail before the closing parenthesis, made in the file's schema.
        QString sql = t.sql;
        // Puts ",tail" before the final parenthesis: CREATE INDEX "x7_2" ON "u7" ("c3") becomes
        // ... ("c3","c1").
        sql.insert(sql.lastIndexOf(u')'), u',' + tail);
        // The stored CREATE text has no schema. Inserting the prefix after "INDEX " recreates the
        // index in this file's schema and not in main.
        sql.insert(sql.indexOf(QLatin1String("INDEX "), 0, Qt::CaseInsensitive) + 6, s);
        // The old index is dropped first because the new one keeps the same name.
        db.exec(QStringLiteral("DROP INDEX %1%2").arg(s, quoteId(t.name)));
        db.exec(sql);
    }
}

// Each table of `schema` whose primary key is one integer column, made again with the key as its rowid.
void keysIntoRowids(sqlite::Database& db, const QString& schema)
{
    // A file without the index tables has no keys recorded, so there is nothing to rebuild.
    const QString s = quoteId(schema) + u'.';
    if (db.scalar(QStringLiteral("SELECT 1 FROM %1sqlite_master WHERE type = 'table' AND name = 'tavro_indexes'").arg(s))
            .isNull())
        return;
    // A throwaway Catalog gives this step rowidKey, rowidAlias and relayTable. Its dbid 0 and
    // empty name are not used by those calls.
    Catalog cat(db, schema, 0, QString());
    std::vector<qint64> tables;
    {
        // User tables that have a SQLite table named "u" + id. All ids are read before relayTable
        // rewrites any table.
        sqlite::Statement st(db, QStringLiteral("SELECT o.id FROM %1sysobjects o JOIN %1sqlite_master m ON m.type = 'table' "
                                                "AND m.name = 'u' || o.id WHERE o.xtype = 'U'")
                                     .arg(s));
        while (st.step())
            tables.push_back(st.int64(0));
    }
    // Only a table whose single integer primary key qualifies (rowidKey) but is not yet declared
    // as the rowid alias is rebuilt, so a second run does nothing.
    for (const qint64 id : tables)
        if (cat.rowidKey(id) != 0 && cat.rowidAlias(id) == 0)
            cat.relayTable(id);
}

// The rows an earlier version wrote otherwise than CREATE writes them now.
void correctRows(sqlite::Database& db, const QString& schema)
{
    // A throwaway Catalog over the schema, used here for qualified table names and key and index
    // look-ups.
    Catalog cat(db, schema, 0, QString());
    // A fixed-size type's column has the type's precision, never its length (an int 10, not 4).
    for (const TypeInfo& t : builtinTypes()) {
        // String, binary and decimal columns keep their own prec. Every other built-in type has
        // its prec set to that type's xprec.
        const ValueKind kind = SqlType::of(QString::fromLatin1(t.name)).kind();
        if (kind == ValueKind::String || kind == ValueKind::Binary || kind == ValueKind::Decimal)
            continue;
        // IS NOT also catches a NULL prec, and it skips rows that already hold the value, so only
        // wrong rows are rewritten.
        db.scalar(QStringLiteral("UPDATE %1 SET prec = ?1 WHERE xtype = ?2 AND prec IS NOT ?1")
                      .arg(cat.table(QStringLiteral("syscolumns"))),
                  qint64(t.xprec), qint64(t.xtype));
    }
    // A foreign key names the index of the key it references: the primary key when its columns
    // match, else the first UNIQUE constraint that does.
    std::vector<std::pair<qint64, qint64>> references;
    {
        sqlite::Statement st(db,
                             QStringLiteral("SELECT constid, rkeyid FROM %1").arg(cat.table(QStringLiteral("sysreferences"))));
        while (st.step())
            references.emplace_back(st.int64(0), st.int64(1));
    }
    // For each foreign key, the referenced columns are sorted so that a key declared in another
    // column order still matches.
    for (const auto& [constid, rkeyid] : references) {
        std::vector<int> refColids;
        {
            sqlite::Statement st(db, QStringLiteral("SELECT rkey FROM %1 WHERE constid = ? ORDER BY keyno")
                                         .arg(cat.table(QStringLiteral("sysforeignkeys"))));
            st.bind(1, constid);
            while (st.step())
                refColids.push_back(st.int32(0));
        }
        std::sort(refColids.begin(), refColids.end());
        std::optional<Catalog::Key> referenced;
        for (const Catalog::Key& key : cat.keys(rkeyid)) {
            std::vector<int> kc = key.colids;
            std::sort(kc.begin(), kc.end());
            // The first matching key wins, except that a primary key always replaces a matching
            // unique key. A reference matching no key is left as it is.
            if (kc == refColids && (!referenced || (key.kind == u"PK" && referenced->kind != u"PK")))
                referenced = key;
        }
        if (!referenced)
            continue;
        // rkeyindid becomes the indid of the index whose keyId is the chosen key.
        for (const Catalog::Index& ix : cat.indexes(rkeyid))
            if (ix.keyId == referenced->id)
                db.scalar(QStringLiteral("UPDATE %1 SET rkeyindid = ? WHERE constid = ?")
                              .arg(cat.table(QStringLiteral("sysreferences"))),
                          qint64(ix.indid), constid);
    }
    // The third correction, the NOT NULL view columns, is done by markViewColumnsNotNull on the
    // same catalogue.
    markViewColumnsNotNull(db, cat);
}

} // namespace

// Builds a fresh catalogue in schema and stamps it with the current file version, so that upgrade
// finds nothing to do. The order is: system tables, their indexes and the tavro_ state tables,
// then the index views, then master's extras and a random first id. Last come sysobjects rows for
// the system tables, systypes rows, and the default users and roles.
void Catalog::create(sqlite::Database& db, const QString& schema, bool master, const QByteArray& ownerSid)
{
    const QString s = quoteId(schema) + u'.';
    // user_version is set first, so nothing written later is treated as an older file.
    db.exec(QStringLiteral("PRAGMA %1user_version = %2").arg(s).arg(kFileVersion));
    for (const SystemTable& t : systemTables()) {
        if (t.masterOnly && !master)
            continue;
        // The index views are made after the tables, because their SQL reads sysobjects,
        // syscolumns and the tavro_ index tables.
        if (isIndexView(t.name) || isDerivedTable(t.name))
            continue; // views over the index tables below; the others are made when read
        createSystemTable(db, s, t);
    }
    // tavro_ids records every object id handed out, tavro_identity holds identity seeds and
    // current values, and tavro_keys holds primary and unique keys with their column ids as
    // comma-joined text.
    db.exec(QStringLiteral("CREATE INDEX %1sysobjects_name ON sysobjects(name, uid, xtype, category);"
                           "CREATE INDEX %1sysobjects_parent ON sysobjects(parent_obj);"
                           "CREATE INDEX %1syscolumns_id ON syscolumns(id, colid);"
                           "CREATE UNIQUE INDEX %1sysusers_uid ON sysusers(uid);"
                           "CREATE INDEX %1sysusers_name ON sysusers(name);"
                           "CREATE INDEX %1syscomments_id ON syscomments(id, colid);"
                           "CREATE INDEX %1sysprotects_id ON sysprotects(id);"
                           "CREATE TABLE %1tavro_state(key TEXT PRIMARY KEY, value);"
                           "CREATE TABLE %1tavro_ids(id INTEGER PRIMARY KEY);"
                           "CREATE TABLE %1tavro_identity(id INTEGER PRIMARY KEY, seed INT, increment INT, "
                           "current INT);"
                           "CREATE TABLE %1tavro_keys(id INTEGER PRIMARY KEY, tableid INT, kind TEXT, colids TEXT);")
                .arg(s));
    createConstraintIndexes(db, s);
    createIndexTables(db, s);
    if (master)
        db.exec(QStringLiteral("CREATE UNIQUE INDEX %1sysdatabases_name ON sysdatabases(name);"
                               "CREATE UNIQUE INDEX %1syslogins_name ON syslogins(name);"
                               "CREATE TABLE %1tavro_passwords(sid BLOB PRIMARY KEY, hash TEXT NOT NULL);")
                    .arg(s));

    // The first id is random, so that databases do not share their ids.
    std::random_device rd;
    // rd() % (kIdHigh - kIdLow) + kIdLow lies in [1000, 2147483647): a draw of 5 gives 1005. The
    // modulus fits an unsigned int, so the cast does not truncate it.
    const qint64 first = kIdLow + static_cast<qint64>(rd() % static_cast<unsigned>(kIdHigh - kIdLow));
    db.scalar(QStringLiteral("INSERT INTO %1tavro_state(key, value) VALUES ('lastid', ?)").arg(s), first);
    // Only master gets a text key here. serverKey always reads it from main.
    if (master)
        db.scalar(QStringLiteral("INSERT INTO %1tavro_state(key, value) VALUES ('text_key', ?)").arg(s), newServerKey());

    const QString created = now();
    // Every non-derived system table gets a sysobjects row, including the two index views. The
    // one-letter xtype of the table list is stored padded: 'S ' or 'V '.
    for (const SystemTable& t : systemTables()) {
        if ((t.masterOnly && !master) || isDerivedTable(t.name))
            continue;
        const QString xtype = t.xtype == 'S' ? QStringLiteral("S ") : QStringLiteral("V ");
        db.scalar(QStringLiteral("INSERT INTO %1sysobjects(name, id, xtype, uid, info, status, base_schema_ver, "
                                 "replinfo, parent_obj, crdate, ftcatid, schema_ver, stats_schema_ver, type, userstat, "
                                 "sysstat, indexdel, refdate, version, deltrig, instrig, updtrig, seltrig, category, "
                                 "cache) VALUES (?, ?, ?, 1, 0, 0, 0, 0, 0, ?, 0, 0, 0, ?, 1, 0, 0, ?, 0, 0, 0, 0, 0, "
                                 "2, 0)")
                      .arg(s),
                  QString::fromLatin1(t.name), qint64(t.id), xtype, created, xtype, created);
    }

    // One systypes row per built-in type. The text types get a collation id and name, and sysname
    // alone disallows NULLs. prec is xprec when the type has one, else its length, and scale is
    // set only alongside an xprec.
    for (const TypeInfo& t : builtinTypes()) {
        const bool text = QByteArrayView(t.name) == "char" || QByteArrayView(t.name) == "varchar"
                          || QByteArrayView(t.name) == "nchar" || QByteArrayView(t.name) == "nvarchar"
                          || QByteArrayView(t.name) == "text" || QByteArrayView(t.name) == "ntext"
                          || QByteArrayView(t.name) == "sysname";
        db.scalar(QStringLiteral("INSERT INTO %1systypes(name, xtype, status, xusertype, length, xprec, xscale, "
                                 "tdefault, domain, uid, reserved, collationid, usertype, variable, allownulls, type, "
                                 "printfmt, prec, scale, collation) VALUES (?, ?, 0, ?, ?, ?, ?, 0, 0, 4, 0, ?, 0, ?, "
                                 "?, 0, NULL, ?, ?, ?)")
                      .arg(s),
                  QString::fromLatin1(t.name), qint64(t.xtype), qint64(t.xusertype), qint64(t.length),
                  qint64(t.xprec), qint64(t.xscale), text ? QVariant(qint64(872468488)) : QVariant(),
                  qint64(t.variable ? 1 : 0), qint64(QByteArrayView(t.name) == "sysname" ? 0 : 1),
                  qint64(t.xprec != 0 ? t.xprec : t.length), t.xprec != 0 ? QVariant(qint64(t.xscale)) : QVariant(),
                  text ? QVariant(QStringLiteral("SQL_Latin1_General_CP1_CI_AS")) : QVariant());
    }

    // A role row has status 0, gid equal to its own uid, islogin 0 and issqlrole 1. A user row has
    // status 2, gid 0, islogin 1 and issqluser 1. access sets hasdbaccess, and ntname sets
    // isntuser.
    auto user = [&](int uid, const QString& name, const QVariant& sid, bool role, bool access, bool ntname) {
        db.scalar(QStringLiteral("INSERT INTO %1sysusers(uid, status, name, sid, roles, createdate, updatedate, "
                                 "altuid, password, gid, environ, hasdbaccess, islogin, isntname, isntgroup, isntuser, "
                                 "issqluser, isaliased, issqlrole, isapprole) VALUES (?, ?, ?, ?, NULL, ?, ?, NULL, "
                                 "NULL, ?, NULL, ?, ?, 0, 0, ?, ?, 0, ?, 0)")
                      .arg(s),
                  qint64(uid), qint64(role ? 0 : 2), name, sid, created, created, qint64(role ? uid : 0),
                  qint64(access ? 1 : 0), qint64(role ? 0 : 1), qint64(ntname ? 1 : 0), qint64(role ? 0 : 1),
                  qint64(role ? 1 : 0));
    };
    user(kUidPublic, QStringLiteral("public"), QVariant(), true, false, false);
    user(kUidDbo, QStringLiteral("dbo"), QVariant(ownerSid), false, true, false);
    // guest has database access only in master. Its sid is a single zero byte, where public and
    // the schema users have none.
    user(kUidGuest, QStringLiteral("guest"), QVariant(QByteArray(1, '\0')), false, master, false);
    user(3, QStringLiteral("INFORMATION_SCHEMA"), QVariant(), false, false, false);
    user(4, QStringLiteral("system_function_schema"), QVariant(), false, false, false);
    // The fixed role uids written into every new database.
    const std::pair<int, const char*> roles[] = {
        {16384, "db_owner"},          {16385, "db_accessadmin"},    {16386, "db_securityadmin"},
        {16387, "db_ddladmin"},       {16389, "db_backupoperator"}, {16390, "db_datareader"},
        {16391, "db_datawriter"},     {16392, "db_denydatareader"}, {16393, "db_denydatawriter"}};
    for (const auto& [uid, name] : roles)
        user(uid, QString::fromLatin1(name), QVariant(), true, false, false);
    // Makes uid 1 a member of 16384, which is db_owner in the list above.
    db.scalar(QStringLiteral("INSERT INTO %1sysmembers(memberuid, groupuid) VALUES (1, 16384)").arg(s));
}

// True once user_version reaches kTextOrder, meaning text indexes already follow the present
// collation order.
bool Catalog::textInOrder(sqlite::Database& db, const QString& schema)
{
    return db.scalar(QStringLiteral("PRAGMA %1.user_version").arg(quoteId(schema))).toLongLong() >= kTextOrder;
}

// Rebuilds every table with an index, or a table definition, whose SQL text contains TCI, then
// stamps version 1.
void Catalog::reorderText(sqlite::Database& db, const QString& schema)
{
    upgradeOnce(db, schema, kTextOrder, [&] { reindexTables(db, schema, QStringLiteral("%TCI%"), true); });
}

void Catalog::rehashChecksums(sqlite::Database& db, const QString& schema)
{
    // Version steps must run in order. upgradeOnce stamps its own version, so running step 2 first
    // would stamp 2, and the text reindex of step 1 would then be skipped for good.
    reorderText(db, schema);
    upgradeOnce(db, schema, kStableChecksums,
                [&] { reindexTables(db, schema, QStringLiteral("%checksum(%"), false); });
}

void Catalog::upgrade(sqlite::Database& db, const QString& schema)
{
    // Read once: steps 1 and 2 run, and steps 3 to 5 are attempted, only for a file below the
    // current version.
    const bool earlier = db.scalar(QStringLiteral("PRAGMA %1.user_version").arg(quoteId(schema))).toLongLong() < kFileVersion;
    if (earlier)
        rehashChecksums(db, schema);
    // Runs for every file, since its check is two cheap look-ups. It comes before steps 3 to 5
    // because they read tavro_indexes and sysconstraints.
    addMissingTables(db, schema);
    // Each upgradeOnce call rechecks its own version, so a file that stopped part way resumes at
    // the first step it lacks.
    if (earlier) {
        upgradeOnce(db, schema, kKeyInIndexes, [&] { keysIntoIndexes(db, schema); });
        upgradeOnce(db, schema, kCatalogueRows, [&] { correctRows(db, schema); });
        if (kIntegerKeyAsRowid)
            upgradeOnce(db, schema, kRowidKeys, [&] { keysIntoRowids(db, schema); });
    }
}

void Catalog::addMissingTables(sqlite::Database& db, const QString& schema)
{
    // A file made by an earlier version lacks the index and constraint tables.
    const QString s = quoteId(schema) + u'.';
    // True when sqlite_master of this schema has no table of that name.
    auto missing = [&](const char* table) {
        return db.scalar(QStringLiteral("SELECT 1 FROM %1sqlite_master WHERE type = 'table' AND name = ?").arg(s),
                         QString::fromLatin1(table))
            .isNull();
    };
    // The two tables checked stand for their groups: tavro_indexes for the index tables and views,
    // and sysconstraints for the constraint tables.
    auto anyMissing = [&] { return missing("tavro_indexes") || missing("sysconstraints"); };
    if (!anyMissing())
        return;
    // A lock that cannot be taken leaves the file as it is and raises nothing, like upgradeOnce.
    try {
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
    } catch (const sqlite::Error&) {
        return; // a file this user cannot write: it stays as it is, without indexes and constraints
    }
    try {
        const QString created = now();
        // INSERT OR IGNORE, because the object id is sysobjects' primary key and the row may
        // already be there.
        auto registerTable = [&](const SystemTable& t) {
            db.scalar(QStringLiteral("INSERT OR IGNORE INTO %1sysobjects(name, id, xtype, uid, info, status, "
                                     "base_schema_ver, replinfo, parent_obj, crdate, ftcatid, schema_ver, "
                                     "stats_schema_ver, type, userstat, sysstat, indexdel, refdate, version, "
                                     "deltrig, instrig, updtrig, seltrig, category, cache) VALUES (?, ?, 'S ', 1, "
                                     "0, 0, 0, 0, 0, ?, 0, 0, 0, 'S ', 1, 0, 0, ?, 0, 0, 0, 0, 0, 2, 0)")
                          .arg(s),
                      QString::fromLatin1(t.name), qint64(t.id), created, created);
        };
        // Another connection may have done it meanwhile: look again inside the transaction.
        if (missing("tavro_indexes")) {
            // Creates tavro_indexes, tavro_indexkeys and both views, then registers only the two
            // views in sysobjects.
            createIndexTables(db, s);
            for (const SystemTable& t : systemTables())
                if (isIndexView(t.name))
                    registerTable(t);
        }
        if (missing("sysconstraints")) {
            // Every non-master, non-view, non-derived system table still absent is made and
            // registered, which covers the constraint tables and any other missing catalogue
            // table.
            for (const SystemTable& t : systemTables())
                if (!t.masterOnly && !isIndexView(t.name) && !isDerivedTable(t.name) && missing(t.name)) {
                    createSystemTable(db, s, t);
                    registerTable(t);
                }
            createConstraintIndexes(db, s);
        }
        db.exec(QStringLiteral("COMMIT"));
    } catch (...) {
        try {
            db.exec(QStringLiteral("ROLLBACK"));
        } catch (const sqlite::Error&) {
        }
        throw;
    }
}

namespace {

// The columns an ObjectRow is read from, of sysobjects o and sysusers u.
constexpr const char* kObjectRowSql = "SELECT o.id, o.name, o.uid, u.name, o.xtype, o.parent_obj, o.category, "
                                      "o.status FROM %1 o LEFT JOIN %2 u ON u.uid = o.uid WHERE ";

} // namespace

// The SQL of each kind of look-up is built on first use, because it names this catalogue's schema.
// The Prepared entry then keeps both the text and its statement slot for Query.
Catalog::Prepared& Catalog::lookup(Lookup which)
{
    // Made the first time, with the names of this catalogue's tables in their text.
    Prepared& p = m_lookups[static_cast<std::size_t>(which)];
    // An empty sql marks a Prepared entry that has not been built yet. Every kind sets a non-empty
    // text.
    if (p.sql.isEmpty()) {
        const auto objectRows = [this] {
            return QString::fromLatin1(kObjectRowSql)
                .arg(table(QStringLiteral("sysobjects")), table(QStringLiteral("sysusers")));
        };
        switch (which) {
        case Lookup::ObjectById: p.sql = objectRows() + QStringLiteral("o.id = ?"); break;
        case Lookup::ObjectByName: p.sql = objectRows() + QStringLiteral("o.name = ? AND o.uid = ?"); break;
        case Lookup::Columns:
            // A computed column's expression is joined from its syscomments rows, which
            // insertTableColumn writes under number = colid. Other columns get NULL there.
            p.sql = QStringLiteral("SELECT c.name, c.colid, c.xusertype, c.length, c.xprec, c.xscale, "
                                   "c.isnullable, c.colstat, c.cdefault, c.xtype, c.domain, CASE WHEN c.iscomputed "
                                   "= 1 THEN (SELECT group_concat(m.text, '') FROM %2 m WHERE m.id = c.id AND "
                                   "m.number = c.colid) END FROM %1 c WHERE c.id = ? AND c.number = 0 ORDER BY "
                                   "c.colid")
                        .arg(table(QStringLiteral("syscolumns")), table(QStringLiteral("syscomments")));
            break;
        }
    }
    return p;
}

namespace {

// Column positions match kObjectRowSql. The owner is the joined sysusers name, so it is empty or
// NULL when the uid has no user row.
ObjectRow objectRow(const sqlite::Statement& st)
{
    ObjectRow r;
    r.id = st.int64(0);
    r.name = st.text(1);
    r.uid = st.int32(2);
    r.owner = st.text(3);
    // Stored xtypes are padded to two characters, so 'U ' is read as "U".
    r.xtype = st.text(4).trimmed();
    r.parent = st.int64(5);
    r.category = st.int32(6);
    r.status = st.int32(7);
    return r;
}

} // namespace

// Uses the cached ObjectById statement through Query, so a nested call while it is stepping gets
// its own statement.
std::optional<ObjectRow> Catalog::loadObjectById(qint64 id)
{
    Prepared& p = lookup(Lookup::ObjectById);
    Query st(p.statement, m_db, p.sql);
    st->bind(1, id);
    if (!st->step())
        return std::nullopt;
    return objectRow(*st);
}

// With an owner given, only that owner's object is looked at, and an unknown owner gives nullopt.
// Without one, the current user's object comes first, then dbo's. A user who is dbo looks only
// once.
std::optional<ObjectRow> Catalog::loadFindObject(const QString& owner, const QString& name, int currentUid)
{
    auto lookup = [&](int uid) -> std::optional<ObjectRow> {
        Prepared& p = this->lookup(Lookup::ObjectByName);
        Query st(p.statement, m_db, p.sql);
        st->bind(1, name);
        st->bind(2, qint64(uid));
        if (!st->step())
            return std::nullopt;
        return objectRow(*st);
    };
    if (!owner.isEmpty()) {
        const auto u = userByName(owner);
        if (!u)
            return std::nullopt;
        return lookup(u->uid);
    }
    if (currentUid != kUidDbo)
        if (auto r = lookup(currentUid))
            return r;
    return lookup(kUidDbo);
}

// Reads the rows in colid order and turns each one into a ColumnRow.
std::vector<ColumnRow> Catalog::loadColumns(qint64 tableId)
{
    Prepared& p = lookup(Lookup::Columns);
    Query st(p.statement, m_db, p.sql);
    st->bind(1, tableId);
    std::vector<ColumnRow> cols;
    while (st->step()) {
        ColumnRow c;
        c.name = st->text(0);
        c.colid = st->int32(1);
        // The built-in type is the one whose xusertype matches. The loop does not stop, so the
        // last match in builtinTypes wins.
        const int xusertype = st->int32(2);
        const int length = st->int32(3);
        QString typeName;
        for (const TypeInfo& t : builtinTypes())
            if (t.xusertype == xusertype)
                typeName = QString::fromLatin1(t.name);
        // A user-defined type: its system type is the one of the same xtype.
        const int xtype = st->int32(9);
        // A user-defined type's xusertype matches no built-in type, so the type is found through
        // the column's xtype.
        if (typeName.isEmpty())
            for (const TypeInfo& t : builtinTypes())
                if (t.xusertype == xtype)
                    typeName = QString::fromLatin1(t.name);
        if (typeName == u"sysname")
            c.type = SqlType::of(QStringLiteral("nvarchar"), 128);
        else
            c.type = SqlType::of(typeName, length, st->int32(4), st->int32(5));
        // nchar and nvarchar lengths are stored in bytes and turned into characters: a stored 20
        // gives 10.
        if (typeName == u"nchar" || typeName == u"nvarchar")
            c.type.length = length / 2;
        // Only user-defined types have an xusertype differing from xtype and above 256. Their id
        // is kept so the type can be named again.
        if (xusertype != xtype && xusertype > 256)
            c.type.userType = xusertype;
        c.nullable = st->int32(6) != 0;
        // Bit 1 of colstat marks identity, as insertTableColumn writes it. cdefault is the default
        // object and domain the rule object.
        c.identity = (st->int32(7) & 1) != 0;
        c.defaultId = st->int64(8);
        c.ruleId = st->int64(10);
        c.computed = st->text(11);
        cols.push_back(c);
    }
    return cols;
}

// The statement is cached under its SQL text in m_statements. issqlrole + isapprole is nonzero for
// any kind of role.
std::optional<UserRow> Catalog::loadUserByName(const QString& name)
{
    Query st(m_statements, m_db, QStringLiteral("SELECT uid, name, sid, issqlrole + isapprole, hasdbaccess FROM %1 "
                                              "WHERE name = ?")
                                   .arg(table(QStringLiteral("sysusers"))));
    st->bind(1, name);
    if (!st->step())
        return std::nullopt;
    return UserRow{st->int32(0), st->text(1), st->blob(2), st->int32(3) != 0, st->int32(4) != 0};
}

std::optional<UserRow> Catalog::loadUserByUid(int uid)
{
    Query st(m_statements, m_db, QStringLiteral("SELECT uid, name, sid, issqlrole + isapprole, hasdbaccess FROM %1 "
                                              "WHERE uid = ?")
                                   .arg(table(QStringLiteral("sysusers"))));
    st->bind(1, qint64(uid));
    if (!st->step())
        return std::nullopt;
    return UserRow{st->int32(0), st->text(1), st->blob(2), st->int32(3) != 0, st->int32(4) != 0};
}

// Roles are excluded, so a sid maps only to a user row. create gives public and the role rows no
// sid at all.
std::optional<UserRow> Catalog::loadUserBySid(const QByteArray& sid)
{
    Query st(m_statements, m_db, QStringLiteral("SELECT uid, name, sid, issqlrole + isapprole, hasdbaccess FROM %1 "
                                              "WHERE sid = ? AND issqlrole = 0 AND isapprole = 0")
                                   .arg(table(QStringLiteral("sysusers"))));
    st->bind(1, sid);
    if (!st->step())
        return std::nullopt;
    return UserRow{st->int32(0), st->text(1), st->blob(2), st->int32(3) != 0, st->int32(4) != 0};
}

// Same lazy build as lookup(), for the statements that newObjectId and the insert methods use
// most.
Catalog::Prepared& Catalog::write(Write which)
{
    Prepared& p = m_writes[static_cast<std::size_t>(which)];
    if (!p.sql.isEmpty())
        return p;
    switch (which) {
    case Write::LastId:
        p.sql = QStringLiteral("SELECT value FROM %1 WHERE key = 'lastid'").arg(table(QStringLiteral("tavro_state")));
        break;
    case Write::TakeId:
        // Taken when neither handed out before nor used by an object.
        p.sql = QStringLiteral("INSERT OR IGNORE INTO %1(id) SELECT ?1 WHERE NOT EXISTS (SELECT 1 FROM %2 WHERE id = ?1)")
                    .arg(table(QStringLiteral("tavro_ids")), table(QStringLiteral("sysobjects")));
        break;
    case Write::SetLastId:
        p.sql = QStringLiteral("UPDATE %1 SET value = ? WHERE key = 'lastid'").arg(table(QStringLiteral("tavro_state")));
        break;
    case Write::Object:
        p.sql = QStringLiteral("INSERT INTO %1(name, id, xtype, uid, info, status, base_schema_ver, replinfo, "
                               "parent_obj, crdate, ftcatid, schema_ver, stats_schema_ver, type, userstat, sysstat, "
                               "indexdel, refdate, version, deltrig, instrig, updtrig, seltrig, category, cache) "
                               "VALUES (?, ?, ?, ?, 0, ?, 0, 0, ?, ?, 0, 0, 0, ?, 0, 0, 0, ?, 0, 0, 0, 0, 0, ?, 0)")
                    .arg(table(QStringLiteral("sysobjects")));
        break;
    // ?4 is bound once as UTF-8 bytes and fills both ctext and, through CAST, the text column, so
    // the text is converted once.
    case Write::Text:
        p.sql = QStringLiteral("INSERT INTO %1(id, number, colid, status, ctext, texttype, language, encrypted, "
                               "compressed, text) VALUES (?1, ?2, ?3, 0, ?4, 2, 0, 0, 0, CAST(?4 AS TEXT))")
                    .arg(table(QStringLiteral("syscomments")));
        break;
    case Write::Column:
        p.sql = QStringLiteral("INSERT INTO %1(name, id, xtype, typestat, xusertype, length, xprec, xscale, colid, "
                               "xoffset, bitpos, reserved, colstat, cdefault, domain, number, colorder, autoval, "
                               "offset, collationid, language, status, type, usertype, printfmt, prec, scale, "
                               "iscomputed, isoutparam, isnullable, collation) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, "
                               "0, 0, 0, ?, ?, 0, ?, ?, NULL, 0, ?, 0, ?, ?, ?, NULL, ?, ?, ?, ?, ?, ?)")
                    .arg(table(QStringLiteral("syscolumns")));
        break;
    case Write::IdStands:
        p.sql = QStringLiteral("SELECT 1 FROM %1 WHERE id = ?").arg(table(QStringLiteral("tavro_ids")));
        break;
    case Write::DataVersion: p.sql = QStringLiteral("PRAGMA %1.data_version").arg(quoteId(m_schema)); break;
    }
    return p;
}

// Takes a fresh id from newObjectId, then writes the row with it.
qint64 Catalog::insertObject(const QString& name, int uid, const QString& xtype, qint64 parent, int category,
                             int status)
{
    const qint64 id = newObjectId();
    insertObjectRow(id, name, uid, xtype, parent, category, status);
    return id;
}

// For an object whose id is chosen by the caller: no id is taken from the sequence, and parent,
// category and status are 0.
void Catalog::insertObjectAs(qint64 id, const QString& name, int uid, const QString& xtype)
{
    insertObjectRow(id, name, uid, xtype, 0, 0, 0);
}

void Catalog::insertObjectRow(qint64 id, const QString& name, int uid, const QString& xtype, qint64 parent,
                              int category, int status)
{
    // While a ModuleWrites is active, the first row whose name equals the module's name under the
    // catalogue's comparison gives it its id. Any other row marks it as covering other objects,
    // and forgetLookups then drops every kept look-up instead of only the module's.
    if (ModuleWrites* w = m_moduleWrites) {
        if (w->m_id == 0 && compareText(w->m_name, name) == 0)
            w->m_id = id;
        else
            w->m_other = true;
    }
    // xtype is padded to two characters ("U" becomes "U "), and the type column is 'K ' for both
    // PK and UQ.
    const QString padded = xtype.leftJustified(2, u' ');
    QString type = padded;
    if (xtype == u"PK" || xtype == u"UQ")
        type = QStringLiteral("K ");
    const QString created = now();
    Prepared& p = write(Write::Object);
    Query st(p.statement, m_db, p.sql);
    // Binding order follows the placeholders of Write::Object: name, id, xtype, uid, status,
    // parent_obj, crdate, type, refdate, category.
    st->bindAll(name, id, padded, qint64(uid), qint64(status), parent, created, type, created, qint64(category));
    st->exec();
}

// Writes the text as rows of at most 4000 characters with colid 1, 2, ... A text of 9000
// characters gives three rows of 4000, 4000 and 1000. The encryption key is fetched, and made if
// absent, once before the loop.
void Catalog::insertText(qint64 id, const QString& text, int number, bool encrypted)
{
    const QByteArray key = encrypted ? serverKey(true) : QByteArray();
    int colid = 1;
    // The colid == 1 condition makes the loop run once for an empty text, so an empty module still
    // has one row with colid 1. The break below then ends the loop.
    for (qsizetype pos = 0; pos < text.size() || colid == 1; pos += 4000, ++colid) {
        if (encrypted) {
            // An encrypted text is kept sealed in ctext only: no column shows it.
            m_db.scalar(QStringLiteral("INSERT INTO %1(id, number, colid, status, ctext, texttype, language, encrypted, "
                                       "compressed, text) VALUES (?, ?, ?, 0, ?, 6, 0, 1, 0, NULL)")
                            .arg(table(QStringLiteral("syscomments"))),
                        id, qint64(number), qint64(colid), sealed(key, text.mid(pos, 4000)));
        } else {
            // The text is the same UTF-8 as ctext: converted once, not a second time for its own binding.
            const QByteArray part = QStringView(text).mid(pos, qMin<qsizetype>(4000, text.size() - pos)).toUtf8();
            Prepared& p = write(Write::Text);
            Query st(p.statement, m_db, p.sql);
            st->bindAll(id, qint64(number), qint64(colid), part);
            st->exec();
        }
        // Without this break, an empty text would loop again with colid 2, because pos < size
        // stays false while colid == 1 no longer holds.
        if (text.isEmpty())
            break;
    }
}

// Reads text_key from main.tavro_state whatever this catalogue's schema is. With make false, a
// missing key gives an empty array. With make true, a new key is stored and returned.
QByteArray Catalog::serverKey(bool make)
{
    // Kept in master, where no statement of a user reaches; a server made before it gets one when needed.
    const QVariant key = m_db.scalar(QStringLiteral("SELECT value FROM main.tavro_state WHERE key = 'text_key'"));
    if (!key.isNull() || !make)
        return key.toByteArray();
    const QByteArray made = newServerKey();
    m_db.scalar(QStringLiteral("INSERT INTO main.tavro_state(key, value) VALUES ('text_key', ?)"), made);
    return made;
}

// True when the first text of the object (number 0) is stored encrypted.
bool Catalog::encrypted(qint64 id)
{
    return !m_db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE id = ? AND number = 0 AND encrypted = 1")
                            .arg(table(QStringLiteral("syscomments"))),
                        id)
                .isNull();
}

// Children with children of their own are dropped first, each by its own recursive call. The
// object and its remaining children are then deleted two ids at a time. With object 10 and
// children 11, 12 (leaves) and 13 (with children), 13 goes first, then {10, 11}, then {12}.
void Catalog::dropObject(qint64 id)
{
    // The object goes with its dependents (kept prepared: #tables are dropped often); a catalogue
    // table read whole for them is read once for two of them. A dependent with dependents of its
    // own goes first, by itself.
    std::vector<qint64> family{id};
    std::vector<qint64> parents;
    {
        // Each child comes back with a flag saying whether it has children of its own, which
        // decides between recursion and the batch.
        Query st(m_statements, m_db, QStringLiteral("SELECT o.id, EXISTS (SELECT 1 FROM %1 c WHERE c.parent_obj = o.id) "
                                                  "FROM %1 o WHERE o.parent_obj = ?")
                                       .arg(table(QStringLiteral("sysobjects"))));
        st->bind(1, id);
        while (st->step())
            (st->int64(1) != 0 ? parents : family).push_back(st->int64(0));
    }
    for (qint64 d : parents)
        dropObject(d);
    // Two ids at a time: a list of two is compared in place, where a longer one (or one an index is
    // searched by) is made into a temporary table first.
    constexpr std::size_t kAtOnce = 2;
    for (std::size_t at = 0; at < family.size(); at += kAtOnce) {
        const std::size_t count = std::min(kAtOnce, family.size() - at);
        // Only two statement texts exist per table, one with one id and one with two, so each is
        // prepared once in m_statements and reused.
        const QString ids = count == 1 ? QStringLiteral("(?1)") : QStringLiteral("(?1, ?2)");
        // Binds n ids from family starting at first, to ?1 and ?2.
        auto run = [&](const QString& sql, std::size_t first, std::size_t n) {
            Query st(m_statements, m_db, sql);
            for (std::size_t i = 0; i < n; ++i)
                st->bind(static_cast<int>(i + 1), family[first + i]);
            st->exec();
        };
        // Columns, texts, permissions and identity are deleted one id at a time. Identity goes
        // through dropIdentity, which also discards a deferred value.
        for (std::size_t i = at; i < at + count; ++i) {
            for (const char* t : {"syscolumns", "syscomments", "sysprotects"})
                run(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table(QString::fromLatin1(t))), i, 1);
            dropIdentity(family[i]);
        }
        // Constraint rows go both as constraints themselves (constid) and as constraints on a
        // dropped table (id).
        run(QStringLiteral("DELETE FROM %1 WHERE constid IN %2 OR id IN %2").arg(table(QStringLiteral("sysconstraints")), ids),
            at, count);
        for (const char* t : {"sysforeignkeys", "sysreferences"})
            run(QStringLiteral("DELETE FROM %1 WHERE constid IN %2").arg(table(QString::fromLatin1(t)), ids), at, count);
        // tavro_keys rows go when the key itself or its table is dropped.
        run(QStringLiteral("DELETE FROM %1 WHERE id IN %2 OR tableid IN %2").arg(table(QStringLiteral("tavro_keys")), ids),
            at, count);
        // The indexes of a table, or the one of a key.
        run(QStringLiteral("DELETE FROM %1 WHERE (id, indid) IN (SELECT id, indid FROM %2 WHERE id IN %3 OR keyid IN %3)")
                .arg(table(QStringLiteral("tavro_indexkeys")), table(QStringLiteral("tavro_indexes")), ids),
            at, count);
        // Index keys are deleted before the indexes, since the key rows are found through the
        // index rows.
        run(QStringLiteral("DELETE FROM %1 WHERE id IN %2 OR keyid IN %2").arg(table(QStringLiteral("tavro_indexes")), ids),
            at, count);
        // The sysobjects rows go last, after every row that refers to them.
        for (std::size_t i = at; i < at + count; ++i)
            run(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table(QStringLiteral("sysobjects"))), i, 1);
    }
}

// Joins the number-0 rows in colid order: plain rows from the text column, encrypted rows from
// ctext through opened.
QString Catalog::text(qint64 id)
{
    sqlite::Statement st(m_db, QStringLiteral("SELECT text, encrypted, ctext FROM %1 WHERE id = ? AND number = 0 "
                                              "ORDER BY colid")
                                   .arg(table(QStringLiteral("syscomments"))));
    st.bind(1, id);
    QString out;
    QByteArray key;
    while (st.step()) {
        if (st.int32(1) == 0) {
            out += st.text(0);
            continue;
        }
        // The key is read only once, and only when an encrypted row is met. It is never made here,
        // so a server without one yields an empty key, and the tag check then fails.
        if (key.isNull())
            key = serverKey(false);
        // A row whose tag does not verify under this server's key raises an unsupported error,
        // instead of returning garbled text.
        const std::optional<QString> part = opened(key, st.value(2).toByteArray());
        if (!part)
            throw err::unsupported(0, QStringLiteral("an encrypted module made on another server"));
        out += *part;
    }
    return out;
}

// A parameter row: colstat 0, no default, the given number, and status 64 together with isoutparam
// for an output parameter.
void Catalog::insertColumn(qint64 id, const QString& name, int colid, const SqlType& type, bool nullable, bool output,
                           int number)
{
    writeColumn(id, name, colid, type, nullable, ColumnFlags{0, 0, number, output ? 64 : 0, output});
}

// colstat is 1 for identity and 4 for a computed column, and status gets 0x80 for identity. A
// computed column's expression goes into syscomments under number = colid, where lookup(Columns)
// finds it.
void Catalog::insertTableColumn(qint64 table, const QString& name, int colid, const SqlType& type, bool nullable,
                                bool identity, qint64 defaultId, const QString& computed)
{
    writeColumn(table, name, colid, type, nullable,
                ColumnFlags{identity ? 1 : computed.isEmpty() ? 0 : 4, defaultId, 0, identity ? 0x80 : 0, false,
                            !computed.isEmpty()});
    // The parameter named table shadows the method, which is why this->table names the catalogue
    // tables below.
    if (!computed.isEmpty())
        insertText(table, computed, colid);
    // A column of a user-defined type takes the rule and default bound to the type.
    if (type.userType > 256)
        m_db.scalar(QStringLiteral("UPDATE %1 SET domain = coalesce((SELECT domain FROM %2 WHERE xusertype = ?1), 0), "
                                   "cdefault = CASE WHEN cdefault = 0 THEN coalesce((SELECT tdefault FROM %2 WHERE "
                                   "xusertype = ?1), 0) ELSE cdefault END WHERE id = ?2 AND colid = ?3")
                        .arg(this->table(QStringLiteral("syscolumns")), this->table(QStringLiteral("systypes"))),
                    qint64(type.userType), table, qint64(colid));
}

// The storage type decides xtype, xusertype, length, xprec and xscale. status is 8 for nullable,
// ORed with the caller's flags, and colorder repeats colid.
void Catalog::writeColumn(qint64 id, const QString& name, int colid, const SqlType& type, bool nullable,
                          const ColumnFlags& flags)
{
    const ColumnStorage st = columnStorage(type);
    const bool text = type.isText();
    Prepared& p = write(Write::Column);
    Query statement(p.statement, m_db, p.sql);
    // prec is the precision for decimal, the declared length for a string or binary type with one,
    // and the storage xprec otherwise. scale is NULL for strings and binaries.
    statement->bindAll(name, id, qint64(st.xtype), qint64(st.xusertype), qint64(st.length), qint64(st.xprec),
                       qint64(st.xscale), qint64(colid), qint64(flags.colstat), flags.cdefault, qint64(flags.number),
                       qint64(colid), text ? QVariant(qint64(872468488)) : QVariant(),
                       qint64((nullable ? 8 : 0) | flags.status), qint64(st.xtype), qint64(st.xusertype),
                       qint64(type.kind() == ValueKind::Decimal ? type.precision
                              : type.length > 0 && (type.kind() == ValueKind::String || type.kind() == ValueKind::Binary)
                                  ? type.length
                                  : st.xprec),
                       type.kind() == ValueKind::String || type.kind() == ValueKind::Binary ? QVariant()
                                                                                             : QVariant(qint64(st.xscale)),
                       qint64(flags.computed ? 1 : 0), qint64(flags.output ? 1 : 0), qint64(nullable ? 1 : 0),
                       text ? QVariant(QStringLiteral("SQL_Latin1_General_CP1_CI_AS")) : QVariant());
    statement->exec();
}

// Options are stored in tavro_state under "option." + key. A missing option reads as an empty
// string.
QString Catalog::option(const QString& key)
{
    return m_db.scalar(QStringLiteral("SELECT value FROM %1 WHERE key = ?").arg(table(QStringLiteral("tavro_state"))),
                       QStringLiteral("option.") + key)
        .toString();
}

// INSERT OR REPLACE, since key is tavro_state's primary key, so setting an option again overwrites
// it.
void Catalog::setOption(const QString& key, const QString& value)
{
    m_db.scalar(QStringLiteral("INSERT OR REPLACE INTO %1(key, value) VALUES (?, ?)")
                    .arg(table(QStringLiteral("tavro_state"))),
                QStringLiteral("option.") + key, value);
}

// The next uid after the highest in [kFirstUserUid, 16384), the range below the role uids. An
// empty range gives NULL, which reads as 0 and is raised to kFirstUserUid.
int Catalog::addUser(const QString& name, const QByteArray& loginSid)
{
    const int uid = m_db.scalar(QStringLiteral("SELECT max(uid) + 1 FROM %1 WHERE uid >= ? AND uid < 16384")
                                    .arg(table(QStringLiteral("sysusers"))),
                                qint64(kFirstUserUid))
                        .toInt();
    // Clamped, so the first user ever added gets kFirstUserUid.
    const int newUid = uid < kFirstUserUid ? kFirstUserUid : uid;
    const QString created = now();
    m_db.scalar(QStringLiteral("INSERT INTO %1(uid, status, name, sid, roles, createdate, updatedate, altuid, "
                               "password, gid, environ, hasdbaccess, islogin, isntname, isntgroup, isntuser, issqluser, "
                               "isaliased, issqlrole, isapprole) VALUES (?, 2, ?, ?, NULL, ?, ?, NULL, NULL, 0, NULL, 1, "
                               "1, 0, 0, 0, 1, 0, 0, 0)")
                    .arg(table(QStringLiteral("sysusers"))),
                qint64(newUid), name, loginSid, created, created);
    return newUid;
}

// The next uid after the highest at or above kFirstRoleUid. The role's gid is its own uid, altuid
// is 1, and it has no sid and no database access.
int Catalog::addRole(const QString& name)
{
    const int uid = m_db.scalar(QStringLiteral("SELECT max(uid) + 1 FROM %1 WHERE uid >= ?")
                                    .arg(table(QStringLiteral("sysusers"))),
                                qint64(kFirstRoleUid))
                        .toInt();
    const int newUid = uid < kFirstRoleUid ? kFirstRoleUid : uid;
    const QString created = now();
    m_db.scalar(QStringLiteral("INSERT INTO %1(uid, status, name, sid, roles, createdate, updatedate, altuid, "
                               "password, gid, environ, hasdbaccess, islogin, isntname, isntgroup, isntuser, issqluser, "
                               "isaliased, issqlrole, isapprole) VALUES (?, 0, ?, NULL, NULL, ?, ?, 1, NULL, ?, NULL, 0, "
                               "0, 0, 0, 0, 0, 0, 1, 0)")
                    .arg(table(QStringLiteral("sysusers"))),
                qint64(newUid), name, created, created, qint64(newUid));
    return newUid;
}

// A plain insert: the same pair added twice gives two rows.
void Catalog::addMember(int memberUid, int roleUid)
{
    m_db.scalar(QStringLiteral("INSERT INTO %1(memberuid, groupuid) VALUES (?, ?)").arg(table(QStringLiteral("sysmembers"))),
                qint64(memberUid), qint64(roleUid));
}

// A value deferred in m_deferredIdentities takes the place of the stored row. A NULL current means
// no value has been given out yet.
std::optional<Catalog::Identity> Catalog::identity(qint64 tableId)
{
    if (const auto it = m_deferredIdentities.find(tableId); it != m_deferredIdentities.end())
        return it->second;
    Query st(m_statements, m_db, QStringLiteral("SELECT seed, increment, current FROM %1 WHERE id = ?")
                                   .arg(table(QStringLiteral("tavro_identity"))));
    st->bind(1, tableId);
    if (!st->step())
        return std::nullopt;
    Identity i;
    i.seed = st->int64(0);
    i.increment = st->int64(1);
    if (!st->isNull(2))
        i.current = st->int64(2);
    return i;
}

// Writes straight to tavro_identity and discards any deferred value for the table, so the stored
// value is the one identity() returns.
void Catalog::setIdentity(qint64 tableId, const Identity& value)
{
    // Erased first, so writeIdentities, which calls this for each deferred value, changes nothing
    // in the map it already emptied.
    m_deferredIdentities.erase(tableId);
    m_db.scalar(QStringLiteral("INSERT OR REPLACE INTO %1(id, seed, increment, current) VALUES (?, ?, ?, ?)")
                    .arg(table(QStringLiteral("tavro_identity"))),
                tableId, value.seed, value.increment, value.current ? QVariant(*value.current) : QVariant());
}

// Each deferred identity is written through setIdentity, in table id order.
void Catalog::writeIdentities()
{
    // Taken out first: a failed write leaves nothing deferred behind (its transaction is undone).
    const Identities deferred = std::exchange(m_deferredIdentities, {});
    for (const auto& [id, value] : deferred)
        setIdentity(id, value);
}

// Removes both the deferred and the stored value, so identity() then returns nullopt.
void Catalog::dropIdentity(qint64 tableId)
{
    m_deferredIdentities.erase(tableId);
    m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(table(QStringLiteral("tavro_identity"))), tableId);
}

// The database's row version is kept under 'dbts' in tavro_state and is written only by
// setRowVersion.
qint64 Catalog::rowVersion()
{
    // A new database starts at 2000, as the server's do.
    const QVariant v = m_db.scalar(QStringLiteral("SELECT value FROM %1 WHERE key = 'dbts'").arg(table(QStringLiteral("tavro_state"))));
    return v.isNull() ? 2000 : v.toLongLong();
}

void Catalog::setRowVersion(qint64 value)
{
    m_db.scalar(QStringLiteral("INSERT OR REPLACE INTO %1(key, value) VALUES ('dbts', ?)").arg(table(QStringLiteral("tavro_state"))),
                value);
}

// colids are stored as comma-joined text, "2,5". SkipEmptyParts turns an empty text into no
// columns.
std::vector<Catalog::Key> Catalog::loadKeys(qint64 tableId)
{
    Query st(m_statements, m_db, QStringLiteral("SELECT k.id, k.kind, o.name, k.colids FROM %1 k JOIN %2 o ON o.id = "
                                              "k.id WHERE k.tableid = ?")
                                   .arg(table(QStringLiteral("tavro_keys")), table(QStringLiteral("sysobjects"))));
    st->bind(1, tableId);
    std::vector<Key> out;
    while (st->step()) {
        Key k;
        k.id = st->int64(0);
        k.kind = st->text(1);
        k.name = st->text(2);
        for (const QString& c : st->text(3).split(u',', Qt::SkipEmptyParts))
            k.colids.push_back(c.toInt());
        out.push_back(k);
    }
    return out;
}

// A key is written in three places: tavro_keys, sysconstraints and an index through addIndex. The
// returned indid tells the caller which SQLite index to build.
int Catalog::addKey(qint64 tableId, const Key& key, std::optional<bool> clustered)
{
    QStringList cols;
    for (int c : key.colids)
        cols << QString::number(c);
    m_db.scalar(QStringLiteral("INSERT INTO %1(id, tableid, kind, colids) VALUES (?, ?, ?, ?)")
                    .arg(table(QStringLiteral("tavro_keys"))),
                key.id, tableId, key.kind, cols.join(u','));
    const bool single = key.colids.size() == 1;
    // status is 1 for a PK and 2 otherwise, plus 16 for one column or 32 for several. colid is
    // that single column, else 0: a PK on column 3 gets colid 3 and status 17.
    m_db.scalar(QStringLiteral("INSERT INTO %1(constid, id, colid, spare1, status, actions, error) VALUES (?, ?, ?, 0, ?, "
                               "4096, 0)")
                    .arg(table(QStringLiteral("sysconstraints"))),
                key.id, tableId, qint64(single ? key.colids.front() : 0),
                qint64((key.kind == u"PK" ? 1 : 2) | (single ? 16 : 32)));
    const bool primary = key.kind == u"PK";
    Index ix;
    // A primary key asks for a clustered index unless told otherwise. freeIndid gives 1 only when
    // it is free, and the clustered flag follows the indid actually given.
    ix.indid = freeIndid(tableId, clustered.value_or(primary));
    ix.name = key.name;
    ix.status = kIndexUnique | (primary ? kIndexPrimaryKey : kIndexUniqueKey) | (ix.indid == 1 ? kIndexClustered : 0);
    ix.keyId = key.id;
    ix.colids = key.colids;
    ix.descending.assign(key.colids.size(), false);
    addIndex(tableId, ix);
    return ix.indid;
}

// Two passes: index rows ordered by indid, then key rows ordered by indid and keyno, each matched
// to its index by a linear search. The first statement is reset at the end of its scope.
std::vector<Catalog::Index> Catalog::indexes(qint64 tableId)
{
    std::vector<Index> out;
    {
        Query st(m_statements, m_db, QStringLiteral("SELECT indid, name, status, keyid, fillfactor FROM %1 WHERE id = ? "
                                                  "ORDER BY indid")
                                       .arg(table(QStringLiteral("tavro_indexes"))));
        st->bind(1, tableId);
        while (st->step()) {
            Index ix;
            ix.indid = st->int32(0);
            ix.name = st->text(1);
            ix.status = st->int32(2);
            ix.keyId = st->int64(3);
            ix.fillFactor = st->int32(4);
            out.push_back(ix);
        }
    }
    Query st(m_statements, m_db, QStringLiteral("SELECT indid, colid, descending FROM %1 WHERE id = ? ORDER BY indid, keyno")
                                   .arg(table(QStringLiteral("tavro_indexkeys"))));
    st->bind(1, tableId);
    // Key rows arrive in keyno order, so colids and descending are filled in key order.
    while (st->step())
        for (Index& ix : out)
            if (ix.indid == st->int32(0)) {
                ix.colids.push_back(st->int32(1));
                ix.descending.push_back(st->int32(2) != 0);
            }
    return out;
}

// Clustered requests get indid 1 when free. Otherwise the lowest unused indid from 2 is returned:
// with {1, 2, 4} taken, any request gives 3.
int Catalog::freeIndid(qint64 tableId, bool clustered)
{
    std::vector<int> taken;
    {
        Query st(m_statements, m_db, QStringLiteral("SELECT indid FROM %1 WHERE id = ?").arg(table(QStringLiteral("tavro_indexes"))));
        st->bind(1, tableId);
        while (st->step())
            taken.push_back(st->int32(0));
    }
    auto used = [&](int indid) { return std::find(taken.begin(), taken.end(), indid) != taken.end(); };
    if (clustered && !used(1))
        return 1;
    int indid = 2;
    while (used(indid))
        ++indid;
    return indid;
}

void Catalog::addIndex(qint64 tableId, const Index& index)
{
    // A keyId of 0 is stored as NULL, so only real keys match a tavro_keys id.
    m_db.scalar(QStringLiteral("INSERT INTO %1(id, indid, name, status, keyid, fillfactor) VALUES (?, ?, ?, ?, ?, ?)")
                    .arg(table(QStringLiteral("tavro_indexes"))),
                tableId, qint64(index.indid), index.name, qint64(index.status),
                index.keyId ? QVariant(index.keyId) : QVariant(), qint64(index.fillFactor));
    // keyno counts from 1. A missing descending entry counts as ascending.
    for (std::size_t i = 0; i < index.colids.size(); ++i)
        m_db.scalar(QStringLiteral("INSERT INTO %1(id, indid, keyno, colid, descending) VALUES (?, ?, ?, ?, ?)")
                        .arg(table(QStringLiteral("tavro_indexkeys"))),
                    tableId, qint64(index.indid), qint64(i + 1), qint64(index.colids[i]),
                    qint64(i < index.descending.size() && index.descending[i] ? 1 : 0));
}

// Removes only the catalogue rows. The SQLite index named by indexName is left for the caller.
void Catalog::removeIndex(qint64 tableId, int indid)
{
    for (const char* t : {"tavro_indexkeys", "tavro_indexes"})
        m_db.scalar(QStringLiteral("DELETE FROM %1 WHERE id = ? AND indid = ?").arg(table(QString::fromLatin1(t))),
                    tableId, qint64(indid));
}

// The SQLite name of index indid on a table: table 42, indid 2 gives x42_2. The SQL joins here
// rebuild the same name as 'x' || id || '_' || indid.
QString Catalog::indexName(qint64 tableId, int indid) const
{
    return QStringLiteral("x%1_%2").arg(tableId).arg(indid);
}

void Catalog::buildIndex(qint64 tableId, const Index& index, const std::map<int, QString>& computed)
{
    m_db.exec(indexSql(tableId, index, computed));
}

// Builds CREATE [UNIQUE] INDEX "schema"."xT_I" ON "uT" (keys). A plain key column is "cN", and a
// computed one is its expression from computed in parentheses.
QString Catalog::indexSql(qint64 tableId, const Index& index, const std::map<int, QString>& computed)
{
    const std::vector<ColumnRow> cols = columns(tableId);
    const bool unique = (index.status & kIndexUnique) != 0;
    QStringList keys;
    for (std::size_t i = 0; i < index.colids.size(); ++i) {
        const auto expression = computed.find(index.colids[i]);
        const bool isComputed = expression != computed.end();
        const QString col =
            isComputed ? u'(' + expression->second + u')' : QStringLiteral("\"c%1\"").arg(index.colids[i]);
        const QString order = i < index.descending.size() && index.descending[i] ? QStringLiteral(" DESC") : QString();
        const auto c = std::find_if(cols.begin(), cols.end(), [&](const ColumnRow& r) { return r.colid == index.colids[i]; });
        // An expression has no column's collation: it is given its type's.
        QString collation;
        // Collation is looked up only for unique keys and expressions, taken as the " COLLATE ..."
        // suffix of the column's declaration. A plain column already carries its collation.
        if (c != cols.end() && (unique || isComputed)) {
            const QString decl = sqliteDeclaration(c->type);
            const qsizetype at = decl.indexOf(QLatin1String(" COLLATE "));
            collation = at < 0 ? QString() : decl.mid(at);
        }
        // For example, two NULL rows both give (1, 0) and collide, while NULL and 0 give (1, 0)
        // and (0, 0) and stay apart.
        if (unique && c != cols.end() && (c->nullable || isComputed)) {
            // SQLite lets NULLs repeat in a unique index; the server takes one: a NULL becomes a key
            // of its own, apart from every value.
            keys << col + QStringLiteral(" IS NULL") << QStringLiteral("ifnull(%1, 0)").arg(col) + collation + order;
        } else {
            // A plain column of a unique non-nullable key, or any column of a nonunique index, is
            // just the column with its direction.
            keys << col + (isComputed ? collation : QString()) + order;
        }
    }
    // Only a nonunique index that is neither clustered nor statistics can get the clustered key
    // appended. That key must belong to an indid-1 index that is clustered, not statistics, and on
    // one stored integer column.
    if (!unique && !(index.status & (kIndexClustered | kIndexStatistics)))
        for (const Index& other : indexes(tableId))
            if (other.indid == 1 && (other.status & (kIndexClustered | kIndexStatistics)) == kIndexClustered
                && other.colids.size() == 1) {
                const auto key = std::find_if(cols.begin(), cols.end(),
                                              [&](const ColumnRow& r) { return r.colid == other.colids.front(); });
                const bool descending = !other.descending.empty() && other.descending.front();
                // A key kept as the rowid ends every index already.
                if (!descending && rowidKey(tableId) == other.colids.front())
                    continue;
                // Computed and non-integer clustered keys are never appended. clusteredTail also
                // skips a key already among the index's own columns.
                if (key != cols.end() && key->computed.isEmpty() && integerKey(key->type.name)) {
                    const QString tail = clusteredTail(key->colid, descending, index.colids);
                    if (!tail.isEmpty())
                        keys << tail;
                }
            }
    // The first arg call fills %1 to %3, then the table id fills %4 and the key list %5.
    return QStringLiteral("CREATE %1INDEX %2.%3 ON \"u%4\" (%5)")
        .arg(unique ? QStringLiteral("UNIQUE ") : QString(), quoteId(m_schema), quoteId(indexName(tableId, index.indid)))
        .arg(tableId)
        .arg(keys.join(u','));
}

// The check constraints of the table come first, then every foreign key in which the table is
// either the referencing or the referenced side.
std::vector<Catalog::Constraint> Catalog::loadConstraints(qint64 tableId)
{
    // Constraints in the order they were made (their rows' order): object ids are spread and wrap around.
    std::vector<Constraint> out;
    {
        // The join yields one row per sysconstraints row. rowid order is creation order, because
        // ids alone do not show it.
        Query st(m_statements, m_db,
                 QStringLiteral("SELECT o.id, o.name, o.status, c.colid FROM %1 o JOIN %2 c ON c.constid = o.id "
                                "WHERE o.parent_obj = ? AND o.xtype = 'C' ORDER BY c.rowid")
                     .arg(table(QStringLiteral("sysobjects")), table(QStringLiteral("sysconstraints"))));
        st->bind(1, tableId);
        while (st->step()) {
            Constraint c;
            c.id = st->int64(0);
            c.kind = QStringLiteral("C");
            c.name = st->text(1);
            c.enabled = !(st->int32(2) & kConstraintDisabled);
            c.tableId = tableId;
            if (st->int32(3) > 0)
                c.colids.push_back(st->int32(3));
            out.push_back(c);
        }
    }
    // Texts are read after the rows, through text(), which prepares its own statement.
    for (Constraint& c : out)
        c.text = text(c.id);
    // Rows come grouped per constraint, ordered by the constraint's first rowid, then by keyno, so
    // each constraint's column pairs arrive together and in order.
    Query st(m_statements, m_db,
             QStringLiteral("SELECT f.constid, o.name, o.status, f.fkeyid, f.rkeyid, f.fkey, f.rkey FROM %1 f JOIN %2 o "
                            "ON o.id = f.constid WHERE f.constid IN (SELECT constid FROM %1 WHERE fkeyid = ?1 OR "
                            "rkeyid = ?1) ORDER BY (SELECT MIN(x.rowid) FROM %1 x WHERE x.constid = f.constid), f.keyno")
                 .arg(table(QStringLiteral("sysforeignkeys")), table(QStringLiteral("sysobjects"))));
    st->bind(1, tableId);
    while (st->step()) {
        // A new constraint starts whenever the constid changes. Later rows of the same one only
        // add a column pair.
        if (out.empty() || out.back().id != st->int64(0)) {
            Constraint c;
            c.id = st->int64(0);
            c.kind = QStringLiteral("F");
            c.name = st->text(1);
            c.enabled = !(st->int32(2) & kConstraintDisabled);
            c.tableId = st->int64(3);
            c.refTableId = st->int64(4);
            c.deleteCascade = (st->int32(2) & kConstraintDeleteCascade) != 0;
            c.updateCascade = (st->int32(2) & kConstraintUpdateCascade) != 0;
            out.push_back(c);
        }
        out.back().colids.push_back(st->int32(5));
        out.back().refColids.push_back(st->int32(6));
    }
    return out;
}

// ---- look-ups kept between calls ------------------------------------------------------

namespace {

// A findObject look-up: the owner and name as given, the user who asked.
struct FindKey {
    QString owner;
    QString name;
    int uid = 0;
    // All three fields must match, so the same name asked by another user, or with another owner,
    // is a separate entry.
    friend bool operator==(const FindKey& a, const FindKey& b)
    {
        return a.uid == b.uid && a.name == b.name && a.owner == b.owner;
    }
};

// Hashes the same three fields that operator== compares, as QHash requires.
size_t qHash(const FindKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.owner, k.name, k.uid);
}

// A number never given to two sets of kept look-ups, of any catalogue.
quint64 newGeneration()
{
    // A process-wide atomic counter starting at 1, so no two calls, from any catalogue or thread,
    // return the same number.
    static std::atomic<quint64> generations{0};
    return ++generations;
}

} // namespace

// The look-ups kept for one catalogue. Values are optional or vectors, so an object found missing
// is kept as missing too.
struct Catalog::Kept {
    QHash<qint64, std::optional<ObjectRow>> objectById;
    QHash<FindKey, std::optional<ObjectRow>> findObject;
    QHash<qint64, std::vector<ColumnRow>> columns;
    QHash<QString, std::optional<UserRow>> userByName;
    QHash<int, std::optional<UserRow>> userByUid;
    QHash<QByteArray, std::optional<UserRow>> userBySid;
    QHash<qint64, std::vector<Key>> keys;
    QHash<qint64, std::vector<Constraint>> constraints;
    // Per-object results of schemaVersion, triggers, ignoredDupKeys and defaultText follow the
    // same keying by id.
    QHash<qint64, qint64> schemaVersion;
    QHash<qint64, std::vector<Trigger>> triggers;
    QHash<qint64, std::vector<IgnoredDupKey>> ignoredDupKeys;
    QHash<qint64, QVariant> defaultText;
    // No look-up: the last object id the connection took, and how many ids were taken since the
    // stored one was written. Kept when the look-ups are dropped.
    struct Ids {
        // The last id taken by this connection. It lets newObjectId continue from it without
        // reading tavro_state.
        std::optional<qint64> last;
        int unstored = 0;
    } ids;

    // ids is left out on purpose: a catalogue holding only its id state counts as keeping nothing.
    bool empty() const
    {
        return objectById.isEmpty() && findObject.isEmpty() && columns.isEmpty() && userByName.isEmpty()
            && userByUid.isEmpty() && userBySid.isEmpty() && keys.isEmpty() && constraints.isEmpty()
            && schemaVersion.isEmpty() && triggers.isEmpty() && ignoredDupKeys.isEmpty() && defaultText.isEmpty();
    }
};

namespace {

// A look-up from the kept ones when `kept` is given, else from the catalogue.
template <class Map, class Key, class Load>
typename Map::mapped_type keptOr(Map* kept, const Key& key, Load&& load)
{
    // No map means no keeping: the value is loaded each time.
    if (!kept)
        return load();
    if (const auto it = kept->constFind(key); it != kept->constEnd())
        return *it;
    typename Map::mapped_type value = load();
    // At 10,000 entries the whole map is cleared and then refilled from look-ups as they come.
    if (kept->size() >= 10000) // a bound for databases of many objects
        kept->clear();
    kept->insert(key, value);
    return value;
}

} // namespace

// Hands out the next id of the sequence. It is claimed in tavro_ids in the caller's transaction,
// so an undone transaction also gives its ids back.
qint64 Catalog::newObjectId()
{
    // A catalogue whose look-ups are not kept keeps no last id either: it stores each one.
    Kept::Ids unkept;
    // A catalogue without Kept uses a local Ids, so the last id is never remembered and every id
    // is stored at once.
    Kept::Ids& ids = m_kept ? m_kept->ids : unkept;
    // Adds the step and wraps past kIdHigh. 2140000000 + 16000057 = 2156000057 becomes 1000 +
    // 8516410 % 2147482647 = 8517410.
    auto next = [](qint64 id) {
        id += kIdStep;
        return id > kIdHigh ? kIdLow + (id - kIdHigh) % (kIdHigh - kIdLow) : id;
    };
    // True only when this call inserted the row. TakeId inserts nothing when the id is already in
    // tavro_ids or sysobjects.
    auto take = [&](qint64 id) {
        Prepared& p = write(Write::TakeId);
        Query st(p.statement, m_db, p.sql);
        st->bind(1, id);
        st->exec();
        return m_db.changes() == 1;
    };
    // Whether the connection's last id still stands: its transaction, or savepoint, not undone.
    auto stands = [&](qint64 id) {
        Prepared& p = write(Write::IdStands);
        Query st(p.statement, m_db, p.sql);
        st->bind(1, id);
        return st->step();
    };
    // The id after the connection's last one, when no one took it since: the one the stored last id
    // gives, without reading or writing that.
    qint64 id = 0;
    // The fast path holds when the connection's last id is still recorded (not rolled back) and
    // the id after it is free. The id is then taken without touching tavro_state.
    if (ids.last && stands(*ids.last) && take(id = next(*ids.last))) {
        ++ids.unstored;
    } else {
        {
            Prepared& p = write(Write::LastId);
            Query st(p.statement, m_db, p.sql);
            id = st->step() ? st->value(0).toLongLong() : 0;
        }
        // Every id taken since the stored one is in tavro_ids: passed over, never given again.
        do {
            id = next(id);
            ++ids.unstored;
        } while (!take(id));
    }
    // Remembered for the fast path of the next call.
    ids.last = id;
    // Stored now and then, in the transaction that takes the id: one who starts from it (another
    // connection, or this one after an undo or a crash) passes over at most about these.
    if (!m_kept || ids.unstored >= kIdsUnstored) {
        Prepared& p = write(Write::SetLastId);
        Query st(p.statement, m_db, p.sql);
        st->bind(1, id);
        st->exec();
        ids.unstored = 0;
    }
    return id;
}

// Replaces every kept look-up but keeps the id state, which does not describe catalogue rows. Kept
// is created when absent, and a new generation tells holders of older results that they are stale.
void Catalog::dropKept()
{
    if (m_kept) {
        const Kept::Ids ids = m_kept->ids;
        *m_kept = Kept();
        m_kept->ids = ids;
    } else
        m_kept = std::make_unique<Kept>();
    m_keptGeneration = newGeneration();
}

// transactions points at the caller's transaction counter, which is read on every check, so it
// must outlive this catalogue. Kept is rebuilt from nothing, id state included.
void Catalog::keepLookups(const quint64* transactions)
{
    m_transactions = transactions;
    m_kept.reset();
    dropKept();
}

// Called when the catalogue is written. It forgets only the module's name and id when every write
// went to one module, otherwise everything. It then marks this transaction as changed, so
// lookupsKept keeps nothing more until the next one.
void Catalog::forgetLookups()
{
    if (!m_kept)
        return;
    // Once this transaction changed the catalogue nothing is kept in it and no generation is handed
    // out: with nothing kept, the rest of its rows have nothing to forget.
    if (m_changedIn == *m_transactions && m_kept->empty())
        return;
    // m_other is set by a write to another object, or by nested ModuleWrites.
    if (m_moduleWrites && !m_moduleWrites->m_other)
        forgetModule(*m_moduleWrites);
    else
        dropKept();
    // What this transaction changed may still be rolled back: nothing more is kept in it.
    m_changedIn = *m_transactions;
}

// Removes every kept findObject entry whose name equals the module's under compareText, and every
// per-id entry of the module's id. Each is done once per ModuleWrites, however many rows are
// written.
void Catalog::forgetModule(ModuleWrites& w)
{
    // Called for each row written: each name and id is forgotten once (nothing is kept after the first).
    bool forgot = false;
    if (!w.m_nameForgotten) {
        // Found, or not found, under this name (as the catalogue's collation compares names).
        m_kept->findObject.removeIf([&](const auto& it) { return compareText(it.key().name, w.m_name) == 0; });
        w.m_nameForgotten = true;
        forgot = true;
    }
    // A module whose id became known only after an earlier row compares unequal here, so its id is
    // forgotten at the next row.
    if (w.m_id != w.m_idForgotten) {
        const qint64 id = w.m_id;
        m_kept->objectById.remove(id);
        m_kept->columns.remove(id);
        m_kept->keys.remove(id);
        m_kept->constraints.remove(id);
        m_kept->schemaVersion.remove(id);
        m_kept->triggers.remove(id);
        m_kept->ignoredDupKeys.remove(id);
        m_kept->defaultText.remove(id);
        w.m_idForgotten = id;
        forgot = true;
    }
    // What callers worked out from the look-ups may have read the name or id: a new generation.
    if (forgot)
        m_keptGeneration = newGeneration();
}

// Pushes itself onto the catalogue, remembering the one it replaced. The destructor restores that,
// so instances must be destroyed in reverse order of creation.
Catalog::ModuleWrites::ModuleWrites(Catalog& catalog, const QString& name, qint64 id)
    : m_catalog(catalog), m_name(name), m_id(id), m_outer(std::exchange(catalog.m_moduleWrites, this))
{
    // Writes of two objects at once are those of neither.
    if (m_outer)
        m_other = m_outer->m_other = true;
}

// Restores the outer ModuleWrites, or none.
Catalog::ModuleWrites::~ModuleWrites()
{
    m_catalog.m_moduleWrites = m_outer;
}

// Kept look-ups are used only inside an explicit transaction (autocommit off) in which this
// catalogue has not been written.
bool Catalog::lookupsKept()
{
    if (!m_kept || sqlite3_get_autocommit(m_db.handle()) || m_changedIn == *m_transactions)
        return false;
    // The data version is checked once per transaction number. A version changed since the last
    // check means other connections committed, and everything kept is dropped.
    if (m_checkedIn != *m_transactions) {
        // Other connections' commits change the file's data version; the transaction's snapshot stays.
        Prepared& p = write(Write::DataVersion);
        Query st(p.statement, m_db, p.sql);
        const qint64 version = st->step() ? st->int64(0) : -1;
        if (version != m_dataVersion)
            dropKept();
        m_dataVersion = version;
        m_checkedIn = *m_transactions;
    }
    return true;
}

// nullopt whenever look-ups are not kept, so a caller cannot take a generation from a state that
// keeps nothing.
std::optional<quint64> Catalog::keptGeneration()
{
    if (!lookupsKept())
        return std::nullopt;
    return m_keptGeneration;
}

// The kept map is passed only while lookupsKept holds, else every call reads the catalogue.
std::optional<ObjectRow> Catalog::objectById(qint64 id)
{
    return keptOr(lookupsKept() ? &m_kept->objectById : nullptr, id, [&] { return loadObjectById(id); });
}

// Checked first so that no FindKey is built when nothing is kept.
std::optional<ObjectRow> Catalog::findObject(const QString& owner, const QString& name, int currentUid)
{
    if (!lookupsKept())
        return loadFindObject(owner, name, currentUid);
    return keptOr(&m_kept->findObject, FindKey{owner, name, currentUid},
                  [&] { return loadFindObject(owner, name, currentUid); });
}

std::vector<ColumnRow> Catalog::columns(qint64 tableId)
{
    return keptOr(lookupsKept() ? &m_kept->columns : nullptr, tableId, [&] { return loadColumns(tableId); });
}

std::optional<UserRow> Catalog::userByName(const QString& name)
{
    return keptOr(lookupsKept() ? &m_kept->userByName : nullptr, name, [&] { return loadUserByName(name); });
}

std::optional<UserRow> Catalog::userByUid(int uid)
{
    return keptOr(lookupsKept() ? &m_kept->userByUid : nullptr, uid, [&] { return loadUserByUid(uid); });
}

std::optional<UserRow> Catalog::userBySid(const QByteArray& sid)
{
    return keptOr(lookupsKept() ? &m_kept->userBySid : nullptr, sid, [&] { return loadUserBySid(sid); });
}

std::vector<Catalog::Key> Catalog::keys(qint64 tableId)
{
    return keptOr(lookupsKept() ? &m_kept->keys : nullptr, tableId, [&] { return loadKeys(tableId); });
}

std::vector<Catalog::Constraint> Catalog::constraints(qint64 tableId)
{
    return keptOr(lookupsKept() ? &m_kept->constraints : nullptr, tableId, [&] { return loadConstraints(tableId); });
}

// The text rows of the object ordered by colid. The value is kept, and missing values are kept
// too.
QVariant Catalog::defaultText(qint64 id)
{
    return keptOr(lookupsKept() ? &m_kept->defaultText : nullptr, id, [&] {
        return m_db.scalar(QStringLiteral("SELECT text FROM %1 WHERE id = ? ORDER BY colid").arg(table(QStringLiteral("syscomments"))),
                           id);
    });
}

// -1 when no sysobjects row has the id.
qint64 Catalog::schemaVersion(qint64 id)
{
    return keptOr(lookupsKept() ? &m_kept->schemaVersion : nullptr, id, [&] {
        Query st(m_statements, m_db,
                 QStringLiteral("SELECT schema_ver FROM %1 WHERE id = ?").arg(table(QStringLiteral("sysobjects"))));
        st->bind(1, id);
        return st->step() ? st->int64(0) : qint64(-1);
    });
}

// Triggers in creation order (rowid), with their status flags.
std::vector<Catalog::Trigger> Catalog::triggers(qint64 tableId)
{
    return keptOr(lookupsKept() ? &m_kept->triggers : nullptr, tableId, [&] {
        Query st(m_statements, m_db,
                 QStringLiteral("SELECT id, name, status FROM %1 WHERE parent_obj = ? AND xtype = 'TR' ORDER BY rowid")
                     .arg(table(QStringLiteral("sysobjects"))));
        st->bind(1, tableId);
        std::vector<Trigger> out;
        while (st->step())
            out.push_back(Trigger{st->int64(0), st->text(1), st->int32(2)});
        return out;
    });
}

// Lets other code ask whether integer primary keys are kept as the rowid.
bool integerKeyAsRowid()
{
    return kIntegerKeyAsRowid;
}

// The colid of the table's primary key when it can serve as the rowid, else 0. That requires one
// non-computed integer column and no IGNORE_DUP_KEY flag on the key's index. The first one-column
// PK decides.
int Catalog::rowidKey(qint64 tableId)
{
    if (!kIntegerKeyAsRowid)
        return 0;
    for (const Key& k : keys(tableId)) {
        // A PK of several columns is never the rowid.
        if (k.kind != u"PK" || k.colids.size() != 1)
            continue;
        for (const Index& ix : indexes(tableId))
            if (ix.keyId == k.id && (ix.status & kIndexIgnoreDupKey))
                return 0; // its upserts name the key's index
        for (const ColumnRow& c : columns(tableId))
            if (c.colid == k.colids.front())
                return c.computed.isEmpty() && integerKey(c.type.name) ? c.colid : 0;
    }
    return 0;
}

// Reads the declared rowid alias from the table's CREATE text in sqlite_master: ("c1" INTEGER
// PRIMARY KEY, ...) gives 1. A table without one, or no table at all, gives 0.
int Catalog::rowidAlias(qint64 tableId)
{
    static const QRegularExpression alias(QStringLiteral("\"c(\\d+)\" INTEGER PRIMARY KEY"));
    const QString sql =
        m_db.scalar(QStringLiteral("SELECT sql FROM %1.sqlite_master WHERE type = 'table' AND name = ?").arg(quoteId(m_schema)),
                    QStringLiteral("u%1").arg(tableId))
            .toString();
    const QRegularExpressionMatch m = alias.match(sql);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Rebuilds "uN" so that its columns match physicalColumn, with the key from rowidKey as the rowid,
// or none when it gives 0. Rows keep their rowids, and the table's indexes are recreated from
// their stored CREATE text.
void Catalog::relayTable(qint64 tableId)
{
    const int key = rowidKey(tableId);
    std::optional<Index> keyIndex;
    for (const Key& k : keys(tableId))
        if (k.kind == u"PK")
            for (const Index& ix : indexes(tableId))
                if (ix.keyId == k.id)
                    keyIndex = ix;
    const QString schema = quoteId(m_schema);
    const QString keyIndexName = keyIndex ? indexName(tableId, keyIndex->indid) : QString();
    QStringList made;
    bool keyIndexThere = false;
    {
        // sql IS NOT NULL leaves out indexes SQLite made by itself. The CREATE texts are collected
        // before the drop, which removes the table's indexes with it.
        sqlite::Statement st(m_db, QStringLiteral("SELECT name, sql FROM %1.sqlite_master WHERE type = 'index' AND "
                                                  "tbl_name = ? AND sql IS NOT NULL")
                                       .arg(schema));
        st.bind(1, QStringLiteral("u%1").arg(tableId));
        while (st.step()) {
            const bool ofKey = keyIndex && st.text(0) == keyIndexName;
            keyIndexThere = keyIndexThere || ofKey;
            // The key's own index is not recreated when the key becomes the rowid, because the
            // rowid takes its place.
            if (!(ofKey && key != 0))
                made << st.text(1);
        }
    }
    QStringList decls, names;
    for (const ColumnRow& c : columns(tableId)) {
        decls << physicalColumn(c.colid, c.type, c.nullable, c.colid == key);
        names << QStringLiteral("\"c%1\"").arg(c.colid);
    }
    // The new table is built beside the old one under "uN_new", then renamed over it.
    const QString fresh = QStringLiteral("%1.\"u%2_new\"").arg(schema).arg(tableId);
    m_db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(fresh, decls.join(u',')));
    // Copying rowid keeps every row's rowid, which is the key's value once the key is the rowid
    // alias.
    m_db.exec(QStringLiteral("INSERT INTO %1(rowid,%2) SELECT rowid,%2 FROM %3").arg(fresh, names.join(u','), userTable(tableId)));
    m_db.exec(QStringLiteral("DROP TABLE %1").arg(userTable(tableId)));
    // RENAME TO takes an unqualified name and keeps the table in its schema.
    m_db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO \"u%2\"").arg(fresh).arg(tableId));
    for (const QString& sql : made) {
        // CREATE [UNIQUE] INDEX name ON table(...): made in the table's own schema.
        QString text = sql;
        text.insert(text.indexOf(QLatin1String("INDEX "), 0, Qt::CaseInsensitive) + 6, schema + u'.');
        m_db.exec(text);
    }
    // When the key stops being the rowid and its index did not exist, the index is built so that
    // the key still has one.
    if (keyIndex && key == 0 && !keyIndexThere) // the key was the rowid: its index again
        buildIndex(tableId, *keyIndex);
}

// For each IGNORE_DUP_KEY index, the key list as written in its CREATE text, parentheses included,
// together with the colid of its first key.
std::vector<Catalog::IgnoredDupKey> Catalog::ignoredDupKeys(qint64 tableId)
{
    return keptOr(lookupsKept() ? &m_kept->ignoredDupKeys : nullptr, tableId, [&] {
        Query st(m_statements, m_db,
                 QStringLiteral("SELECT m.sql, k.colid FROM %1 i JOIN %2 k ON k.id = i.id AND k.indid = i.indid AND "
                                "k.keyno = 1 JOIN %3.sqlite_master m ON m.name = 'x' || i.id || '_' || i.indid "
                                "WHERE i.id = ? AND (i.status & %4) <> 0")
                     .arg(table(QStringLiteral("tavro_indexes")), table(QStringLiteral("tavro_indexkeys")),
                          quoteId(m_schema))
                     .arg(kIndexIgnoreDupKey));
        st->bind(1, tableId);
        std::vector<IgnoredDupKey> out;
        while (st->step()) {
            // CREATE UNIQUE INDEX "x.." ON "u.." (keys)
            const QString sql = st->text(0);
            // From the first '(' to the last ')': CREATE UNIQUE INDEX "x7_2" ON "u7" ("c2") gives
            // ("c2").
            const qsizetype open = sql.indexOf(u'(');
            out.push_back(IgnoredDupKey{sql.mid(open, sql.lastIndexOf(u')') - open + 1), st->int32(1)});
        }
        return out;
    });
}

} // namespace dbserver
