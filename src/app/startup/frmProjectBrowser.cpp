#include "app/startup/frmProjectBrowser.h"

#include "app/startup/DialogKeys.h"
#include "app/startup/frmProjectDetails.h"
#include "app/startup/modStatup.h"
#include "core/TAVROProjects.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/widgets/EventGuard.h"
#include "core/widgets/modListViews.h"
#include "database/TAVRODatabase.h"
#include "platform/ui/UiService.h"
#include "platform/ui/qt/Twips.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kHelpTopic = 21;
constexpr int kKeyRole = Qt::UserRole;

} // namespace

frmProjectBrowser::frmProjectBrowser(QWidget* parent)
    : QDialog(parent)
    , lvwProjects(new QTreeWidget(this))
    , cmdOpen(new QPushButton(QStringLiteral("Open Project"), this))
    , cmdNew(new QPushButton(QStringLiteral("&New Project"), this))
    , cmdEdit(new QPushButton(QStringLiteral("&Change Project"), this))
    , cmdRemove(new QPushButton(QStringLiteral("&Remove Project"), this))
    , Close(new QPushButton(QStringLiteral("Close"), this))
    , chkMostResent(
          new QCheckBox(QStringLiteral("Do not display this dialog in the future (Most recent project will be opened)"),
                        this))
    , lblNoProjects(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Project Browser"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    lvwProjects->setObjectName(QStringLiteral("lvwProjects"));
    cmdOpen->setObjectName(QStringLiteral("cmdOpen"));
    cmdNew->setObjectName(QStringLiteral("cmdNew"));
    cmdEdit->setObjectName(QStringLiteral("cmdEdit"));
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    Close->setObjectName(QStringLiteral("Close"));
    chkMostResent->setObjectName(QStringLiteral("chkMostResent"));
    lblNoProjects->setObjectName(QStringLiteral("lblNoProjects"));
    lblNoProjects->setWordWrap(true);
    lblNoProjects->setText(QStringLiteral("No project is stored yet: New Project sets one up. To try the program on "
                                          "demo data, run \"tavro-admin demo <folder>\" and start the program again."));
    lblNoProjects->hide();
    for (QPushButton* b : {cmdNew, cmdEdit, cmdRemove, Close})
        b->setAutoDefault(false);
    cmdOpen->setDefault(true);

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {cmdOpen, cmdNew, cmdEdit, cmdRemove})
        side->addWidget(b);
    side->addStretch();
    side->addWidget(Close);
    auto* top = new QHBoxLayout;
    top->addWidget(lvwProjects, 1);
    top->addLayout(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblNoProjects);
    layout->addWidget(chkMostResent);

    InitListColumns();
    int width = 0;
    for (int c = 0; c < lvwProjects->columnCount(); ++c)
        width += lvwProjects->columnWidth(c);
    lvwProjects->setMinimumSize(width + 4, 200);

    const auto handler = [this](void (frmProjectBrowser::*member)()) {
        return [this, member] { guarded([&] { (this->*member)(); }); };
    };
    connect(cmdOpen, &QPushButton::clicked, this, handler(&frmProjectBrowser::cmdOpen_Click));
    connect(cmdNew, &QPushButton::clicked, this, handler(&frmProjectBrowser::cmdNew_Click));
    connect(cmdEdit, &QPushButton::clicked, this, handler(&frmProjectBrowser::cmdEdit_Click));
    connect(cmdRemove, &QPushButton::clicked, this, handler(&frmProjectBrowser::cmdRemove_Click));
    connect(Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(chkMostResent, &QCheckBox::clicked, this, handler(&frmProjectBrowser::chkMostResent_Click));
    connect(lvwProjects, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        lvwProjects->setCurrentItem(row);
        cmdOpen->click();
    });

    auto* keys = new DialogKeys(this, kHelpTopic);
    for (QWidget* w : std::initializer_list<QWidget*>{lvwProjects, cmdOpen, cmdNew, cmdEdit, cmdRemove, Close,
                                                     chkMostResent})
        keys->watch(w);
}

TAVRODatabase& frmProjectBrowser::Database()
{
    if (!gDatabase)
        gDatabase = std::make_shared<TAVRODatabase>();
    return *gDatabase;
}

std::shared_ptr<TAVROProject> frmProjectBrowser::ProjectBrowser(std::shared_ptr<TAVROProjects> Projects, bool Modal)
{
    if (!Modal) {
        // The window of the run until a project opens; it goes when it closes.
        auto* browser = new frmProjectBrowser;
        connect(browser, &QDialog::finished, browser, &QObject::deleteLater);
        browser->Start(std::move(Projects), Mode::StartUp);
        browser->show();
        browser->raise();
        browser->activateWindow();
        return nullptr;
    }
    frmProjectBrowser browser(QApplication::activeWindow());
    browser.Start(std::move(Projects), Mode::Return);
    browser.exec();
    return browser.ChosenProject();
}

std::shared_ptr<TAVROProject> frmProjectBrowser::OpenProjectBrowser(const std::shared_ptr<TAVROProject>& current)
{
    frmProjectBrowser browser(QApplication::activeWindow());
    browser.Start(Database().FindAllProjects(true, true), Mode::ChooseOnly);
    browser.exec();
    std::shared_ptr<TAVROProject> chosen = browser.ChosenProject();
    if (chosen && current && SameSettings(*chosen, *current))
        return nullptr;
    return chosen;
}

bool frmProjectBrowser::OpenRecentProject(qint32 Sequence, const QString& Name)
{
    const std::shared_ptr<TAVROProject> project = ConnectRecentProject(Database(), Sequence, Name);
    return project && Database().OpenProject(project);
}

std::shared_ptr<TAVROProject> frmProjectBrowser::ConnectRecentProject(TAVRODatabase& Db, qint32 Sequence,
                                                                      const QString& Name)
{
    const std::shared_ptr<TAVROProjects> projects = Db.FindAllProjects(true, true);
    for (const std::shared_ptr<TAVROProject>& p : *projects) {
        if ((!Name.isEmpty() && p->Name() == Name) || (Sequence >= 0 && p->Sequence() == Sequence))
            return ConnectProject(*p) ? p : nullptr;
    }
    ui::msgBox(QStringLiteral("Project could not be found in the project list!"), ui::Icon::Critical,
               ui::Buttons::OK, QStringLiteral("Unable to open project"));
    return nullptr;
}

bool frmProjectBrowser::SameSettings(const TAVROProject& a, const TAVROProject& b)
{
    const TAVROSQL& as = *a.SQL();
    const TAVROSQL& bs = *b.SQL();
    const TAVROVSS& av = *a.VSS();
    const TAVROVSS& bv = *b.VSS();
    return a.Name() == b.Name() && as.Server() == bs.Server() && as.Database() == bs.Database()
           && as.UserName() == bs.UserName() && as.Password() == bs.Password()
           && as.UseWinNTAuth() == bs.UseWinNTAuth() && av.IniFile() == bv.IniFile()
           && av.UserName() == bv.UserName() && av.Password() == bv.Password() && av.Project() == bv.Project();
}

void frmProjectBrowser::Start(std::shared_ptr<TAVROProjects> Projects, Mode mode)
{
    m_chosen.reset();
    m_mode = mode;
    m_projects = Projects ? std::move(Projects) : Database().FindAllProjects(true, true);
    InitListColumns();
    FillProjectList();
}

bool frmProjectBrowser::ConnectProject(TAVROProject& project)
{
    if (!project.SQL()->ConnectionOpen() && !project.SQL()->OpenConnection({}, {}, {}, {}, -2, false).isEmpty())
        return false;
    // A SQL Server connection opened above stays open for the next try.
    if (!project.VSS()->ConnectionOpen()
        && !project.VSS()->OpenConnection({}, {}, {}, {}, {}, false, false).isEmpty())
        return false;
    return true;
}

bool frmProjectBrowser::ConnectAndOpen(const std::shared_ptr<TAVROProject>& project)
{
    if (!ConnectProject(*project))
        return false;
    if (m_mode == Mode::Return) {
        m_chosen = project;
        return true;
    }
    return Database().OpenProject(project);
}

void frmProjectBrowser::InitListColumns()
{
    modListViews::SetupListView(lvwProjects, false, false, true, true, false);
    lvwProjects->setMouseTracking(true); // hot tracking
    lvwProjects->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("SQL Server"), QStringLiteral("SQL Database"),
         QStringLiteral("VSS Ini File")});
    const int widths[] = {1695, 1275, 1485, 3000};
    for (int c = 0; c < 4; ++c)
        modListViews::SetColumnWidth(lvwProjects->header(), c, ui::twipsToPixels(widths[c], lvwProjects));
}

void frmProjectBrowser::FillProjectList(const QString& select)
{
    lvwProjects->clear();
    QTreeWidgetItem* selected = nullptr;
    for (const std::shared_ptr<TAVROProject>& p : *m_projects) {
        auto* row = new QTreeWidgetItem(lvwProjects, {p->Name(), p->SQL()->Server(), p->SQL()->Database(),
                                                      p->VSS()->IniFile()});
        row->setData(0, kKeyRole, p->Name());
        for (int c = 0; c < row->columnCount(); ++c)
            row->setToolTip(c, row->text(c)); // long paths are cut in the column
        if (!selected || (!select.isEmpty() && p->Name() == select))
            selected = row;
    }
    // The most recent project (or the one just made) is ready for Enter.
    if (selected)
        lvwProjects->setCurrentItem(selected);
    chkMostResent->setChecked(Database().OpenMostRecent());
    lblNoProjects->setVisible(m_projects->Count() == 0);
}

void frmProjectBrowser::RefreshProjectList(const QString& select)
{
    m_projects = Database().FindAllProjects(true, true);
    FillProjectList(select);
}

std::shared_ptr<TAVROProject> frmProjectBrowser::SelectedProject() const
{
    const QTreeWidgetItem* row = lvwProjects->currentItem();
    if (lvwProjects->topLevelItemCount() == 0 || !row || !row->isSelected())
        return nullptr;
    return m_projects->Item(row->data(0, kKeyRole).toString());
}

void frmProjectBrowser::cmdOpen_Click()
{
    const std::shared_ptr<TAVROProject> project = SelectedProject();
    if (!project)
        return;
    WindowBusy busy(this);
    if (m_mode == Mode::ChooseOnly) {
        m_chosen = project;
        accept();
        return;
    }
    if (ConnectAndOpen(project))
        accept();
}

void frmProjectBrowser::cmdNew_Click()
{
    WindowBusy busy(this);
    SaveAnswer(frmProjectDetails::newProject(this));
}

void frmProjectBrowser::cmdEdit_Click()
{
    const std::shared_ptr<TAVROProject> selected = SelectedProject();
    if (!selected)
        return;
    WindowBusy busy(this);
    SaveAnswer(frmProjectDetails::EditProject(selected, this));
}

void frmProjectBrowser::SaveAnswer(const std::shared_ptr<TAVROProject>& project)
{
    // A cancelled wizard answers nothing and the store stays as it was.
    if (!project)
        return;
    Database().SaveProject(*project);
    RefreshProjectList(project->Name());
}

void frmProjectBrowser::cmdRemove_Click()
{
    const std::shared_ptr<TAVROProject> selected = SelectedProject();
    if (!selected)
        return;
    const QString name = lvwProjects->currentItem()->text(0);
    if (ui::msgBox(QStringLiteral("Are you sure you want to the project '") + name + QStringLiteral("'?"),
                   ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Remove Project"))
        != ui::Answer::Yes)
        return;
    WindowBusy busy(this);
    Database().RemoveProject(*selected);
    RefreshProjectList();
}

void frmProjectBrowser::chkMostResent_Click()
{
    Database().setOpenMostRecent(chkMostResent->isChecked());
}
