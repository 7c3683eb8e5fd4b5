#pragma once

#include "core/modParser.h"
#include "platform/dbclient/Results.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>

namespace dbclient {
class Connection;
}

// Field type codes of sqlFMTOUT.
enum SQLLiteralTypeCodes { sqlText = 0, sqlNumber = 1, sqlDateTime = 2, sqlNumber2 = 3, sqlNull = 12 };

// The SQL Server connection of one project: its log-in settings, one open
// connection, detached recordsets, catalogue lookups and SQL text helpers.
// Properties are a getter Name() and a setter setName(value).
class TAVROSQL {
public:
    TAVROSQL();
    ~TAVROSQL();
    TAVROSQL(const TAVROSQL&) = delete;
    TAVROSQL& operator=(const TAVROSQL&) = delete;

    QString ConnectionString() const;
    bool ConnectionOpen() const { return m_connectionOpen; }

    QString Server() const { return m_server; }
    void setServer(const QString& v) { m_server = v; }
    QString Database() const { return m_database; }
    void setDatabase(const QString& v) { m_database = v; }
    // "(Windows authentication)" while UseWinNTAuth; the field otherwise.
    QString UserName() const;
    void setUserName(const QString& v) { m_userName = v; }
    QString Password() const { return m_password; }
    void setPassword(const QString& v) { m_password = v; }
    bool StorePassword() const { return m_storePassword; }
    void setStorePassword(bool v) { m_storePassword = v; }
    bool UseWinNTAuth() const { return m_useWinNTAuth; }
    void setUseWinNTAuth(bool v) { m_useWinNTAuth = v; }

    // The open connection; null while closed.
    std::shared_ptr<dbclient::Connection> DBConn() const { return m_conn; }

    static QString CreateConnectionString(const QString& Server, const QString& Database, const QString& UserName,
                                          const QString& Password, bool bUseWinNTAuth);

    void CloseConnection();
    // bUseWinNTAuth: -2 keeps the stored flag, -1 is Windows authentication, any
    // other value SQL Server authentication. "" on success, else the error text.
    QString OpenConnection(const QString& strServer = {}, const QString& strDatabase = {},
                           const QString& strUsername = {}, const QString& strPassword = {},
                           qint16 bUseWinNTAuth = -2, bool bSilent = false);
    QString TestConnection(const QString& strServer, const QString& strDatabase, const QString& strUsername,
                           const QString& strPassword, bool bUseWinNTAuth) const;

    // Runs a statement. Statement errors are thrown as dbclient::Error, and so is
    // a closed connection (1000, "Connection is not open").
    // A connection the server has ended (a fatal error) or that broke is opened
    // again, once per call, with the log-in it was opened with: a statement that
    // found it ended runs on the new one; one it broke under fails, and the next
    // call opens it again. When it cannot be opened, the call fails saying so.
    void ExecuteSQL(const QString& sql);
    // The rows of a query, detached from the connection; none while closed.
    // A lost connection is opened again as for ExecuteSQL.
    std::optional<dbclient::Recordset> OpenRecordset(const QString& sql);

    // While one lives, a statement that finds the connection ended is not run
    // again on a new one: the transaction it belonged to has gone with the old.
    class TransactionScope {
    public:
        explicit TransactionScope(TAVROSQL& sql) : m_sql(sql) { ++m_sql.m_transactionScopes; }
        ~TransactionScope() { --m_sql.m_transactionScopes; }
        TransactionScope(const TransactionScope&) = delete;
        TransactionScope& operator=(const TransactionScope&) = delete;

    private:
        TAVROSQL& m_sql;
    };

    bool UserDefinedFunctionsAllowed(bool bSilent = false);

    // Server discovery and parse-only check, through the administration interface.
    static bool SQLDMOInstalled();
    // Name lists: entry 0 is empty, the names follow.
    static QStringList FindServers();
    static QStringList FindDatabases(const QString& server, const QString& userName, const QString& password,
                                     bool useWinNTAuth);
    static QString ValidSQLDMOConnectionString(const QString& server, const QString& userName,
                                               const QString& password, const QString& database, bool useWinNTAuth);
    static QString ValidateConnectionInformationADO(const QString& server, const QString& userName,
                                                    const QString& password, const QString& database,
                                                    bool useWinNTAuth);
    // "" when the stored server parses the text; else the server's error text.
    QString ParseSQL(const QString& sql) const;

    // Catalogue lookups (need an open connection).
    QString GetObjectOwnerName(const QString& objectId);
    QString GetObjectID(const QString& name, const QString& owner);
    QString GetObjectName(const QString& objectId, bool includeOwner);
    // An object made WITH ENCRYPTION has no text to read: TAVROError kEncryptedText,
    // never an empty text.
    QString GetObjectText(const QString& objectId);
    static constexpr long kEncryptedText = 1001;
    // The texts of every object of these catalogue types by object id, in one
    // query; each the same text GetObjectText gives. Encrypted objects are left
    // out and their ids put in `encrypted`.
    QHash<QString, QString> GetObjectTexts(const QStringList& xtypes, QStringList* encrypted = nullptr);
    // The same texts in UTF-8, as the store keeps them: each row converted
    // once, the object's text not joined first.
    QHash<QString, QByteArray> GetObjectTextsUtf8(const QStringList& xtypes);
    QString DatabaseUserName();

    // Text helpers.
    static QString sqlFMTOUT(const QVariant& value, int fieldType, bool AddComma = false);
    // The text without the prefixes the drivers put in front of a message.
    static QString FormatSQLError(const QString& text);
    // A failure box's text: the lead (what was being done, to which object), two
    // line breaks, "Error Description: " and the error without the driver prefixes.
    static QString FailureText(const QString& lead, const QString& error);
    static bool IsValidObjectName(const QString& text);
    // (owner, name) without their delimiters: [name], "name" (a quoted
    // identifier) and the bare name are the same name. The first "." outside
    // the delimiters separates them.
    static QStringList ExtractOwnerAndItemName(const QString& text);
    // One part of a name without its delimiters, as ExtractOwnerAndItemName
    // gives each part.
    static QString PlainName(const QString& part);
    static QString ExtractTableNameFromTrigger(const QString& triggerText,
                                               const modParser::ObjectKeywordPatterns& patterns);
    // Name between brackets with every "]" inside doubled.
    static QString QuoteName(const QString& name);

private:
    // The recordset of a lookup; a closed connection is an error here.
    dbclient::Recordset lookup(const QString& sql);
    // Runs op on the connection, opening it again when it was lost.
    template <class Op>
    auto onConnection(Op&& op) -> decltype(op(std::declval<dbclient::Connection&>()));
    // Opens the connection again with the stored log-in, never a prompt; throws
    // a connection error saying why it could not.
    void reopen();

    QString m_server;
    QString m_database;
    QString m_userName;
    QString m_password;
    bool m_storePassword = false;
    bool m_connectionOpen = false;
    std::shared_ptr<dbclient::Connection> m_conn;
    bool m_hasConnected = false;
    bool m_useWinNTAuth = false;
    bool m_lost = false; // the connection broke: the next call opens it again
    int m_transactionScopes = 0;
};
