/*
 * A dialog that edits one module of a DocGenProject in memory: its descriptive fields, its primary
 * folder and its file list. An index of -1 opens it empty and saving appends a module through
 * Modules().Add(); any other index loads that module through Modules().Item() and saving
 * overwrites it. Edits set m_changed, and m_cancelled stays true until cmdSave_Click succeeds, so
 * done() can offer to discard unsaved work. File rows carry a missing flag in Qt::UserRole, which
 * MarkMissingFiles writes and MissingRows reads. Multi-line boxes show bare line feeds, while the
 * module stores carriage return and line feed pairs.
 */
#include "docgen/frmModuleMaint.h"

#include "core/modFSO.h"
#include "core/widgets/EventGuard.h"
#include "core/widgets/modGlobal.h"
#include "core/widgets/modListViews.h"
#include "docgen/DocGenProject.h"
#include "docgen/DocGenUi.h"
#include "platform/ui/UiService.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Help topic passed to DocGenUi::InstallHelpKey at the end of the constructor.
constexpr int kHelpTopic = 61;
// The file column width is given in twips and converted at 15 per pixel, so 5700 / 15 gives 380
// pixels.
constexpr int kFileColumnTwips = 5700;
constexpr int kTwipsPerPixel = 15;
// Title of every validation message box in cmdSave_Click.
const QString kInvalid = QStringLiteral("Invalid Data");

// The box holds line feeds; the module keeps carriage return and line feed pairs.
QString storedText(const QPlainTextEdit* box)
{
    QString s = box->toPlainText();
    // Example: "a\nb" becomes "a\r\nb", so each break stored costs two characters, which is what
    // limitText counts.
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

// Restores one line break per break, whether the text came with bare line
// feeds (as the settings file returns it) or with pairs.
QString restoreLineBreaks(QString s)
{
    // The order matters: "a\r\nb" first becomes "a\r\r\nb" and the second replace folds it back to
    // "a\r\nb", while "a\nb" ends as "a\r\nb" after the first step.
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    s.replace(QStringLiteral("\r\r\n"), QStringLiteral("\r\n"));
    return s;
}

void showText(QPlainTextEdit* box, QString stored)
{
    // Pairs become single line feeds, so the box's own line feed count is what limitText doubles.
    stored.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    box->setPlainText(stored);
}

QLabel* labelFor(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // The buddy lets the label's & mnemonic move focus to the box.
    l->setBuddy(buddy);
    return l;
}

} // namespace

bool frmModuleMaint::NewModule(DocGenProject& project, QWidget* parent)
{
    // A stack dialog, so its result is read after exec() returns; m_cancelled is cleared only by a
    // successful save.
    frmModuleMaint w(project, -1, parent);
    w.exec();
    return !w.m_cancelled;
}

bool frmModuleMaint::EditModule(DocGenProject& project, qint32 index, QWidget* parent)
{
    frmModuleMaint w(project, index, parent);
    w.exec();
    return !w.m_cancelled;
}

frmModuleMaint::frmModuleMaint(DocGenProject& project, qint32 index, QWidget* parent)
    : QDialog(parent)
    , txtName(new QLineEdit(this))
    , txtProject(new QLineEdit(this))
    , txtCreatedBy(new QLineEdit(this))
    , txtCreatedOn(new QLineEdit(this))
    , txtDevelopedBy(new QPlainTextEdit(this))
    , txtDescription(new QPlainTextEdit(this))
    , txtPath(new QLineEdit(this))
    , cmdBrowse(new QPushButton(QStringLiteral("&..."), this))
    , fraFiles(new QGroupBox(QStringLiteral("&Files ..."), this))
    , lvwFiles(new QTreeWidget(fraFiles))
    , cmdAdd(new QPushButton(QStringLiteral("&Add Files"), fraFiles))
    , cmdRemove(new QPushButton(QStringLiteral("&Remove Files"), fraFiles))
    , fraError(new QFrame(this))
    , imgSqlServerError(new QLabel(fraError))
    , lblError(new QLabel(fraError))
    , cmdSave(new QPushButton(QStringLiteral("OK"), this))
    , cmdCancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_project(project)
    , m_index(index)
{
    // Each widget gets its member name as its object name.
    const std::pair<QWidget*, const char*> names[] = {
        {txtName, "txtName"}, {txtProject, "txtProject"}, {txtCreatedBy, "txtCreatedBy"},
        {txtCreatedOn, "txtCreatedOn"}, {txtDevelopedBy, "txtDevelopedBy"}, {txtDescription, "txtDescription"},
        {txtPath, "txtPath"}, {cmdBrowse, "cmdBrowse"}, {fraFiles, "fraFiles"}, {lvwFiles, "lvwFiles"},
        {cmdAdd, "cmdAdd"}, {cmdRemove, "cmdRemove"}, {fraError, "fraError"},
        {imgSqlServerError, "imgSqlServerError"}, {lblError, "lblError"}, {cmdSave, "cmdSave"},
        {cmdCancel, "cmdCancel"}};
    for (const auto& [w, n] : names)
        w->setObjectName(QLatin1String(n));

    // Read-only: the path changes only through the folder picker in cmdBrowse_Click.
    txtPath->setReadOnly(true);
    cmdBrowse->setFixedWidth(32);
    for (QPlainTextEdit* box : {txtDevelopedBy, txtDescription}) {
        // Tab leaves the box instead of inserting a tab character.
        box->setTabChangesFocus(true);
        box->setFixedHeight(56);
    }
    // Only OK acts as the default button; these never take over Enter when focused.
    for (QPushButton* b : {cmdBrowse, cmdAdd, cmdRemove, cmdCancel})
        b->setAutoDefault(false);
    cmdSave->setDefault(true);

    auto* grid = new QGridLayout;
    int row = 0;
    auto addRow = [&](const QString& label, QWidget* box) {
        grid->addWidget(labelFor(label, box, this), row, 0, Qt::AlignTop);
        grid->addWidget(box, row, 1);
        ++row;
    };
    addRow(QStringLiteral("Module &name:"), txtName);
    addRow(QStringLiteral("&Project:"), txtProject);
    addRow(QStringLiteral("&Created by:"), txtCreatedBy);
    addRow(QStringLiteral("Created &on:"), txtCreatedOn);
    addRow(QStringLiteral("&Developed by (team):"), txtDevelopedBy);
    addRow(QStringLiteral("&Description:"), txtDescription);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(txtPath);
    pathRow->addWidget(cmdBrowse);
    grid->addWidget(labelFor(QStringLiteral("Primary &module path:"), txtPath, this), row, 0);
    grid->addLayout(pathRow, row, 1);

    auto* fileButtons = new QHBoxLayout;
    fileButtons->addStretch();
    fileButtons->addWidget(cmdAdd);
    fileButtons->addWidget(cmdRemove);
    auto* filesLayout = new QVBoxLayout(fraFiles);
    filesLayout->addWidget(lvwFiles);
    filesLayout->addLayout(fileButtons);

    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    imgSqlServerError->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    auto* errorLayout = new QHBoxLayout(fraError);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->addWidget(imgSqlServerError, 0, Qt::AlignVCenter);
    errorLayout->addWidget(lblError, 1, Qt::AlignVCenter);
    // Stays hidden until MarkMissingFiles finds a missing file.
    fraError->setVisible(false);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(fraError, 1);
    bottom->addStretch();
    bottom->addWidget(cmdSave);
    bottom->addWidget(cmdCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(fraFiles, 1);
    layout->addLayout(bottom);
    resize(560, 600);

    for (QLineEdit* box : {txtName, txtProject, txtCreatedBy, txtCreatedOn, txtPath})
        connect(box, &QLineEdit::textChanged, this, [this] { m_changed = true; });
    for (QPlainTextEdit* box : {txtDevelopedBy, txtDescription})
        connect(box, &QPlainTextEdit::textChanged, this, [this, box] {
            // Trimming happens with the box's signals blocked, so this lambda does not run again
            // for the cut.
            limitText(box);
            m_changed = true;
        });
    // Focus events on these boxes drive select-all and the default-button switch in eventFilter.
    for (QWidget* w : std::initializer_list<QWidget*>{txtName, txtProject, txtCreatedBy, txtCreatedOn,
                                                      txtDevelopedBy, txtDescription, txtPath})
        w->installEventFilter(this);

    connect(cmdBrowse, &QPushButton::clicked, this, [this] { guarded([this] { cmdBrowse_Click(); }, windowTitle()); });
    connect(cmdAdd, &QPushButton::clicked, this, [this] { guarded([this] { cmdAdd_Click(); }, windowTitle()); });
    connect(cmdRemove, &QPushButton::clicked, this, [this] { guarded([this] { cmdRemove_Click(); }, windowTitle()); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { guarded([this] { cmdSave_Click(); }, windowTitle()); });
    // Reject goes through done(), so the discard prompt applies to Cancel as well.
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    DocGenUi::InstallHelpKey(this, kHelpTopic);

    // InitWindow sets m_cancelled; loading fires textChanged, so m_changed is cleared only after
    // both.
    InitWindow();
    if (m_index != -1)
        LoadModule();
    m_changed = false;
}

void frmModuleMaint::InitWindow()
{
    // True until cmdSave_Click succeeds; closing any other way reports a cancel.
    m_cancelled = true;
    setWindowTitle(m_index != -1 ? QStringLiteral("Edit Module ...") : QStringLiteral("New Module ..."));
    modListViews::SetupListView(lvwFiles, false, false, true, false, false, false, 1, true, 3, true, false);
    lvwFiles->setColumnCount(1);
    lvwFiles->setHeaderLabels({QStringLiteral("File Name")});
    lvwFiles->setColumnWidth(0, kFileColumnTwips / kTwipsPerPixel);
}

void frmModuleMaint::LoadModule()
{
    const auto m = m_project.Modules().Item(m_index);
    txtName->setText(m->Name());
    txtProject->setText(m->Project());
    txtCreatedBy->setText(m->CreatedBy());
    // The stored text is normalised to pairs first, then shown with line feeds.
    showText(txtDescription, restoreLineBreaks(m->Description()));
    txtPath->setText(m->Path());
    showText(txtDevelopedBy, restoreLineBreaks(m->DevelopedBy()));
    txtCreatedOn->setText(m->CreatedOn());
    // Files are listed as stored; their existence is checked once, after all rows are in.
    for (const auto& f : m->Files())
        AddFileRow(f->FileName());
    MarkMissingFiles();
}

void frmModuleMaint::AddFileRow(const QString& fileName)
{
    auto* row = new QTreeWidgetItem(lvwFiles);
    row->setText(0, fileName);
}

QStringList frmModuleMaint::FileRows() const
{
    QStringList rows;
    for (int i = 0; i < lvwFiles->topLevelItemCount(); ++i)
        rows << lvwFiles->topLevelItem(i)->text(0);
    return rows;
}

QList<int> frmModuleMaint::MissingRows() const
{
    QList<int> rows;
    for (int i = 0; i < lvwFiles->topLevelItemCount(); ++i)
        if (lvwFiles->topLevelItem(i)->data(0, Qt::UserRole).toBool())
            rows << i;
    return rows;
}

bool frmModuleMaint::MarkMissingFiles()
{
    bool missing = false;
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    // An empty picture of the same size keeps the names of all rows in line.
    QPixmap blank(lvwFiles->iconSize().isValid() ? lvwFiles->iconSize() : QSize(16, 16));
    blank.fill(Qt::transparent);
    const QIcon none(blank);
    for (int i = 0; i < lvwFiles->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvwFiles->topLevelItem(i);
        // Rechecked on every call, so a file created or deleted meanwhile updates its mark.
        const bool gone = !modFSO::FileExists(row->text(0));
        row->setIcon(0, gone ? warning : none);
        // MissingRows reads this flag, so it reflects only the last MarkMissingFiles call.
        row->setData(0, Qt::UserRole, gone);
        missing = missing || gone;
    }
    // The warning text is set only when needed; the frame is hidden otherwise.
    if (missing)
        lblError->setText(QStringLiteral("Some of the files listed do not exist!"));
    fraError->setVisible(missing);
    return missing;
}

void frmModuleMaint::limitText(QPlainTextEdit* box)
{
    const QString text = box->toPlainText();
    // Each line feed counts twice to match the stored pairs: 498 characters with 2 line feeds
    // count 500 and are kept.
    if (text.size() + text.count(QLatin1Char('\n')) <= kMaxText)
        return;
    // Cut at the limit, a line break counting two.
    int kept = 0;
    int length = 0;
    // Characters are kept while they fit: at a count of 499, a following line feed would make 501,
    // so the text is cut just before it.
    while (kept < text.size() && length + (text[kept] == QLatin1Char('\n') ? 2 : 1) <= kMaxText)
        length += text[kept++] == QLatin1Char('\n') ? 2 : 1;
    const QSignalBlocker block(box);
    box->setPlainText(text.left(kept));
    // setPlainText leaves the cursor at the start, so it is moved to the end where typing
    // continues.
    box->moveCursor(QTextCursor::End);
}

void frmModuleMaint::cmdBrowse_Click()
{
    const QString chosen = DocGenUi::fileDialogs().folder(
        this, QStringLiteral("Select the Primary module path (the filename will be ignored)"), txtPath->text());
    // A cancelled picker returns an empty name and leaves the path unchanged.
    if (!chosen.isEmpty())
        txtPath->setText(modFSO::WithTrailingSeparator(chosen));
    txtPath->setFocus();
}

void frmModuleMaint::cmdAdd_Click()
{
    ui::BusyCursor busy;
    const QStringList chosen = DocGenUi::fileDialogs().openFiles(this, QStringLiteral("Add files ..."),
                                                                 QStringLiteral("All Files (*.*)|*.*"), m_addFolder);
    if (!chosen.isEmpty()) {
        // The next Add opens in the folder of the first chosen file.
        m_addFolder = QFileInfo(chosen.front()).absolutePath();
        for (const QString& name : chosen) {
            // The rows are reread for each name, so a name repeated in one selection is added
            // once; the comparison ignores case, treating "A.TXT" and "a.txt" as one file.
            const QStringList rows = FileRows();
            const bool listed = std::any_of(rows.cbegin(), rows.cend(), [&](const QString& row) {
                return row.compare(name, Qt::CaseInsensitive) == 0;
            });
            if (listed)
                continue;
            AddFileRow(name);
            m_changed = true;
        }
    }
    // Runs even when nothing was chosen, refreshing all marks.
    MarkMissingFiles();
}

void frmModuleMaint::cmdRemove_Click()
{
    ui::BusyCursor busy;
    // Walks backwards so removing a row does not shift the rows still to be visited.
    for (int i = lvwFiles->topLevelItemCount() - 1; i >= 0; --i) {
        if (lvwFiles->topLevelItem(i)->isSelected()) {
            delete lvwFiles->takeTopLevelItem(i);
            m_changed = true;
        }
    }
    MarkMissingFiles();
}

void frmModuleMaint::cmdSave_Click()
{
    auto invalid = [&](const QString& text, QWidget* focus) {
        ui::msgBox(text, ui::Icon::Exclamation, ui::Buttons::OK, kInvalid);
        focus->setFocus();
    };
    // Only blanks count as empty; a name of other characters is kept as typed.
    if (txtName->text().count(QLatin1Char(' ')) == txtName->text().size())
        return invalid(QStringLiteral("Module Name is missing!"), txtName);
    if (txtPath->text().isEmpty())
        return invalid(QStringLiteral("Primary module path is missing!"), cmdBrowse);
    if (!modFSO::FolderExists(txtPath->text()))
        return invalid(QStringLiteral("The specified Primary module path does not exist!"), cmdBrowse);
    if (lvwFiles->topLevelItemCount() == 0)
        return invalid(QStringLiteral("At least one File must be specified!"), cmdAdd);

    // MarkMissingFiles refreshes the flags first; answering No selects exactly the missing rows so
    // Remove can delete them.
    if (MarkMissingFiles()
        && ui::msgBox(QStringLiteral("Some of the files listed do not exist! Would you like to save the modules "
                                     "details anyway?"),
                      ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Save Anyway?"))
               == ui::Answer::No) {
        ui::BusyCursor busy;
        const QList<int> missing = MissingRows();
        for (int i = 0; i < lvwFiles->topLevelItemCount(); ++i)
            lvwFiles->topLevelItem(i)->setSelected(missing.contains(i));
        cmdRemove->setFocus();
        return;
    }

    ui::BusyCursor busy;
    const auto m = m_index != -1 ? m_project.Modules().Item(m_index) : m_project.Modules().Add();
    m->setName(txtName->text());
    m->setProject(txtProject->text());
    m->setCreatedBy(txtCreatedBy->text());
    m->setDescription(storedText(txtDescription));
    m->setPath(txtPath->text());
    m->setDevelopedBy(storedText(txtDevelopedBy));
    m->setCreatedOn(txtCreatedOn->text());
    // The file list is replaced as a whole, in the order shown.
    m->Files().Clear();
    for (const QString& f : FileRows())
        m->Files().Add(f);
    // Cleared before accept() so done() does not ask to discard.
    m_cancelled = false;
    accept();
}

void frmModuleMaint::done(int r)
{
    // Every close path lands here, Escape and the title bar too; answering No keeps the dialog
    // open without closing it.
    if (m_changed && m_cancelled
        && ui::msgBox(QStringLiteral("Changes have been made! Would you like to discard these changes?"),
                      ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Discard Changes?"))
               == ui::Answer::No)
        return;
    QDialog::done(r);
}

bool frmModuleMaint::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn) {
        // Only watched boxes arrive here, all installed in the constructor.
        if (auto* line = qobject_cast<QLineEdit*>(watched)) {
            // After the focus has arrived, so that a mouse click does not undo the selection.
            QTimer::singleShot(0, line, [line] { modGlobal::SelectAllText(line); });
        } else if (auto* box = qobject_cast<QPlainTextEdit*>(watched)) {
            QTimer::singleShot(0, box, [box] { box->selectAll(); });
            // Enter starts a new line here, so OK is not the default meanwhile.
            cmdSave->setDefault(false);
        }
    } else if (e->type() == QEvent::FocusOut && qobject_cast<QPlainTextEdit*>(watched)) {
        // Leaving a multi-line box gives Enter back to OK.
        cmdSave->setDefault(true);
    }
    // The event is always passed on and never consumed here.
    return QDialog::eventFilter(watched, e);
}
