/*
 * An options dialog in which a category tree on the left picks which of eight group-box pages is
 * shown, and the pages hold check boxes and radio groups bound to settings of the database object,
 * plus an editor for the default text of each editable object type. ShowOptions builds the dialog
 * and then calls Prepare, which runs InitOptions (tree, tag list, temporary file), LoadOptions
 * (settings into controls), ClearDirty and then starts a polling timer. Clicks on check boxes and
 * radio buttons, and typing seen by the timer, set the dirty flag that enables Apply. SaveOptions
 * writes every setting back and refreshes the open document windows. QueryClose asks before
 * unsaved changes are dropped.
 */
#include "editors/dialogs/frmOptions.h"

#include "widgets/images/MainImageList.h"
#include "core/HelpIntegration.h"
#include "core/TAVRODBTItems.h"
#include "core/modFSO.h"
#include "core/widgets/EventGuard.h"
#include "core/widgets/PageArea.h"
#include "core/widgets/modListViews.h"
#include "core/widgets/modTreeviews.h"
#include "database/TAVRODatabase.h"
#include "editors/ChildWindowHost.h"
#include "editors/EditableChildWindow.h"
#include "editors/SQLTextEditor.h"
#include "editors/DialogSupport.h"
#include "editors/dialogs/DialogSupport.h"
#include "platform/ui/UiService.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Item data roles: the node or tag key, the page key that a node shows, and the help topic number
// of a node.
constexpr int kKeyRole = Qt::UserRole;
constexpr int kTagRole = Qt::UserRole + 1;
constexpr int kTopicRole = Qt::UserRole + 2;

// The tag list hands over the bare placeholder of the dragged entry.
class TagList : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    // A drag offers plain text only, so any text target can take the tag.
    QStringList mimeTypes() const override { return {QStringLiteral("text/plain")}; }
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override
    {
        // Only the first dragged item counts, and its key (for example "<DATE>") is handed over
        // rather than the longer display text; with no items the text is empty.
        auto* data = new QMimeData;
        data->setText(items.isEmpty() ? QString() : items.first()->data(0, kKeyRole).toString());
        return data;
    }
};

// The caption is the group box title; the key is stored as the frame's "Tag" property, which
// ShowPage compares.
struct Page {
    const char* caption;
    const char* key;
};

// BuildPages fills fraOptions by fixed index in this order, so reordering these entries moves
// controls onto other pages.
const Page kPages[] = {
    {"General Settings ...", "GENERAL"},
    {"View Settings ...", "VIEW"},
    {"Default Texts ...", "DEFAULTTEXT"},
    {"Editor Settings ...", "EDITOR"},
    {"Changes Made: New Object ...", "EDITOR:CHANGESMADE:NEW"},
    {"Changes Made: Editing an Object ...", "EDITOR:CHANGESMADE:EDIT"},
    {"Changes Made: Editing an Object Permissions ...", "EDITOR:CHANGESMADE:PERMISSION"},
    {"Permission Settings ...", "PERMISSIONS"},
};

// An empty parent makes a top-level node; page is the page key shown when the node is picked;
// topic is what HelpTopic returns for it.
struct Node {
    const char* text;
    const char* key;
    const char* parent;
    const char* page;
    int topic;
};

// A parent must come before its children, because AddCategoryNode only searches nodes already
// added. "Changes Made" has no page of its own and shows the New Objects page.
const Node kNodes[] = {
    {"General", "GENERAL", "", "GENERAL", 25},
    {"View", "VIEW", "", "VIEW", 26},
    {"Default Text", "DEFAULTTEXT", "", "DEFAULTTEXT", 27},
    {"Editor", "EDITOR", "", "EDITOR", 28},
    {"Changes Made", "EDITOR:CHANGESMADE", "EDITOR", "EDITOR:CHANGESMADE:NEW", 29},
    {"New Objects", "EDITOR:CHANGESMADE:NEW", "EDITOR:CHANGESMADE", "EDITOR:CHANGESMADE:NEW", 30},
    {"Editing Objects", "EDITOR:CHANGESMADE:EDIT", "EDITOR:CHANGESMADE", "EDITOR:CHANGESMADE:EDIT", 31},
    {"Object Permissions", "EDITOR:CHANGESMADE:PERMISSION", "EDITOR:CHANGESMADE", "EDITOR:CHANGESMADE:PERMISSION",
     32},
    {"Permissions", "PERMISSIONS", "", "PERMISSIONS", 33},
};

struct Tag {
    const char* key;
    const char* text;
};

// The key is what a drag hands over; the text is what the list shows.
const Tag kTags[] = {
    {"<DATE>", "<DATE> - Date Created (dd.mm.yyyy)"},
    {"<TIME>", "<TIME> - Date Created (hh:mm)"},
    {"<DONEBYVSS>", "<DONEBYVSS> - Created By (VSS Username)"},
    {"<DONEBYSQL>", "<DONEBYSQL> - Created By (SQL Username)"},
    {"<TABLEWITHOWNER>", "<TABLEWITHOWNER> - Complete Table Name (Triggers Only)"},
    {"<TABLE>", "<TABLE> - Table Name (Triggers Only)"},
    {"<TABLEOWNER>", "<TABLEOWNER> - Table Owner Name (Triggers Only)"},
};

// The stored actions of the two action groups, by button index.
constexpr qint32 kNewValues[] = {1, 2, 3};
// The stored values do not follow button order: button 2 ("Undo Check Out") stores 5 and button 3
// stores 4.
constexpr qint32 kEditValues[] = {1, 2, 5, 4};

// A linear search giving the first index holding the value, or -1 when no entry matches, which
// LoadOptions turns into no checked button.
int indexOfValue(const qint32* values, int count, qint32 value)
{
    for (int i = 0; i < count; ++i)
        if (values[i] == value)
            return i;
    return -1;
}

} // namespace

// lvwTags is created without a parent and is reparented when BuildPages puts it into a layout;
// txtDefaultText stays null until BuildPages creates it.
frmOptions::frmOptions(TAVRODatabase& db, StatusBarSwitch showStatusBar, QWidget* parent)
    : QDialog(parent)
    , tvwCaterogies(new QTreeWidget(this))
    , txtDefaultText(nullptr)
    , lvwTags(new TagList)
    , cmdOK(new QPushButton(QStringLiteral("OK"), this))
    , cmdCancel(new QPushButton(QStringLiteral("Cancel"), this))
    , cmdApply(new QPushButton(QStringLiteral("Apply"), this))
    , tmrDefaultDirty(new QTimer(this))
    , m_db(db)
    , m_showStatusBar(std::move(showStatusBar))
{
    dialogs::SetupModalDialog(this, QStringLiteral("Options ..."));
    setObjectName(QStringLiteral("frmOptions"));
    tvwCaterogies->setObjectName(QStringLiteral("tvwCaterogies"));
    lvwTags->setObjectName(QStringLiteral("lvwTags"));
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdApply->setObjectName(QStringLiteral("cmdApply"));
    tmrDefaultDirty->setObjectName(QStringLiteral("tmrDefaultDirty"));

    // The places of the original layout, as margins, gaps and smallest
    // sizes: the dialog opens at its own size and grows to what its texts need.
    const auto px = [this](double twips) { return dialogs::px(this, twips); };
    // Must run before the page loop, which adds fraOptions to the page area, and before
    // m_tabStops, which captures cboDefaultText.
    BuildPages();
    auto* pages = new PageArea(this);
    pages->setObjectName(QStringLiteral("picPages"));
    for (QGroupBox* frame : fraOptions)
        pages->addPage(frame);
    tvwCaterogies->setMinimumWidth(px(2715));
    tvwCaterogies->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(px(105));
    buttons->addStretch();
    for (QPushButton* b : {cmdOK, cmdCancel, cmdApply}) {
        b->setMinimumSize(px(1155), px(375));
        buttons->addWidget(b);
    }
    // The tree spans both rows of column 0; the page area sits above the button row in column 1,
    // and column 1 and row 0 take all extra space.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(px(180), px(60), px(135), px(135));
    grid->setHorizontalSpacing(px(105));
    grid->setVerticalSpacing(px(105));
    grid->addWidget(tvwCaterogies, 0, 0, 2, 1);
    grid->addWidget(pages, 0, 1);
    grid->addLayout(buttons, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    resize(px(9570), px(5070));
    // Enter presses OK; Cancel and Apply do not take over Enter when they have the focus.
    cmdOK->setDefault(true);
    cmdCancel->setAutoDefault(false);
    cmdApply->setAutoDefault(false);
    // The controls whose focus policy SetDialogKeys switches between Tab and click focus.
    m_tabStops = {cmdOK, cmdCancel, tvwCaterogies, cboDefaultText, lvwTags};

    // The dialog closes only when SaveOptions reports success; m_closing is set first so that
    // reject skips its unsaved-changes question.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (SaveOptions()) {
                m_closing = true;
                accept();
            }
        });
    });
    connect(cmdApply, &QPushButton::clicked, this, [this] { guarded([this] { SaveOptions(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &frmOptions::reject);
    // Both signals show the page, so mouse clicks and keyboard moves in the tree switch pages; a
    // node without a key is ignored.
    connect(tvwCaterogies, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* node) {
        if (!node->data(0, kKeyRole).toString().isEmpty())
            ShowPage(node->data(0, kTagRole).toString());
    });
    // currentItemChanged can carry null, for example after LoadOptions clears the current item.
    connect(tvwCaterogies, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* node) {
        if (node && !node->data(0, kKeyRole).toString().isEmpty())
            ShowPage(node->data(0, kTagRole).toString());
    });
    // The timer checks every 100 ms whether the editor's text is modified; once the dialog is
    // dirty there is nothing more to do. Prepare starts it and reject stops it.
    connect(tmrDefaultDirty, &QTimer::timeout, this, [this] {
        if (!m_dirty && txtDefaultText->IsModified())
            SetDirty();
    });
    tmrDefaultDirty->setInterval(100);

    // The dialog's own keys come before any control's.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

frmOptions::~frmOptions() = default;

// Creates the eight page frames first, then fills each by its fixed index.
void frmOptions::BuildPages()
{
    for (int i = 0; i < 8; ++i) {
        auto* frame = new QGroupBox(QString::fromLatin1(kPages[i].caption), this);
        frame->setObjectName(QStringLiteral("fraOptions_%1").arg(i));
        // The key of the page, which ShowPage matches against.
        frame->setProperty("Tag", QString::fromLatin1(kPages[i].key));
        fraOptions << frame;
    }
    // Each check box marks the dialog dirty on click; clicked is not emitted by setChecked, so
    // LoadOptions filling the boxes leaves the dialog clean.
    const auto check = [this](const char* name, const char* caption) {
        auto* box = new QCheckBox(QString::fromLatin1(caption));
        box->setObjectName(QString::fromLatin1(name));
        connect(box, &QCheckBox::clicked, this, [this] { SetDirty(); });
        return box;
    };
    // Buttons are named name_0, name_1 and so on, and returned in caption order; that position is
    // the index used by GetSelectedOption. The QButtonGroup makes the buttons of one call
    // exclusive.
    const auto group = [this](const char* name, QStringList captions) {
        QList<QRadioButton*> buttons;
        for (int i = 0; i < captions.size(); ++i) {
            auto* b = new QRadioButton(captions[i]);
            b->setObjectName(QStringLiteral("%1_%2").arg(QString::fromLatin1(name)).arg(i));
            connect(b, &QRadioButton::clicked, this, [this] { SetDirty(); });
            buttons << b;
        }
        auto* exclusive = new QButtonGroup(this);
        for (QRadioButton* b : buttons)
            exclusive->addButton(b);
        return buttons;
    };
    const auto label = [](const QString& text) {
        auto* l = new QLabel(text);
        l->setWordWrap(true);
        return l;
    };
    // The trailing stretch keeps the controls at the top of the page.
    const auto layout = [](QGroupBox* frame, const QList<QWidget*>& widgets) {
        auto* v = new QVBoxLayout(frame);
        for (QWidget* w : widgets)
            v->addWidget(w);
        v->addStretch();
        return v;
    };

    chkShowProjectBrowser = check("chkShowProjectBrowser", "Show Project Browser when application starts");
    layout(fraOptions[0], {chkShowProjectBrowser});

    chkMainToolbar = check("chkMainToolbar", "Show the statusbar in Main project window");
    chkShowInName = check("chkShowInName", "In the Objects' name");
    chkShowInProperty = check("chkShowInProperty", "In the Objects' property list");
    chkShowDescription = check("chkShowDescription", "Show the Description of the selected Object (at the bottom)");
    layout(fraOptions[1], {chkMainToolbar, label(QStringLiteral("Show the Owner Name of an Object ...")),
                           chkShowInName, chkShowInProperty, label(QStringLiteral("In the Database Tree ...")),
                           chkShowDescription});

    cboDefaultText = new QComboBox;
    cboDefaultText->setObjectName(QStringLiteral("cboDefaultText"));
    txtDefaultText = new SQLTextEditor;
    txtDefaultText->setObjectName(QStringLiteral("txtDefaultText"));
    {
        auto* v = new QVBoxLayout(fraOptions[2]);
        v->setSpacing(4);
        v->addWidget(label(QStringLiteral("Select an Object Type:")));
        v->addWidget(cboDefaultText);
        v->addWidget(txtDefaultText, 1);
        v->addWidget(label(QStringLiteral("The following tags can be used:")));
        // With a font height of 13 px, the fixed height below comes to 4 * 15 + 8 = 68 px.
        v->addWidget(lvwTags);
        // Four tags at a time; the text gets the rest.
        lvwTags->setFixedHeight(4 * (lvwTags->fontMetrics().height() + 2) + 8);
    }
    // activated is emitted only on the user's choice, not by setCurrentIndex in LoadOptions, so
    // loading does not store over any type's text.
    connect(cboDefaultText, &QComboBox::activated, this, [this](int index) {
        guarded([&] { cboDefaultText_Click(index); });
    });
    // While the editor has the focus, OK stops being the default and the tab stops take click
    // focus only, so Enter and Tab reach the editor; m_editorFocused feeds EditorHasFocus.
    connect(txtDefaultText, &SQLTextEditor::edGotFocus, this, [this] {
        SetDialogKeys(false);
        m_editorFocused = true;
    });
    connect(txtDefaultText, &SQLTextEditor::edLostFocus, this, [this] {
        SetDialogKeys(true);
        m_editorFocused = false;
    });
    // A selection change in the editor while it lacks the focus gives the editor the focus.
    connect(txtDefaultText, &SQLTextEditor::edSelectionChange, this, [this] {
        if (!txtDefaultText->HasFocus())
            txtDefaultText->setFocus();
    });

    chkPromptDescription = check("chkPromptDescription", "Show Description prompt when a New Object is created");
    chkShowPermissionOnNew =
        check("chkShowPermissionOnNew", "Show Object Permission window when a New Object is created");
    chkShowComment = check("chkShowComment", "Always display Comment prompt when adding/check in an object");
    layout(fraOptions[3], {chkPromptDescription, chkShowPermissionOnNew, chkShowComment});

    // The same note closes the New Objects and Editing Objects pages.
    const QString bracket = QStringLiteral("(i.e. do not display the \"Action to take ...\" prompt)");
    // The button order matches kNewValues, which maps each index to the stored action.
    optNew = group("optNew", {QStringLiteral("Check In"), QStringLiteral("Save Text"), QStringLiteral("Discard Changes")});
    chkUseDefaultNew = check("chkUseDefaultNew", "Always use this as the default");
    {
        QList<QWidget*> w{label(QStringLiteral("When a New Object has unsaved changed, the default should be:"))};
        for (QRadioButton* b : optNew)
            w << b;
        w << chkUseDefaultNew << label(bracket);
        layout(fraOptions[4], w);
    }
    // The button order matches kEditValues.
    optEdit = group("optEdit", {QStringLiteral("Check In"), QStringLiteral("Save Text"), QStringLiteral("Undo Check Out"),
                                QStringLiteral("Keep Checked Out and Discard Changes")});
    chkUseDefaultEdit = check("chkUseDefaultEdit", "Always use this as the default");
    {
        QList<QWidget*> w{label(QStringLiteral("When an Object has unsaved changes, the default should be:"))};
        for (QRadioButton* b : optEdit)
            w << b;
        w << chkUseDefaultEdit << label(bracket);
        layout(fraOptions[5], w);
    }
    // Here the button index itself is the stored value, so button 0 ("Always Prompt ...") stores 0
    // although it is shown last.
    optPermission = group("optPermission", {QStringLiteral("Always Prompt me that there are unsaved changes"),
                                            QStringLiteral("Always Discard the changes made"),
                                            QStringLiteral("Always Save the changes made")});
    // Shown top to bottom as 1, 2, 0.
    layout(fraOptions[6], {label(QStringLiteral("When an Object has unsaved changes, the default should be:")),
                           optPermission[1], optPermission[2], optPermission[0]});

    const QStringList filters{QStringLiteral("Show both Roles and Users"), QStringLiteral("Only show Roles"),
                              QStringLiteral("Only show Users")};
    // Both groups share captions but each gets its own QButtonGroup, so a choice in one does not
    // clear the other.
    optDBTPermission = group("optDBTPermission", filters);
    optEditorPermission = group("optEditorPermission", filters);
    {
        QList<QWidget*> w{label(QStringLiteral("In the Database Tree show:"))};
        for (QRadioButton* b : optDBTPermission)
            w << b;
        w << label(QStringLiteral("In the Permission Editor:"));
        for (QRadioButton* b : optEditorPermission)
            w << b;
        layout(fraOptions[7], w);
    }
}

void frmOptions::ShowOptions(TAVRODatabase& sdbCurrent, StatusBarSwitch showStatusBar)
{
    // If Prepare does not complete, the dialog is never shown.
    frmOptions dialog(sdbCurrent, std::move(showStatusBar));
    if (!guarded([&] { dialog.Prepare(); }))
        return;
    centreOnScreen(&dialog);
    dialog.exec();
}

void frmOptions::Prepare()
{
    // InitOptions must come first: it creates the temporary file that ShowTypeText writes during
    // LoadOptions. The dirty flag is cleared after loading, and the timer starts last so polling
    // begins from a clean state.
    InitOptions();
    LoadOptions();
    ClearDirty();
    tmrDefaultDirty->start();
}

QString frmOptions::TemporaryFile() const
{
    // Empty until InitOptions has created the file.
    return m_tempFile ? m_tempFile->fileName() : QString();
}

void frmOptions::InitOptions()
{
    modTreeviews::SetupTreeView(tvwCaterogies, false, false, false, true, 250.01f, 1, QStringLiteral("\\"), false, 7,
                                true, 1);
    tvwCaterogies->setHeaderHidden(true);
    modListViews::SetupListView(lvwTags, false, false, false, true, false, false, 1, false, 3, true, true);
    lvwTags->setDragEnabled(true);
    lvwTags->setDragDropMode(QAbstractItemView::DragOnly);
    // Nodes are added in table order, so every parent already exists when its children are added.
    for (const Node& n : kNodes)
        AddCategoryNode(QString::fromLatin1(n.text), QString::fromLatin1(n.key), QString::fromLatin1(n.parent),
                        QString::fromLatin1(n.page));
    lvwTags->setColumnCount(1);
    // The width is the list's current width less a margin, never below zero.
    lvwTags->setColumnWidth(0, std::max(0, lvwTags->width() - dialogs::px(this, 500)));

    // A file of the dialog's own in a private place, made anew at each opening;
    // the editor works on it.
    m_tempFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/defaulttext-XXXXXX.sql"));
    // On failure Prepare stops here, before LoadOptions fills any control.
    if (!m_tempFile->open())
        throw std::runtime_error("The temporary file of the default texts could not be created.");
    // Closed so that the editor can load the file by name; the QTemporaryFile object keeps
    // ownership of the file until it is destroyed.
    m_tempFile->close();
    txtDefaultText->LoadFile(m_tempFile->fileName());

    // Starts every radio group with no button checked.
    for (const auto* groupList : {&optNew, &optEdit, &optPermission, &optDBTPermission, &optEditorPermission})
        ClearOptionGroup(*groupList);
}

// Scans the whole tree for the parent key, and the last match wins; an empty parent key or no
// match gives a top-level node. The help topic is looked up in kNodes by key, so a key missing
// there has no topic and reads back as 0.
void frmOptions::AddCategoryNode(const QString& text, const QString& key, const QString& parentKey,
                                 const QString& pageKey)
{
    QTreeWidgetItem* parent = nullptr;
    for (QTreeWidgetItemIterator it(tvwCaterogies); *it; ++it)
        if ((*it)->data(0, kKeyRole).toString() == parentKey && !parentKey.isEmpty())
            parent = *it;
    auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tvwCaterogies);
    node->setText(0, text);
    node->setData(0, kKeyRole, key);
    // With no page key the node shows the page of its own key.
    node->setData(0, kTagRole, pageKey.isEmpty() ? key : pageKey);
    for (const Node& n : kNodes)
        if (key == QLatin1String(n.key))
            node->setData(0, kTopicRole, n.topic);
    // Expanded so that the whole tree is visible.
    node->setExpanded(true);
}

void frmOptions::LoadOptions()
{
    // m_typeKeys, m_typeTexts and the combo entries are built in step, so one index refers to the
    // same type in all three.
    const auto types = m_db.AvailableEditableObjects();
    m_typeKeys.clear();
    m_typeTexts.clear();
    cboDefaultText->clear();
    for (const auto& type : *types) {
        cboDefaultText->addItem(MainImageList::iconForKey(type->ImageName()), type->Text(), type->Key());
        m_typeKeys << type->Key();
        m_typeTexts << m_db.GetDefaultText(type->Tag());
    }
    // With no editable types, value(0) in ShowTypeText gives an empty text, and the combo gets no
    // current entry.
    m_currentType = 0;
    ShowTypeText(0);
    cboDefaultText->setCurrentIndex(m_typeKeys.isEmpty() ? -1 : 0);

    lvwTags->clear();
    for (const Tag& t : kTags) {
        auto* entry = new QTreeWidgetItem(lvwTags, {QString::fromLatin1(t.text)});
        entry->setData(0, kKeyRole, QString::fromLatin1(t.key));
    }

    // Some boxes are the inverse of their setting: the project browser box is not OpenMostRecent,
    // and the "use default" boxes are not ShowSaveChangesNew/Edit.
    chkShowProjectBrowser->setChecked(!m_db.OpenMostRecent());
    chkMainToolbar->setChecked(m_db.ShowMainStatusBar());
    chkShowInName->setChecked(m_db.ShowOwnerNameInName());
    chkShowInProperty->setChecked(m_db.ShowOwnerNameInProp());
    chkShowDescription->setChecked(m_db.ShowDescriptionInDBT());
    chkShowComment->setChecked(m_db.ShowCommentPrompt());
    chkShowPermissionOnNew->setChecked(m_db.ShowPermissionsOnNewObjectCreate());
    chkPromptDescription->setChecked(m_db.ShowDescriptionPrompt());
    chkUseDefaultNew->setChecked(!m_db.ShowSaveChangesNew());
    chkUseDefaultEdit->setChecked(!m_db.ShowSaveChangesEdit());

    // The group is cleared first, so an out-of-range or -1 index leaves no button checked.
    const auto select = [this](const QList<QRadioButton*>& group, int index) {
        ClearOptionGroup(group);
        if (index >= 0 && index < group.size())
            group[index]->setChecked(true);
    };
    select(optNew, indexOfValue(kNewValues, 3, m_db.SaveChangesNewDefault()));
    // For example, a stored edit default of 5 gives index 2 and checks "Undo Check Out".
    select(optEdit, indexOfValue(kEditValues, 4, m_db.SaveChangesEditDefault()));
    // These three settings are stored as button indexes, so no table is needed.
    select(optPermission, m_db.ShowSaveChangesPermission());
    select(optDBTPermission, m_db.ShowPermissionsInDBT());
    select(optEditorPermission, m_db.ShowPermissionsInEditor());

    // Opens on the General page with no current node, so HelpTopic gives 24 until a category is
    // picked.
    ShowPage(QStringLiteral("GENERAL"));
    tvwCaterogies->setCurrentItem(nullptr);
    tvwCaterogies->clearSelection();
}

// Only the frame whose Tag equals the key is shown and enabled; an unknown key hides all of them.
void frmOptions::ShowPage(const QString& key)
{
    for (QGroupBox* frame : fraOptions) {
        const bool on = frame->property("Tag").toString() == key;
        frame->setVisible(on);
        frame->setEnabled(on);
    }
}

// Exclusivity is switched off around each uncheck, because otherwise the group keeps its checked
// button.
void frmOptions::ClearOptionGroup(const QList<QRadioButton*>& group)
{
    for (QRadioButton* b : group) {
        // An exclusive group keeps one button checked; let go of it for the moment.
        QButtonGroup* g = b->group();
        if (g)
            g->setExclusive(false);
        b->setChecked(false);
        if (g)
            g->setExclusive(true);
    }
}

// The index of the first checked button, or -1 when none is.
int frmOptions::GetSelectedOption(const QList<QRadioButton*>& group)
{
    for (int i = 0; i < group.size(); ++i)
        if (group[i]->isChecked())
            return i;
    return -1;
}

// The Apply button is enabled exactly while m_dirty is set.
void frmOptions::SetDirty()
{
    m_dirty = true;
    cmdApply->setEnabled(true);
}

void frmOptions::ClearDirty()
{
    m_dirty = false;
    cmdApply->setEnabled(false);
}

// Passing false hands Enter and Tab to the default-text editor; true gives them back to the
// dialog.
void frmOptions::SetDialogKeys(bool on)
{
    cmdOK->setDefault(on);
    cmdOK->setAutoDefault(on);
    for (QWidget* w : m_tabStops)
        w->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
}

// Stores the editor's text in the slot of the type that was shown, then loads the new type. For
// example, with type 0 shown and type 2 picked, the editor text goes to m_typeTexts[0],
// m_currentType becomes 2, and the file is rewritten with text 2. An index outside the list is
// ignored.
void frmOptions::cboDefaultText_Click(int index)
{
    if (index < 0 || index >= m_typeTexts.size())
        return;
    if (m_currentType >= 0 && m_currentType < m_typeTexts.size())
        m_typeTexts[m_currentType] = txtDefaultText->Text();
    // Typing the timer has not seen yet still counts.
    if (txtDefaultText->IsModified())
        SetDirty();
    m_currentType = index;
    ShowTypeText(index);
}

// value gives an empty text for an index outside the list.
void frmOptions::ShowTypeText(int index)
{
    // Through the editor's file, so that showing a type's text is no change
    // of the user's and leaves nothing to undo.
    modFSO::WriteTextFile(m_tempFile->fileName(), m_typeTexts.value(index));
    txtDefaultText->LoadFile(m_tempFile->fileName());
}

// Writes the default text of every type, changed or not, and then every setting, including the
// inverted ones.
bool frmOptions::SaveOptions()
{
    const int selected = cboDefaultText->currentIndex();
    if (selected >= 0 && selected < m_typeTexts.size() && txtDefaultText->Text() != m_typeTexts[selected])
        m_typeTexts[selected] = txtDefaultText->Text();
    // Also when the text is as it was: the editor is then unmodified again.
    txtDefaultText->SaveFile(m_tempFile->fileName());
    for (int i = 0; i < m_typeKeys.size(); ++i)
        m_db.SetDefaultText(m_typeKeys[i], m_typeTexts[i]);

    m_db.setShowMainStatusBar(chkMainToolbar->isChecked());
    // The status bar callback is optional; when present it applies the choice at once.
    if (m_showStatusBar)
        m_showStatusBar(chkMainToolbar->isChecked());
    m_db.setShowDescriptionPrompt(chkPromptDescription->isChecked());
    m_db.setShowPermissionsOnNewObjectCreate(chkShowPermissionOnNew->isChecked());
    m_db.setShowCommentPrompt(chkShowComment->isChecked());
    m_db.setShowDescriptionInDBT(chkShowDescription->isChecked());
    m_db.setShowOwnerNameInName(chkShowInName->isChecked());
    m_db.setShowOwnerNameInProp(chkShowInProperty->isChecked());
    m_db.setOpenMostRecent(!chkShowProjectBrowser->isChecked());
    m_db.setShowSaveChangesEdit(!chkUseDefaultEdit->isChecked());
    m_db.setShowSaveChangesNew(!chkUseDefaultNew->isChecked());
    // When no button is checked, 0 is stored.
    m_db.setShowSaveChangesPermission(qint16(std::max(0, GetSelectedOption(optPermission))));
    m_db.setShowPermissionsInDBT(qint16(std::max(0, GetSelectedOption(optDBTPermission))));
    m_db.setShowPermissionsInEditor(qint16(std::max(0, GetSelectedOption(optEditorPermission))));
    const int newIndex = GetSelectedOption(optNew);
    // For example, New button 1 ("Save Text") stores 2; no choice stores 0.
    m_db.setSaveChangesNewDefault(newIndex < 0 ? 0 : kNewValues[newIndex]);
    const int editIndex = GetSelectedOption(optEdit);
    m_db.setSaveChangesEditDefault(editIndex < 0 ? 0 : kEditValues[editIndex]);

    // Runs after all settings are written, so the windows read the new values.
    RefreshDocumentWindows();
    ClearDirty();
    // Every path of this method returns true.
    return true;
}

// Only sub-windows holding an EditableChildWindow whose Tag equals AllowEditTag get a new caption,
// and only the active window gets a status bar refresh; without an MDI document area nothing
// happens.
void frmOptions::RefreshDocumentWindows()
{
    auto* area = qobject_cast<QMdiArea*>(childWindowHost().DocumentArea());
    if (!area)
        return;
    for (QMdiSubWindow* sub : area->subWindowList())
        if (auto* w = dynamic_cast<EditableChildWindow*>(sub->widget());
            w && sub->widget()->property("Tag").toString() == QLatin1String(EditableChildWindow::AllowEditTag))
            w->RefreshCaption();
    // Only the object editor has a status bar to refresh; the others do nothing.
    if (QMdiSubWindow* active = area->activeSubWindow())
        if (auto* w = dynamic_cast<EditableChildWindow*>(active->widget()))
            guarded([w] { w->RefreshStatusBar(); });
}

// The topic of the current node counts only while that node is selected; otherwise the general
// topic 24 is used.
int frmOptions::HelpTopic() const
{
    const QTreeWidgetItem* node = tvwCaterogies->currentItem();
    return node && node->isSelected() ? node->data(0, kTopicRole).toInt() : 24;
}

// True when the focus signals say so, or when the focus widget is the editor or lies inside it.
bool frmOptions::EditorHasFocus() const
{
    const QWidget* f = focusWidget();
    return m_editorFocused || (f && (f == txtDefaultText || txtDefaultText->isAncestorOf(f)));
}

// With the focus elsewhere in the dialog, Ctrl+C, X, V and Z and Ctrl+Shift+Z act on the
// default-text editor; for example, Ctrl+V with the combo focused pastes into the editor.
// eventFilter ignores the return value.
bool frmOptions::EditorKey(QKeyEvent* e)
{
    // The editor handles these keys itself while it has the focus.
    if (EditorHasFocus())
        return false;
    // Only Shift, Ctrl and Alt are compared, so other modifiers such as keypad or Meta do not stop
    // a match, while any extra Shift or Alt does.
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ControlModifier) {
        switch (e->key()) {
        case Qt::Key_C:
            txtDefaultText->edCopy();
            return true;
        case Qt::Key_X:
            txtDefaultText->edCut();
            return true;
        case Qt::Key_V:
            txtDefaultText->edPaste();
            return true;
        case Qt::Key_Z:
            txtDefaultText->Undo();
            return true;
        default:
            return false;
        }
    }
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && e->key() == Qt::Key_Z) {
        txtDefaultText->Redo();
        return true;
    }
    return false;
}

bool frmOptions::eventFilter(QObject* watched, QEvent* e)
{
    // The filter sits on every child that existed at construction; comparing with the focus widget
    // acts once per key press.
    if (e->type() == QEvent::KeyPress && watched == focusWidget()) {
        // Once, where the key arrives first, and not consumed: the focused
        // control sees the key too.
        guarded([&] { EditorKey(static_cast<QKeyEvent*>(e)); });
    } else if (e->type() == QEvent::KeyRelease) {
        // F1 opens the help of the category shown.
        const auto* key = static_cast<QKeyEvent*>(e);
        constexpr auto held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
        // F1 acts on release, not on auto-repeat, and only without Shift, Ctrl or Alt; returning
        // true keeps the release from going further.
        if (key->key() == Qt::Key_F1 && !key->isAutoRepeat() && !(key->modifiers() & held)) {
            guarded([this] {
                if (gHelp)
                    gHelp->ShowHelp(static_cast<quintptr>(winId()), HelpTopic());
            });
            return true;
        }
    }
    return QDialog::eventFilter(watched, e);
}

// Yes closes only if the save succeeds; No closes and drops the changes; Cancel or any other
// answer keeps the dialog open.
bool frmOptions::QueryClose()
{
    if (!m_dirty)
        return true;
    switch (ui::msgBox(QStringLiteral("Would you like to save the changes made?"), ui::Icon::Question,
                       ui::Buttons::YesNoCancel, QStringLiteral("Save changes made?"))) {
    case ui::Answer::Yes: {
        bool saved = false;
        guarded([&] { saved = SaveOptions(); });
        return saved;
    }
    case ui::Answer::No:
        return true;
    default:
        return false;
    }
}

void frmOptions::reject()
{
    // Cancel, Escape and the close box all come here.
    if (!m_closing && !QueryClose())
        return;
    // Set so that a second close does not ask again; the timer is stopped so it no longer polls
    // the editor.
    m_closing = true;
    tmrDefaultDirty->stop();
    QDialog::reject();
}

void frmOptions::keyPressEvent(QKeyEvent* e)
{
    // Enter and Escape typed in the default-text editor belong to the editor.
    if (EditorHasFocus() && (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}
