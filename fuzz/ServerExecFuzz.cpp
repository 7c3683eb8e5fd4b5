// The embedded server running batches: each input runs, split at GO, on a
// fresh copy of a small server whose database holds tables, a view, a
// procedure and a trigger. tools/fuzz caps the time and memory per input.

#include "FuzzSupport.h"

#include "core/modParser.h"
#include "platform/dbclient/ConnectionString.h"
#include "platform/dbserver/Server.h"
#include "platform/dbserver/Session.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// Owns the template and work folders for the whole run; it is never deleted.
QTemporaryDir* root = nullptr;
QString templateFolder;
QString workFolder;

// The fixture script: SplitBatches cuts it at GO, and the batches from index 1 on are run once
// against the template.
const char* const kSchema = R"(
CREATE TABLE dbo.Customers (id int IDENTITY(1,1) PRIMARY KEY, name nvarchar(50) NOT NULL, city varchar(30) NULL,
  balance decimal(10,2) DEFAULT 0, created datetime DEFAULT getdate(), flag bit, big bigint, ratio float,
  price money, notes text, guid uniqueidentifier, bin varbinary(16))
CREATE TABLE dbo.Orders (OrderId int NOT NULL PRIMARY KEY, CustomerId int, Amount decimal(9,2), Placed datetime)
CREATE TABLE dbo.Audit (id int IDENTITY(1,1), what varchar(100))
INSERT INTO Customers (name, city, balance) VALUES (N'Anna', 'Berlin', 10.5)
INSERT INTO Customers (name, city, balance) VALUES (N'bert', NULL, 20)
INSERT INTO Orders VALUES (1, 1, 5.25, '2005-02-01')
INSERT INTO Orders VALUES (2, 2, 7.75, '2005-03-01')
GO
CREATE VIEW dbo.vw_Orders AS SELECT c.name, o.Amount FROM Customers c JOIN Orders o ON o.CustomerId = c.id
GO
CREATE PROCEDURE dbo.usp_Orders @customer int AS SELECT * FROM Orders WHERE CustomerId = @customer
GO
CREATE TRIGGER dbo.trg_Customers ON dbo.Customers FOR INSERT, UPDATE AS INSERT INTO Audit (what) VALUES ('changed')
)";

// Both the template and the working copy are reached this way: the embedded server in the given
// folder, database Fuzz, with a trusted connection so no password is passed.
dbclient::ConnectionString connection(const QString& folder)
{
    dbclient::ConnectionString cs;
    cs.set(QStringLiteral("Server"), QStringLiteral("embedded:") + folder);
    cs.set(QStringLiteral("Database"), QStringLiteral("Fuzz"));
    cs.set(QStringLiteral("Trusted_Connection"), QStringLiteral("yes"));
    return cs;
}

// Empties the target first, then copies only the plain and hidden files directly inside the
// source, not subfolders. A failed copy throws out of the fuzz target.
void copyFolder(const QString& from, const QString& to)
{
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files | QDir::Hidden))
        if (!QFile::copy(from + QLatin1Char('/') + name, to + QLatin1Char('/') + name))
            throw std::runtime_error("the server folder could not be copied");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    root = new QTemporaryDir;
    templateFolder = root->path() + QStringLiteral("/template");
    workFolder = root->path() + QStringLiteral("/work");
    // The template server is built once; any fixture error aborts, so no input ever runs against a
    // half-built database.
    dbserver::Server server(templateFolder);
    server.init(QStringLiteral("Fuzz#Sa1"));
    server.createDatabase(QStringLiteral("Fuzz"));
    auto session = server.connect(connection(templateFolder));
    const QStringList batches = modParser::SplitBatches(QString::fromUtf8(kSchema));
    // Index 0 is the empty element SplitBatches puts first.
    for (qsizetype i = 1; i < batches.size(); ++i) {
        const auto r = session->executeBatch(batches[i]);
        if (const auto* e = r.firstError()) {
            std::fprintf(stderr, "fixture: %s\n", e->text.toUtf8().constData());
            std::abort();
        }
    }
    session->close();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Each input starts from the template's state, so changes made by earlier inputs never carry
    // over.
    copyFolder(templateFolder, workFolder);
    const QStringList batches = modParser::SplitBatches(fuzz::text(data, size));
    auto session = dbserver::Server(workFolder).connect(connection(workFolder));
    // At most eight batches (indexes 1 to 8) run per input; errors in the returned results are
    // ignored, and thrown exceptions are caught per batch so the rest still run.
    for (qsizetype i = 1; i < batches.size() && i <= 8; ++i) {
        try {
            (void)session->executeBatch(batches[i]);
        } catch (const std::exception&) {
            // Failures the client would report as errors.
        }
    }
    // Closed before the next input's copyFolder empties the work folder.
    session->close();
    return 0;
}
