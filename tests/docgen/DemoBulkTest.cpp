// The complete documentation of the demo project with the objects' fields and
// descriptions read per type is, byte for byte, the one written asking each
// object: in HTML and in Word, with owners in a column of their own or not.
#include "admin/AdminRun.h"
#include "core/TAVROObjectTypeCollection.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/TAVROVersionedObject.h"
#include "database/TAVRODatabase.h"
#include "docgen/DocGenHtml.h"
#include "docgen/DocGenProject.h"
#include "docgen/DocGenWord.h"
#include "docgen/frmDocumentGenerationProgress.h"
#include "platform/dbserver/Server.h"
#include "platform/registry/ScopedEnv.h"
#include "platform/ui/ScriptedUiService.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

using Write = void (*)(frmDocumentGenerationProgress&, const QList<std::shared_ptr<TAVROObjectTypeCollection>>&, bool);

} // namespace

// The demo made in a folder of its own, its project open on both connections.
class DemoDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        dbserver::registerEmbeddedServer();
        const AdminRun demo = runAdmin({"demo", tmp.filePath("demo")}, QString(), QByteArray(), 300000);
        ASSERT_EQ(demo.status, 0) << demo.err.toStdString();
        project = db.GetDefaultProject();
        ASSERT_TRUE(project);
        ASSERT_EQ(project->SQL()->OpenConnection({}, {}, {}, {}, -2, true), QString());
        ASSERT_EQ(project->VSS()->OpenConnection({}, {}, {}, {}, {}, true), QString());
        db.setProject(project);
    }

    // The documentation written asking each object ([0]) and reading per type ([1]); `name` holds %1 for which.
    std::array<QByteArray, 2> writeBoth(const std::shared_ptr<DocGenProject>& docs, Write write, const QString& name)
    {
        std::array<QByteArray, 2> written;
        for (const bool bulk : {false, true}) {
            docs->setGenerateName(tmp.filePath(name.arg(int(bulk))));
            frmDocumentGenerationProgress window(db, docs, nullptr);
            window.PrepareSteps(true);
            window.setCurrentStep(0);
            write(window, window.LoadObjectTypes(), bulk);
            written[int(bulk)] = readAll(docs->GenerateName());
        }
        return written;
    }

    QTemporaryDir tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", tmp.filePath("config")};
    ScopedEnv data{"XDG_DATA_HOME", tmp.filePath("data")};
    ui::ScopedScriptedService boxes;
    TAVRODatabase db;
    decltype(db.GetDefaultProject()) project;
};

TEST_F(DemoDocuments, ReadingInBulkWritesWhatAskingEachObjectWrites)
{
    // Descriptions on some objects of every type, one with markup and line ends.
    int described = 0;
    for (const char* type : {"StoredProcedures", "UserDefinedFunctions", "Views", "Triggers"})
        for (const auto& o : db.GetObjectObjects(type)->NewEnum()) {
            auto v = std::dynamic_pointer_cast<TAVROVersionedObject>(o);
            if (v && v->InVSS() && !v->IsCheckedOut() && described++ % 2 == 0) {
                ASSERT_TRUE(v->setDescription("Reads <" + v->Name() + "> & more.\r\nSecond line: \"quoted\""));
            }
        }
    ASSERT_GT(described, 4);

    const struct {
        const char* what;
        Write write;
        bool ownerColumn;
    } cases[] = {{"html", DocGenHtml::WriteCompleteDocumentation, false},
                 {"html", DocGenHtml::WriteCompleteDocumentation, true},
                 {"docx", DocGenWord::WriteCompleteDocumentation, false},
                 {"docx", DocGenWord::WriteCompleteDocumentation, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.ownerColumn ? ", owner column" : ""));
        auto docs = std::make_shared<DocGenProject>();
        docs->setIncludeOwnerNames(c.ownerColumn);
        docs->setOwnerInOwnCol(c.ownerColumn);
        const auto written = writeBoth(docs, c.write, QStringLiteral("all-%1.") + QLatin1String(c.what));
        ASSERT_FALSE(written[0].isEmpty());
        EXPECT_TRUE(written[1] == written[0]);
    }
}

// More procedures than one part of the bulk read's field lists: each object
// keeps its own parameters where the parts meet.
TEST_F(DemoDocuments, ManyObjectsOfATypeKeepTheirOwnFields)
{
    for (int i = 0; i < 700; ++i)
        project->SQL()->ExecuteSQL(QStringLiteral("CREATE PROCEDURE dbo.many_%1 @first_%1 int, @second_%1 varchar(%2) "
                                                  "AS SELECT @first_%1")
                                       .arg(i)
                                       .arg(1 + i % 50));

    auto docs = std::make_shared<DocGenProject>();
    const auto written = writeBoth(docs, DocGenHtml::WriteCompleteDocumentation, QStringLiteral("many-%1.html"));
    ASSERT_TRUE(written[0].contains("@second_699"));
    EXPECT_TRUE(written[1] == written[0]);
}
