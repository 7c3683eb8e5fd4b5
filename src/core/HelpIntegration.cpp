/*
 * Maps help topic numbers to pages of a compiled help file and asks the help viewer to show them.
 * ShowHelp sends topic 0 to the contents and any other number through the page table, where topic
 * n is entry n-1. Every display first checks that the file exists and tells the user when it does
 * not. The viewer's last result is kept, so the destructor knows whether a window was opened and
 * can close the viewer's windows before it waits the configured time.
 */
#include "core/HelpIntegration.h"

#include "core/modFSO.h"
#include "platform/help/HelpViewer.h"
#include "platform/ui/UiService.h"

#include <QCoreApplication>
#include <QDir>

#include <array>
#include <thread>

std::unique_ptr<HelpIntegration> gHelp;

namespace {

// Callers refer to entries by position, so order matters. Topic 1 is "Introduction.htm" and topic
// 2 is "GettingStarted.htm". A page can appear more than once with different anchors.
constexpr std::array<const char*, 67> kTopicPages = {
    "Introduction.htm",
    "GettingStarted.htm",
    "GettingStarted_Firstly.htm",
    "GettingStarted_Step1.htm",
    "GettingStarted_Step2.htm",
    "GettingStarted_Step2.htm#ProjectDetails",
    "GettingStarted_Step2.htm#SQLServer",
    "GettingStarted_Step2.htm#SQLDB",
    "GettingStarted_Step2.htm#VSSDB",
    "GettingStarted_Step2.htm#VSSProject",
    "GettingStarted_Step2.htm#OpenProject",
    "GettingStarted_Step3.htm",
    "GettingStarted_Step4.htm",
    "GettingStarted_Step4.htm#Create",
    "GettingStarted_Step4.htm#Edit",
    "GettingStarted_Step5.htm",
    "GettingStarted_Step5.htm#ReadOnly",
    "GettingStarted_Step5.htm#Edit",
    "GettingStarted_Conclusion.htm",
    "ProjectManager.htm",
    "ProjectManager.htm#Browser",
    "ProjectManager.htm#Wizard",
    "TheIDE.htm",
    "Options.htm",
    "Options.htm#General",
    "Options.htm#View",
    "Options.htm#DefaultTexts",
    "Options.htm#Editor",
    "Options.htm#ChangesMade",
    "Options.htm#NewObjects",
    "Options.htm#EditingObjects",
    "Options.htm#ObjectPermissions",
    "Options.htm#Permissions",
    "DBT.htm",
    "TheEditor.htm",
    "Descriptions.htm",
    "Descriptions.htm#Edit",
    "Descriptions.htm#Save",
    "Permissions.htm",
    "Permissions.htm#Edit",
    "Permissions.htm#Icons",
    "Permissions.htm#Save",
    "ObjectMaint.htm",
    "ObjectMaint.htm#Editing",
    "ObjectMaint.htm#Renaming",
    "ObjectMaint.htm#Deleting",
    "ObjectMaint.htm#Undeleting",
    "ObjectMaint.htm#History",
    "ObjectMaint.htm#Rollback",
    "Synchronization.htm",
    "Synchronization.htm#ActionButtons",
    "Synchronization.htm#Apply",
    "Synchronization.htm#Example",
    "Synchronization.htm#Single",
    "Synchronization.htm#Grouped",
    "SQLQuery.htm",
    "Feedback.htm",
    "Manual.htm",
    "AutoDoc.htm",
    "AutoDoc.htm#Settings",
    "AutoDoc.htm#ModMan",
    "ScriptGenerator.htm",
    "ScriptGenerator.htm#VSS",
    "ScriptGenerator.htm#Compare",
    "ScriptGenerator.htm#Complete",
    "ScriptGenerator.htm#Custom",
    "ScriptGenerator.htm#Destination",
};

} // namespace

HelpIntegration::HelpIntegration(QString helpFile, std::chrono::milliseconds closeWait)
    : m_helpFile(helpFile.isEmpty() ? DefaultHelpFile() : std::move(helpFile))
    , m_closeWait(closeWait)
{
}

HelpIntegration::~HelpIntegration()
{
    // Only a positive value from the viewer counts as an opened window.
    if (m_helpWindow > 0)
        help::viewer().closeAll();
    // Gives the help windows time to go before the run ends.
    std::this_thread::sleep_for(m_closeWait);
}

void HelpIntegration::ShowHelp(quintptr, int Topic)
{
    if (Topic == 0)
        ShowContents();
    else
        ShowTopic(GetTopicPage(Topic));
}

QString HelpIntegration::GetTopicPage(int Topic)
{
    // 0 and negative numbers, or 68 and above, give "". ShowHelp only gets here for non-zero
    // topics, so the viewer shows its default page.
    if (Topic < 1 || Topic > static_cast<int>(kTopicPages.size()))
        return {};
    return QString::fromLatin1(kTopicPages[static_cast<std::size_t>(Topic - 1)]);
}

QString HelpIntegration::DefaultHelpFile()
{
    QString data;
    // applicationDirPath needs an application object. Without one, the build tree's data folder is
    // used.
    if (QCoreApplication::instance() != nullptr)
        data = QCoreApplication::applicationDirPath() + QStringLiteral("/../share/tavro");
    if (data.isEmpty() || !QDir(data).exists())
        data = QStringLiteral(TAVRO_BUILD_DATA_DIR);
    // cleanPath folds the "..". For example, "/opt/t/bin/../share/tavro/help/TavroHelp.rcc"
    // becomes "/opt/t/share/tavro/help/TavroHelp.rcc".
    return QDir::cleanPath(data + QStringLiteral("/help/TavroHelp.rcc"));
}

void HelpIntegration::ShowContents()
{
    if (!HelpFileExists())
        return;
    // An empty page name asks the viewer for the contents.
    m_helpWindow = help::viewer().display(m_helpFile, QString());
}

void HelpIntegration::ShowTopic(const QString& Page)
{
    if (!HelpFileExists())
        return;
    // The viewer shows the default page for the empty name of an unknown topic.
    m_helpWindow = help::viewer().display(m_helpFile, Page);
}

bool HelpIntegration::HelpFileExists() const
{
    // The file is checked on every display, so a file that appears later is found without making a
    // new object.
    if (modFSO::FileExists(m_helpFile))
        return true;
    ui::msgBox(QStringLiteral("The help file is could not be found!"), ui::Icon::Exclamation, ui::Buttons::OK,
               QStringLiteral("No help available!"));
    return false;
}
