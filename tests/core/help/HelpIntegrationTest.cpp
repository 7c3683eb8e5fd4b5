/*
 * Checks the help service. Topic numbers map to pages, and every page and anchor named must exist
 * in the compiled help resource. The main window pages must list their keys and commands, and the
 * default help file must be the one the build writes. ShowHelp is also checked as it drives a
 * scripted viewer and message service. The fixture tests create an empty help file in a temporary
 * folder, and the scripted viewer returns whatever window number a test sets.
 */
#include "core/HelpIntegration.h"

#include "platform/help/ScriptedHelpViewer.h"
#include "platform/ui/ScriptedUiService.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QResource>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// A scripted user and viewer, and a help file that exists (its content does not
// matter to the service).
struct HelpFixture : ::testing::Test {
    ui::ScopedScriptedService ui;
    help::ScopedScriptedViewer viewer;
    QTemporaryDir dir;
    // This initialiser uses dir, so dir must stay declared before file.
    QString file = dir.filePath("TavroHelp.rcc");

    void SetUp() override
    {
        // Opening for writing creates the empty file; QFile closes it when f goes out of scope.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

} // namespace

TEST(HelpTopics, TableRows)
{
    // Topics 1 to 67 map to pages, some with an anchor after '#'; 0, 68 and -1 give an empty page.
    const struct {
        int topic;
        const char* page;
    } rows[] = {
        {1, "Introduction.htm"},
        {11, "GettingStarted_Step2.htm#OpenProject"},
        {23, "TheIDE.htm"},
        {34, "DBT.htm"},
        {50, "Synchronization.htm"},
        {67, "ScriptGenerator.htm#Destination"},
        {0, ""},
        {68, ""},
        {-1, ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(HelpIntegration::GetTopicPage(r.topic), r.page) << r.topic;
}

// Every page and anchor the topics name is in the help file the build compiles.
TEST(HelpTopics, EveryTopicIsInTheCompiledHelpFile)
{
    const QString root = "/help-topics-test";
    // The resource file is mapped under root, so its pages are read as ":" + root + "/page".
    ASSERT_TRUE(QResource::registerResource(TAVRO_HELP_FILE, root));
    ASSERT_TRUE(QFile::exists(":" + root + "/index.htm"));
    for (int topic = 1; topic <= 67; ++topic) {
        const QString page = HelpIntegration::GetTopicPage(topic);
        // section('#', 0, 0) keeps the file part of the page; section('#', 1) further down gives
        // the anchor, or an empty text when there is none.
        QFile f(":" + root + "/" + page.section('#', 0, 0));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << topic << " " << page.toStdString();
        const QString html = QString::fromUtf8(f.readAll());
        EXPECT_TRUE(html.contains(QRegularExpression("<title>[^<]+</title>"))) << page.toStdString();
        const QString anchor = page.section('#', 1);
        if (!anchor.isEmpty()) {
            EXPECT_TRUE(html.contains("name=\"" + anchor + "\"")) << page.toStdString();
        }
    }
    // Unmapping needs the same file and root that were registered.
    QResource::unregisterResource(TAVRO_HELP_FILE, root);
}

// The page of each window F1 opens says what the window does as it works
// now: its keys and its commands, and the facts a user is most likely to
// look up there.
TEST(HelpTopics, WindowPagesListTheirKeysAndCommands)
{
    const QString root = "/help-window-pages-test";
    ASSERT_TRUE(QResource::registerResource(TAVRO_HELP_FILE, root));
    const struct {
        const char* page;
        QStringList says;
        QStringList never;
    } pages[] = {
        {"SQLQuery.htm", {"Alt+X", "Results", "Messages", "GO", "Ctrl+S"}, {"one tab per result"}},
        {"TheEditor.htm", {"Ctrl+O", "Ctrl+I", "Ctrl+U", "Ctrl+T", "[Read Only]"}, {}},
        {"Permissions.htm", {"Enter", "Ctrl+S", "Ctrl+Z"}, {}},
        {"TheIDE.htm", {"Ctrl+Q", "Ctrl+R", "Recent Projects"}, {}},
        {"DBT.htm", {"Ctrl+R", "Refresh from here", "Checked out by"}, {}},
    };
    for (const auto& p : pages) {
        QFile f(":" + root + "/" + p.page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << p.page;
        const QString html = QString::fromUtf8(f.readAll());
        // Every listed page must carry a Keys heading. Each text in says must appear, and each
        // text in never must be absent.
        EXPECT_TRUE(html.contains("<h2>Keys</h2>")) << p.page;
        for (const QString& text : p.says)
            EXPECT_TRUE(html.contains(text)) << p.page << ": " << text.toStdString();
        for (const QString& text : p.never)
            EXPECT_FALSE(html.contains(text)) << p.page << ": " << text.toStdString();
    }
    QResource::unregisterResource(TAVRO_HELP_FILE, root);
}

TEST(HelpTopics, DefaultHelpFileIsTheOneTheBuildWrites)
{
    // The test program runs uninstalled, so the build tree's data folder serves.
    EXPECT_EQ(QFileInfo(HelpIntegration::DefaultHelpFile()).canonicalFilePath(),
              QFileInfo(TAVRO_HELP_FILE).canonicalFilePath());
    // An empty path makes the service fall back to the default help file.
    EXPECT_EQ(HelpIntegration(QString(), 0ms).HelpFile(), HelpIntegration::DefaultHelpFile());
}

TEST_F(HelpFixture, ContentsTopicsAndUnknownTopics)
{
    HelpIntegration h(file, 0ms);
    EXPECT_EQ(h.HelpWindow(), 0);
    viewer->windowNumber = 7;
    // Topics 0, 68 and -5 all reach the viewer with an empty page, the same as topic 0. Each
    // request passes the help file path through, and HelpWindow keeps the last number the viewer
    // returned.
    h.ShowHelp(0, 0);
    h.ShowHelp(42, 11);
    h.ShowHelp(0, 68);
    h.ShowHelp(0, -5);
    ASSERT_EQ(viewer->shown.size(), 4);
    EXPECT_EQ(viewer->shown[0].helpFile, file);
    EXPECT_EQ(viewer->shown[0].page, "");
    EXPECT_EQ(viewer->shown[1].page, "GettingStarted_Step2.htm#OpenProject");
    EXPECT_EQ(viewer->shown[2].page, "");
    EXPECT_EQ(viewer->shown[3].page, "");
    EXPECT_EQ(h.HelpWindow(), 7);
    EXPECT_TRUE(ui->boxes.isEmpty());

    // A request that opened nothing replaces the number with 0.
    viewer->windowNumber = 0;
    h.ShowHelp(0, 1);
    EXPECT_EQ(h.HelpWindow(), 0);
}

TEST_F(HelpFixture, MissingHelpFileGivesOneBoxPerRequestAndOpensNothing)
{
    HelpIntegration h(dir.filePath("absent/TavroHelp.rcc"), 0ms);
    // A missing file gives one box per request and the viewer is never called, whatever the topic.
    h.ShowHelp(0, 11);
    h.ShowHelp(0, 0);
    EXPECT_TRUE(viewer->shown.isEmpty());
    ASSERT_EQ(ui->boxes.size(), 2);
    for (const ui::MessageBox& box : ui->boxes) {
        EXPECT_EQ(box.text, "The help file is could not be found!");
        EXPECT_EQ(box.title, "No help available!");
        EXPECT_EQ(box.icon, ui::Icon::Exclamation);
        EXPECT_EQ(box.buttons, ui::Buttons::OK);
    }
}

TEST_F(HelpFixture, EndOfRunClosesHelpWindowsOnlyWhenTheLastRequestOpenedOne)
{
    // Each row lists the numbers the viewer returns to successive requests, and how many times all
    // help windows get closed when the service is destroyed.
    const struct {
        const char* what;
        QList<qint64> returned; // what the viewer answers, request by request
        int closes;
    } rows[] = {
        {"never opened", {}, 0},
        {"opened", {3}, 1},
        {"last request opened nothing", {3, 0}, 0},
    };
    for (const auto& r : rows) {
        // The scripted viewer is shared across rows, so its counter is reset before each one.
        viewer->closeAllCalls = 0;
        {
            HelpIntegration h(file, 0ms);
            for (qint64 n : r.returned) {
                viewer->windowNumber = n;
                h.ShowHelp(0, 1);
            }
        }
        EXPECT_EQ(viewer->closeAllCalls, r.closes) << r.what;
    }
}
