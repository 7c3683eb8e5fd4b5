/*
 * A modal wizard that collects the settings for a script one page at a time. The pages are the
 * script type, a time frame, another database's connection, a custom object list, a progress page
 * and the file name. StartScriptGenerator keeps the required order: construct, InitForm,
 * LoadSettings, then exec. InitForm creates the ScriptCreator and the settings file that
 * LoadSettings fills the controls from, and closing writes the controls back through SaveSettings.
 * mLoading stops ReenableFinish while controls are filled, mIdle and mInterrupt decide what
 * closing does, and the progress methods drive the step list and the bar.
 */
#include "scripts/frmScriptCreator.h"

#include "widgets/images/MainImageList.h"
#include "core/HelpIntegration.h"
#include "core/TAVROError.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "core/widgets/EventGuard.h"
#include "core/widgets/PageArea.h"
#include "platform/ui/qt/Twips.h"
#include "scripts/ScriptCreator.h"
#include "scripts/ScriptSettingsFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The help topic passed to ShowHelp when F1 is released.
constexpr int kHelpTopic = 62;
// The placeholder the user-name box shows while Windows authentication is checked.
const QString kWindowsAuthentication = QStringLiteral("(Windows authentication)");
const QString kPickerFormat = QStringLiteral("yyyy.MM.dd HH:mm:ss");
// Column 0 carries the key (of a step in lvwSteps, of an object in lvwItems) and, for lvwItems,
// the type code.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
// Pending events run at most this often while the bar moves; every step change runs them.
constexpr int kPumpMs = 30;

// A combo box that tells before its list opens.
class DropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // The callback runs inside guarded before the list opens, so it can fill the list first; the
    // list opens afterwards in any case.
    std::function<void()> aboutToDrop;
    void showPopup() override
    {
        if (aboutToDrop)
            guarded(aboutToDrop);
        QComboBox::showPopup();
    }
};

// The default ChooseScriptFile. It returns "" when the dialog is cancelled, preselects start when
// that is given, and adds "sql" to a name typed without a suffix.
QString chooseWithDialog(QWidget* parent, const QString& start)
{
    QFileDialog dialog(parent, QStringLiteral("Save Script As ..."));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The writer asks about replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({QStringLiteral("Script Files (*.sql)"), QStringLiteral("All Files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("sql"));
    if (!start.isEmpty())
        dialog.selectFile(start);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives "" when no file was selected.
    return dialog.selectedFiles().value(0);
}

// Step images: 1 running, 2 completed, 3 ended without result.
QIcon stepIcon(QWidget* w, int icon)
{
    switch (icon) {
    case 1:
        return w->style()->standardIcon(QStyle::SP_MediaPlay);
    case 2:
        return w->style()->standardIcon(QStyle::SP_DialogApplyButton);
    case 3:
        return w->style()->standardIcon(QStyle::SP_MessageBoxWarning);
    default:
        return {};
    }
}

} // namespace

void frmScriptCreator::StartScriptGenerator(TAVRODatabase& db)
{
    // InitForm has to come before LoadSettings, because it creates the ScriptCreator and the
    // settings file that LoadSettings reads into. The dialog lives on the stack until exec
    // returns.
    frmScriptCreator w(db, QApplication::activeWindow());
    w.InitForm();
    w.LoadSettings();
    w.exec();
}

frmScriptCreator::frmScriptCreator(TAVRODatabase& db, QWidget* parent)
    : QDialog(parent), ChooseScriptFile(&chooseWithDialog), msdbCurrent(db)
{
    setObjectName(QStringLiteral("frmScriptCreator"));
    setWindowTitle(QStringLiteral("Script Generation ..."));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSizeF(8.25);
    setFont(f);
    // Sizes below are given in twips and converted for this widget's screen.
    const auto px = [this](double twips) { return ui::twipsToPixels(twips, this); };
    // The lambda sets the object name and returns the same typed pointer, so creating and naming a
    // control fit in one expression.
    const auto named = [](auto* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    // Labels belong to the dialog. The buddy receives focus when the label's mnemonic is pressed.
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };

    // Start
    fraStart = makePage("fraStart", QStringLiteral("Select the Type of script you would like to create ..."),
                        QStringLiteral("Choose which objects the script holds. The next pages ask for what that "
                                       "kind of script needs; the last one names the script file."));
    {
        // captions[0] is empty, so optType is indexed 1 to 4, the values GetSelectedType returns.
        const QString captions[] = {{},
                                    QStringLiteral("Use Visual SourceSafe time frame"),
                                    QStringLiteral("Compare to another database"),
                                    QStringLiteral("Create script for all supported database objects"),
                                    QStringLiteral("Custom script (You can specify the objects you would like to script)")};
        // makePage always gives a page a QVBoxLayout, which makes this cast hold for every page.
        auto* v = static_cast<QVBoxLayout*>(fraStart->layout());
        for (int i = 1; i <= 4; ++i) {
            optType[i] = new QRadioButton(captions[i], fraStart);
            optType[i]->setObjectName(QStringLiteral("optType%1").arg(i));
            v->addWidget(optType[i]);
        }
        v->addStretch();
    }

    // Time frame
    fraVSS = makePage("fraVSS", QStringLiteral("Visual SourceSafe time frame to use ..."),
                      QStringLiteral("Objects checked in between these two moments are scripted as they stood at "
                                     "their newest version in the time frame. Check Today to take every change up "
                                     "to now."));
    {
        dtpFrom = named(new QDateTimeEdit(fraVSS), "dtpFrom");
        dtpUntil = named(new QDateTimeEdit(fraVSS), "dtpUntil");
        for (QDateTimeEdit* d : {dtpFrom, dtpUntil}) {
            d->setDisplayFormat(kPickerFormat);
            d->setCalendarPopup(true);
            // Both pickers show today's midnight until LoadSettings sets them.
            d->setDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
        }
        lblUntil = named(label(QStringLiteral("&Until:"), dtpUntil), "lblUntil");
        chkUntil = named(new QCheckBox(QStringLiteral("&Today"), fraVSS), "chkUntil");
        auto* g = new QGridLayout;
        g->addWidget(label(QStringLiteral("&Get changes made from:"), dtpFrom), 0, 0);
        g->addWidget(dtpFrom, 0, 1);
        g->addWidget(lblUntil, 1, 0);
        g->addWidget(dtpUntil, 1, 1);
        g->addWidget(chkUntil, 1, 2);
        g->setColumnStretch(3, 1);
        auto* v = static_cast<QVBoxLayout*>(fraVSS->layout());
        v->addLayout(g);
        v->addStretch();
    }

    // Other database
    fraAnotherDB = makePage("fraAnotherDB", QStringLiteral("Connection information for comparing to another database ..."),
                            QStringLiteral("The project's objects are compared with those of this database; the "
                                           "script creates, alters and drops objects there so that it matches the "
                                           "project."));
    {
        txtSQLServer = named(new QLineEdit(fraAnotherDB), "txtSQLServer");
        // The combo stays hidden until cmdSQLServer_Click finds servers. Its text is copied into
        // txtSQLServer (see the two connections below), so GetServerName reads the line edit in
        // both cases.
        cboSQLServer = named(new QComboBox(fraAnotherDB), "cboSQLServer");
        cboSQLServer->setEditable(true);
        cboSQLServer->setInsertPolicy(QComboBox::NoInsert);
        cboSQLServer->hide();
        cmdSQLServer = named(new QToolButton(fraAnotherDB), "cmdSQLServer");
        cmdSQLServer->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
        cmdSQLServer->setToolTip(QStringLiteral("List the SQL Servers on the network"));
        chkUseWindowsAuth = named(new QCheckBox(QStringLiteral("Use &windows authentication"), fraAnotherDB),
                                  "chkUseWindowsAuth");
        txtSQLUsername = named(new QLineEdit(fraAnotherDB), "txtSQLUsername");
        lblSQLUserName = named(label(QStringLiteral("&Username:"), txtSQLUsername), "lblSQLUserName");
        txtSQLPassword = named(new QLineEdit(fraAnotherDB), "txtSQLPassword");
        txtSQLPassword->setEchoMode(QLineEdit::Password);
        lblSQLPassword = named(label(QStringLiteral("&Password:"), txtSQLPassword), "lblSQLPassword");
        // The database list is filled only when it is dropped down, through
        // cboSQLDatabase_DropDown.
        auto* database = new DropDownCombo(fraAnotherDB);
        database->aboutToDrop = [this] { cboSQLDatabase_DropDown(); };
        cboSQLDatabase = named(database, "cboSQLDatabase");
        cboSQLDatabase->setEditable(true);
        cboSQLDatabase->setInsertPolicy(QComboBox::NoInsert);
        fraSQLError = named(new QWidget(fraAnotherDB), "fraSQLError");
        imgSqlServerError = named(new QLabel(fraSQLError), "imgSqlServerError");
        imgSqlServerError->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
        imgSqlServerError->setAlignment(Qt::AlignTop);
        lblSQLServerErrorLabel = named(new QLabel(fraSQLError), "lblSQLServerErrorLabel");
        lblSQLServerErrorLabel->setWordWrap(true);
        auto* e = new QHBoxLayout(fraSQLError);
        e->setContentsMargins(0, 0, 0, 0);
        e->addWidget(imgSqlServerError);
        e->addWidget(lblSQLServerErrorLabel, 1);
        // The error panel stays hidden until FillDatabaseList fails.
        fraSQLError->hide();

        auto* server = new QHBoxLayout;
        server->addWidget(txtSQLServer);
        server->addWidget(cboSQLServer);
        server->addWidget(cmdSQLServer);
        auto* g = new QGridLayout;
        g->addWidget(label(QStringLiteral("&Server:"), txtSQLServer), 0, 0);
        g->addLayout(server, 0, 1);
        g->addWidget(chkUseWindowsAuth, 1, 1);
        g->addWidget(lblSQLUserName, 2, 0);
        g->addWidget(txtSQLUsername, 2, 1);
        g->addWidget(lblSQLPassword, 3, 0);
        g->addWidget(txtSQLPassword, 3, 1);
        g->addWidget(label(QStringLiteral("&Database:"), cboSQLDatabase), 4, 0);
        g->addWidget(cboSQLDatabase, 4, 1);
        g->setColumnStretch(1, 1);
        auto* v = static_cast<QVBoxLayout*>(fraAnotherDB->layout());
        v->addLayout(g);
        v->addWidget(fraSQLError);
        v->addStretch();
    }

    // Custom list
    fraCustom = makePage("fraCustom", QStringLiteral("Select objects to script ..."), {});
    {
        lvwItems = named(new QTreeWidget(fraCustom), "lvwItems");
        static_cast<QVBoxLayout*>(fraCustom->layout())->addWidget(lvwItems);
        auto* hint = new QLabel(
            QStringLiteral("Check the objects to script. Right-click the list to check or uncheck many at once."),
            fraCustom);
        hint->setWordWrap(true);
        static_cast<QVBoxLayout*>(fraCustom->layout())->addWidget(hint);
    }

    // Progress
    fraProgress = makePage("fraProgress", QStringLiteral("Progress ..."), {});
    {
        pbrCurrent = named(new QProgressBar(fraProgress), "pbrCurrent");
        pbrCurrent->setTextVisible(true);
        pbrCurrent->setAlignment(Qt::AlignCenter);
        pbrCurrent->setFormat(QString());
        auto* fraStatus = named(new QGroupBox(fraProgress), "fraStatus");
        lvwSteps = named(new QTreeWidget(fraStatus), "lvwSteps");
        auto* s = new QVBoxLayout(fraStatus);
        s->setContentsMargins(0, 0, 0, 0);
        s->addWidget(lvwSteps);
        auto* v = static_cast<QVBoxLayout*>(fraProgress->layout());
        auto* bar = new QHBoxLayout;
        bar->addWidget(new QLabel(QStringLiteral("Status:"), fraProgress));
        bar->addWidget(pbrCurrent, 1);
        v->addLayout(bar);
        v->addWidget(fraStatus, 1);
    }

    // Finish
    fraFinish = makePage("fraFinish", QStringLiteral("Destination ..."),
                         QStringLiteral("Name the file to write the script to (\"...\" lets you choose it), then "
                                        "press Finished."));
    {
        txtFileLocation = named(new QLineEdit(fraFinish), "txtFileLocation");
        cmdCreateFile = named(new QPushButton(QStringLiteral("&..."), fraFinish), "cmdCreateFile");
        cmdCreateFile->setFixedWidth(px(480));
        cmdCreateFile->setAutoDefault(false);
        cmdCreateFile->setToolTip(QStringLiteral("Choose the script file"));
        chkDropObjectsFirst = named(new QCheckBox(QStringLiteral("&Drop objects at the beginning of the script"), fraFinish),
                                    "chkDropObjectsFirst");
        chkCreatePermission =
            named(new QCheckBox(QStringLiteral("&Mirror object permissions"), fraFinish), "chkCreatePermission");
        auto* file = new QHBoxLayout;
        file->addWidget(txtFileLocation, 1);
        file->addWidget(cmdCreateFile);
        auto* v = static_cast<QVBoxLayout*>(fraFinish->layout());
        v->addWidget(label(QStringLiteral("&Script file name:"), txtFileLocation));
        v->addLayout(file);
        v->addSpacing(px(120));
        v->addWidget(chkDropObjectsFirst);
        v->addWidget(chkCreatePermission);
        v->addStretch();
    }

    cmdCancel = named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    cmdBack = named(new QPushButton(QStringLiteral("< &Back"), this), "cmdBack");
    cmdNext = named(new QPushButton(QStringLiteral("Next >"), this), "cmdNext");
    cmdFinished = named(new QPushButton(QStringLiteral("Finished"), this), "cmdFinished");
    // Neither Cancel nor Back becomes the default, so Enter goes to Next or Finished as ShowPage
    // sets them.
    for (QPushButton* b : {cmdCancel, cmdBack})
        b->setAutoDefault(false);

    // PageArea holds all six pages, and ShowPage decides which one is visible.
    auto* pages = new PageArea(this);
    for (QGroupBox* page : {fraStart, fraVSS, fraAnotherDB, fraCustom, fraProgress, fraFinish})
        pages->addPage(page);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    for (QPushButton* b : {cmdBack, cmdNext, cmdFinished})
        buttons->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons);
    // Its own size unless a page needs more.
    resize(px(8400), px(6000));

    // handler turns a member function into a slot that runs it inside guarded.
    const auto handler = [this](void (frmScriptCreator::*member)()) {
        return [this, member] { guarded([&] { (this->*member)(); }); };
    };
    connect(cmdNext, &QPushButton::clicked, this, handler(&frmScriptCreator::cmdNext_Click));
    connect(cmdBack, &QPushButton::clicked, this, handler(&frmScriptCreator::cmdBack_Click));
    connect(cmdFinished, &QPushButton::clicked, this, handler(&frmScriptCreator::cmdFinished_Click));
    // Cancel calls close directly, so the close question and the saving in closeEvent apply to it.
    connect(cmdCancel, &QPushButton::clicked, this, &frmScriptCreator::close);
    connect(cmdCreateFile, &QPushButton::clicked, this, handler(&frmScriptCreator::cmdCreateFile_Click));
    connect(chkUntil, &QCheckBox::toggled, this, handler(&frmScriptCreator::chkUntil_Click));
    connect(chkUseWindowsAuth, &QCheckBox::toggled, this, handler(&frmScriptCreator::chkUseWindowsAuth_Click));
    connect(cmdSQLServer, &QToolButton::clicked, this, handler(&frmScriptCreator::cmdSQLServer_Click));
    // Typing and picking in the server combo both copy the text into txtSQLServer.
    connect(cboSQLServer, &QComboBox::editTextChanged, txtSQLServer, &QLineEdit::setText);
    connect(cboSQLServer, &QComboBox::textActivated, txtSQLServer, &QLineEdit::setText);
    // The file name's textChanged fires on setText too, which is why LoadSettings sets mLoading.
    // The checkboxes use clicked, which setChecked does not emit.
    connect(txtFileLocation, &QLineEdit::textChanged, this, handler(&frmScriptCreator::ReenableFinish));
    for (QCheckBox* c : {chkDropObjectsFirst, chkCreatePermission})
        connect(c, &QCheckBox::clicked, this, handler(&frmScriptCreator::ReenableFinish));

    // F1 anywhere; text boxes select their text when they get the focus.
    installEventFilter(this);
    // Only widgets that exist at this point get the filter; the popup menu made later in InitForm
    // does not.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

frmScriptCreator::~frmScriptCreator()
{
    // Undoes the addEventListener call in InitForm.
    msdbCurrent.removeEventListener(this);
}

QGroupBox* frmScriptCreator::makePage(const char* name, const QString& caption, const QString& description)
{
    // Each page is a hidden group box with a vertical layout, and a wrapped description followed
    // by 6 pixels of space when one is given.
    auto* page = new QGroupBox(caption, this);
    page->setObjectName(QLatin1String(name));
    auto* v = new QVBoxLayout(page);
    if (!description.isEmpty()) {
        auto* text = new QLabel(description, page);
        text->setWordWrap(true);
        v->addWidget(text);
        v->addSpacing(6);
    }
    page->hide();
    return page;
}

void frmScriptCreator::InitForm()
{
    // Each InitForm creates a fresh ScriptCreator. The settings file is named after the project,
    // with an empty name when there is no project.
    mScriptCreator = std::make_unique<ScriptCreator>();
    const auto project = msdbCurrent.Project();
    mSettingsFile = std::make_unique<ScriptSettingsFile>(TAVRODatabase::UserFolder(),
                                                         project ? project->Name() : QString());
    // The dialog is not yet visible here, so ShowPage sets no focus; it only records the page and
    // sets the buttons.
    ShowPage(fraStart, optType[1]);
    cmdFinished->setEnabled(false);
    cmdBack->setEnabled(false);
    // Nothing is running yet and the lists are unfilled, so the first drop-down fills the database
    // list.
    mCustomListFilled = mDBListFilled = mInterrupt = false;
    mIdle = true;

    lvwItems->clear();
    lvwItems->setRootIsDecorated(false);
    lvwItems->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwItems->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwItems->setAllColumnsShowFocus(true);
    lvwItems->setColumnCount(2);
    lvwItems->setHeaderLabels({QStringLiteral("Object Name"), QStringLiteral("Object Type")});
    lvwItems->setColumnWidth(0, ui::twipsToPixels(5655, this));
    lvwItems->setColumnWidth(1, ui::twipsToPixels(1995, this));
    // The name takes what the type leaves, so the list needs no sideways scrolling.
    lvwItems->header()->setStretchLastSection(false);
    lvwItems->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvwItems->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    lvwItems->setSortingEnabled(true);
    lvwItems->sortByColumn(0, Qt::AscendingOrder);
    lvwItems->setContextMenuPolicy(Qt::CustomContextMenu);

    mPopupMenu = new QMenu(this);
    mPopupMenu->setObjectName(QStringLiteral("mnuPopup"));
    const char* keys[] = {"mnuCheckAll", "mnuCheckSelection", "mnuUncheckSelection", "mnuUncheckAll"};
    const QString captions[] = {QStringLiteral("&Check All"), QStringLiteral("Ch&eck Selection"),
                                QStringLiteral("Uncheck &Selection"), QStringLiteral("&Uncheck All")};
    for (int i = 0; i < 4; ++i) {
        QAction* a = mPopupMenu->addAction(captions[i]);
        a->setObjectName(QLatin1String(keys[i]));
        // The action data 1 to 4 are the item numbers of mPopupMenu_Click: check all, check
        // selection, uncheck selection, uncheck all.
        a->setData(i + 1);
    }
    connect(mPopupMenu, &QMenu::triggered, this,
            [this](QAction* a) { guarded([&] { mPopupMenu_Click(a->data().toInt()); }); });
    connect(lvwItems, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mPopupMenu->popup(lvwItems->viewport()->mapToGlobal(at)); });

    lvwSteps->clear();
    lvwSteps->setRootIsDecorated(false);
    lvwSteps->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwSteps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwSteps->setColumnCount(3);
    lvwSteps->setHeaderLabels({QString(), QStringLiteral("Step"), QStringLiteral("Status")});
    lvwSteps->setColumnWidth(0, ui::twipsToPixels(320, this));
    lvwSteps->setColumnWidth(1, ui::twipsToPixels(5505, this));
    lvwSteps->setColumnWidth(2, ui::twipsToPixels(1815, this));
    lvwSteps->header()->setStretchLastSection(true);

    // The listener is removed before it is added, so a repeated InitForm does not register the
    // dialog twice.
    msdbCurrent.removeEventListener(this);
    msdbCurrent.addEventListener(this);
}

// ---- Settings ----

void frmScriptCreator::LoadSettings()
{
    // mLoading keeps ReenableFinish from reacting while the controls are filled.
    mLoading = true;
    ScriptCreator& c = *mScriptCreator;
    // The result is ignored: after a failure the creator keeps its values and the controls show
    // those.
    mSettingsFile->Load(c);
    for (int i = 1; i <= 4; ++i)
        optType[i]->setChecked(i == c.OptionSelected());
    // A stored value outside 1 to 4 leaves no type checked.
    if (c.OptionSelected() < 1 || c.OptionSelected() > 4) {
        // A radio button group cannot uncheck its last button by itself.
        for (int i = 1; i <= 4; ++i) {
            optType[i]->setAutoExclusive(false);
            optType[i]->setChecked(false);
            optType[i]->setAutoExclusive(true);
        }
    }
    const auto sql = c.SQLConnection();
    txtSQLServer->setText(sql->Server());
    txtSQLUsername->setText(sql->UserName());
    chkUseWindowsAuth->setChecked(sql->UseWinNTAuth());
    cboSQLDatabase->setEditText(sql->Database());

    QDateTime from, until;
    const auto vss = msdbCurrent.Project() ? msdbCurrent.Project()->VSS() : nullptr;
    // The callback runs only when a stored end is missing. It asks the project's store for its
    // first and last dates inside guarded; without a store both strings stay empty.
    ScriptSettingsFile::InitialTimeFrame(
        c,
        [&](QString& first, QString& last) {
            if (vss)
                guarded([&] { vss->GetDate(first, last); });
        },
        from, until);
    const QDateTime today(QDate::currentDate(), QTime(0, 0));
    // An end that cannot be parsed shows today's midnight.
    dtpFrom->setDateTime(from.isValid() ? from : today);
    dtpUntil->setDateTime(until.isValid() ? until : today);
    chkUntil->setChecked(c.VSSIsToday());
    txtFileLocation->setText(c.FileName());
    chkCreatePermission->setChecked(c.CreatePermission());
    chkDropObjectsFirst->setChecked(c.DropObjects());
    mLoading = false;
}

void frmScriptCreator::SaveSettings()
{
    ScriptCreator& c = *mScriptCreator;
    // Every control is copied back, then the file is written; the settings file reports a failure
    // once. The password box is not among the copied controls.
    c.setOptionSelected(GetSelectedType());
    const auto sql = c.SQLConnection();
    sql->setServer(GetServerName());
    sql->setDatabase(cboSQLDatabase->currentText());
    sql->setUserName(txtSQLUsername->text());
    sql->setUseWinNTAuth(chkUseWindowsAuth->isChecked());
    // DateText stores a midnight value as the date alone.
    c.setVSSStart(ScriptSettingsFile::DateText(dtpFrom->dateTime()));
    c.setVSSEnd(ScriptSettingsFile::DateText(dtpUntil->dateTime()));
    c.setVSSIsToday(chkUntil->isChecked());
    c.setFileName(txtFileLocation->text());
    c.setCreatePermission(chkCreatePermission->isChecked());
    c.setDropObjects(chkDropObjectsFirst->isChecked());
    mSettingsFile->Save(c);
}

qint32 frmScriptCreator::GetSelectedType() const
{
    // The first checked type wins; 0 means none is checked.
    for (int i = 1; i <= 4; ++i)
        if (optType[i]->isChecked())
            return i;
    return 0;
}

QString frmScriptCreator::GetServerName() const
{
    return txtSQLServer->text();
}

// ---- Pages and buttons ----

void frmScriptCreator::ShowPage(QGroupBox* page, QWidget* focus, QWidget* alternativeFocus)
{
    // Exactly one page is visible afterwards.
    for (QGroupBox* p : {fraStart, fraVSS, fraAnotherDB, fraCustom, fraProgress, fraFinish})
        p->setVisible(p == page);
    // Focus goes to the first widget only when it is visible and enabled, and otherwise to the
    // alternative when that is visible. On the server page, once the text box is replaced by the
    // combo, the combo gets focus.
    if (isVisible()) {
        if (focus && focus->isVisible() && focus->isEnabled())
            focus->setFocus();
        else if (alternativeFocus && alternativeFocus->isVisible())
            alternativeFocus->setFocus();
    }
    mCurrentPage = page;
    cmdCancel->setText(QStringLiteral("Cancel"));
    const bool progress = page == fraProgress;
    // The progress page disables Back and Next. Finished is enabled only on the Finish page, where
    // it becomes the default button; everywhere else Next is the default.
    cmdBack->setEnabled(page != fraStart && !progress);
    cmdNext->setEnabled(page != fraFinish && !progress);
    cmdFinished->setEnabled(page == fraFinish);
    cmdFinished->setDefault(cmdFinished->isEnabled());
    cmdNext->setDefault(!cmdFinished->isEnabled());
    const qint32 type = GetSelectedType();
    // The drop-first option is shown only for the types for which StepKeys can add PREDROP.
    chkDropObjectsFirst->setVisible(type == ScriptTypeAll || type == ScriptTypeCustom);
}

bool frmScriptCreator::ShowTypePage(qint32 type)
{
    // Only the time-frame and compare types have a page of their own; for the other types the
    // caller chooses the page.
    if (type == ScriptTypeTimeFrame)
        ShowPage(fraVSS, dtpFrom);
    else if (type == ScriptTypeCompare)
        ShowPage(fraAnotherDB, txtSQLServer, cboSQLServer);
    else
        return false;
    return true;
}

void frmScriptCreator::cmdBack_Click()
{
    const qint32 type = GetSelectedType();
    // From a type page, Back returns to the start page with the chosen type's button focused, or
    // with no focus when no type is chosen.
    if (mCurrentPage == fraVSS || mCurrentPage == fraAnotherDB || mCurrentPage == fraCustom) {
        ShowPage(fraStart, type >= 1 && type <= 4 ? optType[type] : nullptr);
    } else if (mCurrentPage == fraFinish) {
        // From the Finish page, Back goes to the type's own page, to the start page for All or to
        // the list for Custom. Back does nothing on the start and progress pages.
        if (ShowTypePage(type))
            return;
        if (type == ScriptTypeAll)
            ShowPage(fraStart, optType[3]);
        else if (type == ScriptTypeCustom)
            ShowPage(fraCustom, lvwItems);
    }
}

void frmScriptCreator::reject()
{
    // Esc closes like the close box, through the close question.
    close();
}

void frmScriptCreator::closeEvent(QCloseEvent* event)
{
    bool refused = false;
    // During a run that has not been interrupted, the close is ignored whatever the answer. Yes
    // only sets mInterrupt; No saves the settings and leaves the window open. Once mInterrupt is
    // set, a further close goes straight through.
    if (!mInterrupt && !mIdle) {
        refused = true;
        event->ignore();
        if (ui::msgBox(QStringLiteral("Are you sure you want to interrupt the process now?"), ui::Icon::Question,
                       ui::Buttons::YesNo, QStringLiteral("Are you sure?")) == ui::Answer::Yes) {
            // The run stops at its next check and closes the window.
            mInterrupt = true;
            return;
        }
    }
    {
        ui::BusyCursor busy;
        // Saving shows the busy cursor and runs inside guarded, so closing goes on even if saving
        // throws.
        guarded([this] { SaveSettings(); });
    }
    if (refused)
        return;
    event->accept();
    // done(Rejected) ends the exec started in StartScriptGenerator.
    QDialog::done(QDialog::Rejected);
}

bool frmScriptCreator::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        // F1 counts only when released without modifiers. The event is consumed even when no help
        // object is set.
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            if (gHelp)
                guarded([this] { gHelp->ShowHelp(quintptr(winId()), kHelpTopic); });
            return true;
        }
    } else if (event->type() == QEvent::FocusIn) {
        // selectAll is deferred until the event loop runs again, after the focus change itself has
        // been handled.
        if (auto* box = qobject_cast<QLineEdit*>(watched))
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
    }
    return QDialog::eventFilter(watched, event);
}

void frmScriptCreator::ReenableFinish()
{
    // Ignored while settings load and on every page but Finish.
    if (mLoading || mCurrentPage != fraFinish)
        return;
    cmdFinished->setEnabled(true);
    cmdFinished->setDefault(true);
    cmdCancel->setText(QStringLiteral("Cancel"));
}

void frmScriptCreator::chkUntil_Click()
{
    // While Today is checked the Until date cannot be edited.
    lblUntil->setEnabled(!chkUntil->isChecked());
    dtpUntil->setEnabled(!chkUntil->isChecked());
}

void frmScriptCreator::cmdCreateFile_Click()
{
    // Without a chooser, or when the choice is cancelled, the typed file name stays.
    const QString chosen = ChooseScriptFile ? ChooseScriptFile(this, txtFileLocation->text()) : QString();
    if (!chosen.isEmpty())
        txtFileLocation->setText(chosen);
}

// ---- Progress ----

void frmScriptCreator::AddStep(qint32& counter, const QString& key, const QString& caption)
{
    // Step keys must be unique: a repeated key throws before the counter moves. Otherwise the
    // counter numbers the row, as in "Step 1 - Create Script to Create Objects".
    for (int i = 0; i < lvwSteps->topLevelItemCount(); ++i)
        if (lvwSteps->topLevelItem(i)->data(0, kKeyRole).toString() == key)
            throw TAVROError(35602, QStringLiteral("frmScriptCreator"), QStringLiteral("Key is not unique in collection"));
    ++counter;
    auto* row = new QTreeWidgetItem(lvwSteps);
    row->setData(0, kKeyRole, key);
    row->setText(1, QStringLiteral("Step %1 - ").arg(counter) + caption);
    row->setText(2, QStringLiteral("Not Started"));
}

void frmScriptCreator::SetStepState(qint32 row, const QString& status, int icon)
{
    // row is counted from 1; a number outside the list changes nothing.
    if (QTreeWidgetItem* item = lvwSteps->topLevelItem(row - 1)) {
        item->setText(2, status);
        item->setIcon(0, stepIcon(this, icon));
        // Rows that are running or ended without result are selected and scrolled into view;
        // completed rows are not.
        if (icon != 2) {
            lvwSteps->setCurrentItem(item);
            lvwSteps->scrollToItem(item);
        }
    }
}

void frmScriptCreator::NextStep()
{
    // The current step is marked completed and the next one running. Past the last row only the
    // counter moves on. The bar is reset and pending events run once before the pump timer
    // restarts.
    if (mCurrentStep > 0)
        SetStepState(mCurrentStep, QStringLiteral("Completed"), 2);
    ++mCurrentStep;
    if (mCurrentStep <= lvwSteps->topLevelItemCount())
        SetStepState(mCurrentStep, QStringLiteral("Initialising"), 1);
    pbrCurrent->setValue(0);
    pbrCurrent->setFormat(QString());
    QCoreApplication::processEvents();
    mLastPump.restart();
}

void frmScriptCreator::SetProgressMax(double maximum)
{
    // A maximum of 0 or less becomes 1 so the bar keeps a range, and fractions are rounded.
    pbrCurrent->setRange(0, maximum > 0 ? qRound(maximum) : 1);
}

void frmScriptCreator::ShowProgress(qint32 current, const QString& text)
{
    QString percentage = QStringLiteral("0%");
    // The percentage is rounded: 3 of 8 gives 37.5, shown as "38%". A current value below 1 shows
    // "0%".
    if (pbrCurrent->maximum() >= 1 && current >= 1)
        percentage = QString::number(qRound(100.0 * current / pbrCurrent->maximum())) + u'%';
    pbrCurrent->setFormat(text.isEmpty() ? percentage : text + QStringLiteral(": ") + percentage);
    if (QTreeWidgetItem* row = lvwSteps->topLevelItem(mCurrentStep - 1))
        row->setText(2, QStringLiteral("Progress: ") + percentage);
    // A value past the maximum updates the text but not the bar.
    if (current <= pbrCurrent->maximum())
        pbrCurrent->setValue(current);
    // The first call after a restart or with an invalid timer always runs events.
    if (!mLastPump.isValid() || mLastPump.elapsed() >= kPumpMs) {
        QCoreApplication::processEvents();
        mLastPump.restart();
    }
}

void frmScriptCreator::RetrieveStatusChange(const QString&, const QString&, qint32 Current, qint32 Total, bool& Cancel)
{
    // Current 0 marks the start of a retrieval and sets the bar's range to Total. Cancel follows
    // mInterrupt, so a Yes in closeEvent stops the retrieval at its next report.
    if (Current == 0)
        SetProgressMax(Total);
    ShowProgress(Current, QString());
    Cancel = mInterrupt;
}

// ---- Custom list ----

void frmScriptCreator::AddCustomItem(const QString& key, const QString& typeCode, const QString& iconKey,
                                     const QString& name, const QString& owner, const QString& typeDisplayName)
{
    auto* row = new QTreeWidgetItem;
    // With owner names shown and an owner known, the name column reads owner.name, for example
    // "dbo.Orders".
    row->setText(0, msdbCurrent.ShowOwnerNameInName() && !owner.isEmpty() ? owner + u'.' + name : name);
    row->setText(1, typeDisplayName);
    row->setIcon(0, MainImageList::iconForKey(iconKey));
    row->setData(0, kKeyRole, key);
    row->setData(0, kTagRole, typeCode);
    // Rows can be checked and start unchecked; sorting by name is already on.
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, Qt::Unchecked);
    lvwItems->addTopLevelItem(row);
}

bool frmScriptCreator::AnyItemChecked() const
{
    for (int i = 0; i < lvwItems->topLevelItemCount(); ++i)
        if (lvwItems->topLevelItem(i)->checkState(0) == Qt::Checked)
            return true;
    return false;
}

void frmScriptCreator::mPopupMenu_Click(int item)
{
    // Numbers other than 1 to 4 are ignored.
    if (item < 1 || item > 4)
        return;
    for (int i = 0; i < lvwItems->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvwItems->topLevelItem(i);
        // Items 1 and 4 set every row; items 2 and 3 set only the selected rows.
        if (item == 1 || item == 4)
            row->setCheckState(0, item == 1 ? Qt::Checked : Qt::Unchecked);
        else if (row->isSelected())
            row->setCheckState(0, item == 2 ? Qt::Checked : Qt::Unchecked);
    }
}

// ---- Other database ----

void frmScriptCreator::cmdSQLServer_Click()
{
    // Without SQLDMOInstalled the button does nothing.
    if (!TAVROSQL::SQLDMOInstalled())
        return;
    ui::BusyCursor busy;
    // The list's first entry is dropped.
    const QStringList names = TAVROSQL::FindServers().mid(1);
    if (names.isEmpty()) {
        (cboSQLServer->isVisible() ? static_cast<QWidget*>(cboSQLServer) : txtSQLServer)->setFocus();
        return;
    }
    // The typed name stays as the combo's text. From now on the combo stands in for the text box,
    // and its edits are copied back into it.
    const QString typed = txtSQLServer->text();
    cboSQLServer->clear();
    cboSQLServer->addItems(names);
    cboSQLServer->setEditText(typed);
    txtSQLServer->hide();
    cboSQLServer->show();
    cboSQLServer->setFocus();
}

void frmScriptCreator::chkUseWindowsAuth_Click()
{
    // Windows authentication disables user name and password.
    const bool enabled = !chkUseWindowsAuth->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{lblSQLUserName, txtSQLUsername, lblSQLPassword, txtSQLPassword})
        w->setEnabled(enabled);
    // The placeholder goes only into an empty box and is removed only when the box holds exactly
    // the placeholder.
    if (enabled && txtSQLUsername->text() == kWindowsAuthentication)
        txtSQLUsername->clear();
    else if (!enabled && txtSQLUsername->text().isEmpty())
        txtSQLUsername->setText(kWindowsAuthentication);
}

void frmScriptCreator::cboSQLDatabase_DropDown()
{
    // The filled list is dropped when the server, user, password or authentication differ from
    // those of the last fill.
    if (mDBListFilled &&
        (GetServerName() != mDBListServer || txtSQLUsername->text() != mDBListUserName ||
         txtSQLPassword->text() != mDBListPassword || chkUseWindowsAuth->isChecked() != mDBListUseWinAuth))
        mDBListFilled = false;
    if (mDBListFilled)
        return;
    ui::BusyCursor busy;
    FillDatabaseList();
    mDBListFilled = true;
}

void frmScriptCreator::FillDatabaseList()
{
    // The typed database name is kept across the refill.
    const QString kept = cboSQLDatabase->currentText();
    cboSQLDatabase->clear();
    const QString server = GetServerName();
    const QString user = txtSQLUsername->text();
    const QString password = txtSQLPassword->text();
    const bool winAuth = chkUseWindowsAuth->isChecked();
    // The list is filled only with a server, with a user or Windows authentication, and with
    // SQLDMOInstalled. Otherwise the list stays empty and the error panel keeps its state.
    if (!server.isEmpty() && (!user.isEmpty() || winAuth) && TAVROSQL::SQLDMOInstalled()) {
        fraSQLError->hide();
        // The connection is checked before the list is read, and any error is shown formatted in
        // the panel.
        QString error = TAVROSQL::ValidSQLDMOConnectionString(server, user, password, QString(), winAuth);
        if (error.isEmpty()) {
            try {
                // The list's first entry is dropped.
                cboSQLDatabase->addItems(TAVROSQL::FindDatabases(server, user, password, winAuth).mid(1));
            } catch (const TAVROError& e) {
                // The server went away between the two calls.
                error = e.description();
            }
        }
        if (!error.isEmpty()) {
            lblSQLServerErrorLabel->setText(
                QStringLiteral("The database list could not be filled due to the following error:\r\n") +
                TAVROSQL::FormatSQLError(error));
            fraSQLError->show();
        }
    }
    cboSQLDatabase->setEditText(kept);
    // The inputs are recorded even after a failed fill, so dropping down again with the same
    // inputs does not retry.
    mDBListServer = server;
    mDBListUserName = user;
    mDBListPassword = password;
    mDBListUseWinAuth = winAuth;
}
