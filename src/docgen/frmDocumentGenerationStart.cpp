/*
 * Collects the options for a documentation run in a modal dialog, keeps them in a per-project
 * settings file and launches the run. StartDocumentGeneration registers the HTML and Word writers,
 * then the constructor lays out the widgets, InitDialog fills the output types and
 * LoadDialogSettings loads the stored settings into the controls. Each output type keeps its own
 * file name in m_types, which TypeSelected swaps into the name box when the type changes.
 * cmdGenerate_Click checks the inputs, copies the controls into the project with
 * StoreDialogSettings and opens the progress window for the chosen scope; done stores and saves
 * the settings whenever the dialog closes.
 */
#include "docgen/frmDocumentGenerationStart.h"

#include "core/TAVROProject.h"
#include "core/TAVROError.h"
#include "core/modFSO.h"
#include "platform/base/FileWrite.h"
#include "core/widgets/EventGuard.h"
#include "database/TAVRODatabase.h"
#include "docgen/DocGenHtml.h"
#include "docgen/DocGenWord.h"
#include "docgen/DocGenProject.h"
#include "docgen/DocGenUi.h"
#include "docgen/frmDocumentGenerationProgress.h"
#include "docgen/frmModuleManager.h"
#include "platform/base/HomePath.h"
#include "platform/ui/UiService.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

constexpr int kHelpTopic = 60;
const QString kTitle = QStringLiteral("Automatic Documentation ...");
const QString kInvalid = QStringLiteral("Invalid Data");
const QString kSelectModule = QStringLiteral("-- Select a Module --");
const QString kSettingsTitle = QStringLiteral("Documentation Settings");

// The buddy lets the label's & mnemonic move focus to the field.
QLabel* labelFor(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

// Only a full tick counts; a partly checked box reads as off.
bool ticked(const QCheckBox* box)
{
    return box->checkState() == Qt::Checked;
}

} // namespace

std::function<bool()>& frmDocumentGenerationStart::WordProbe()
{
    // The probe decides whether Word output is offered; by default it needs Word writers for both
    // scopes. It is returned by reference so it can be replaced, and InitDialog treats an empty
    // function as no Word.
    static std::function<bool()> probe = [] {
        using P = frmDocumentGenerationProgress;
        return P::HasWriter(P::Scope::Complete, QStringLiteral("WORD"))
            && P::HasWriter(P::Scope::Module, QStringLiteral("WORD"));
    };
    return probe;
}

void frmDocumentGenerationStart::StartDocumentGeneration(TAVRODatabase& db, QWidget* parent)
{
    // Registration runs on every call; a later registration replaces an earlier one, so opening
    // the dialog again still leaves one writer per key.
    DocGenHtml::RegisterWriters();
    DocGenWord::RegisterWriters();
    frmDocumentGenerationStart dialog(db, parent);
    dialog.exec();
}

frmDocumentGenerationStart::frmDocumentGenerationStart(TAVRODatabase& db, QWidget* parent)
    : QDialog(parent)
    , Label1(new QLabel(QStringLiteral("Output type:"), this))
    , cboType(new QComboBox(this))
    , Label2(nullptr)
    , txtDocumentName(new QLineEdit(this))
    , cmdBrowse(new QPushButton(QStringLiteral("&..."), this))
    , lblTemplate(nullptr)
    , txtTemplate(new QLineEdit(this))
    , cmdBrowseTemplate(new QPushButton(QStringLiteral("&..."), this))
    , fraError(new QFrame(this))
    , imgSqlServerError(new QLabel(fraError))
    , lblError(new QLabel(fraError))
    , optComplete(new QRadioButton(QStringLiteral("Generate complete &SQL object documentation"), this))
    , optModule(new QRadioButton(QStringLiteral("Generate documentation for selected &module:"), this))
    , cboModules(new QComboBox(this))
    , cmdOpen(new QPushButton(QStringLiteral("&Open Module Manager"), this))
    , chkObjectSummary(new QCheckBox(QStringLiteral("&Include object summary before module documenation"), this))
    , chkObjectSummaryPerFile(new QCheckBox(QStringLiteral("In&clude object summary per file"), this))
    , chkOwnerNames(new QCheckBox(QStringLiteral("Include object owner &names"), this))
    , chkEncapsulateOwner(new QCheckBox(QStringLiteral("&Encapsulate owner name with \"[ ]\""), this))
    , chkOwnerInOwnColumn(new QCheckBox(QStringLiteral("&Display owner name in seperate column"), this))
    , chkEncapsulateObject(new QCheckBox(QStringLiteral("Enca&psulate object name with \"[ ]\""), this))
    , cmdGenerate(new QPushButton(QStringLiteral("Generate Document"), this))
    , cmdClose(new QPushButton(QStringLiteral("Close"), this))
    , m_db(db)
{
    // These two labels are made here, once their buddy fields exist.
    Label2 = labelFor(QStringLiteral("&File name:"), txtDocumentName, this);
    lblTemplate = labelFor(QStringLiteral("Use Word &template:"), txtTemplate, this);
    Label1->setBuddy(cboType);
    setWindowTitle(kTitle);
    setModal(true);

    const std::pair<QWidget*, const char*> names[] = {
        {Label1, "Label1"}, {cboType, "cboType"}, {Label2, "Label2"}, {txtDocumentName, "txtDocumentName"},
        {cmdBrowse, "cmdBrowse"}, {lblTemplate, "lblTemplate"}, {txtTemplate, "txtTemplate"},
        {cmdBrowseTemplate, "cmdBrowseTemplate"}, {fraError, "fraError"}, {imgSqlServerError, "imgSqlServerError"},
        {lblError, "lblError"}, {optComplete, "optComplete"}, {optModule, "optModule"}, {cboModules, "cboModules"},
        {cmdOpen, "cmdOpen"}, {chkObjectSummary, "chkObjectSummary"},
        {chkObjectSummaryPerFile, "chkObjectSummaryPerFile"}, {chkOwnerNames, "chkOwnerNames"},
        {chkEncapsulateOwner, "chkEncapsulateOwner"}, {chkOwnerInOwnColumn, "chkOwnerInOwnColumn"},
        {chkEncapsulateObject, "chkEncapsulateObject"}, {cmdGenerate, "cmdGenerate"}, {cmdClose, "cmdClose"}};
    for (const auto& [w, n] : names)
        w->setObjectName(QLatin1String(n));

    for (QPushButton* b : {cmdBrowse, cmdBrowseTemplate})
        b->setFixedWidth(32);
    for (QPushButton* b : {cmdBrowse, cmdBrowseTemplate, cmdOpen, cmdClose})
        b->setAutoDefault(false);
    // Only Generate is the default button; autoDefault is off on the others so a focused one does
    // not take over Enter.
    cmdGenerate->setDefault(true);

    // Layout: output, scope, options, buttons.
    auto* output = new QGroupBox(QStringLiteral("Output"), this);
    auto* og = new QGridLayout(output);
    og->addWidget(Label1, 0, 0);
    og->addWidget(cboType, 0, 1, 1, 2);
    og->addWidget(Label2, 1, 0);
    og->addWidget(txtDocumentName, 1, 1);
    og->addWidget(cmdBrowse, 1, 2);
    og->addWidget(lblTemplate, 2, 0);
    og->addWidget(txtTemplate, 2, 1);
    og->addWidget(cmdBrowseTemplate, 2, 2);
    // The warning icon is drawn at the style's small icon size.
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    imgSqlServerError->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    lblError->setWordWrap(true);
    auto* el = new QHBoxLayout(fraError);
    el->setContentsMargins(0, 0, 0, 0);
    el->addWidget(imgSqlServerError, 0, Qt::AlignTop);
    el->addWidget(lblError, 1);
    og->addWidget(fraError, 3, 0, 1, 3);
    // The warning row stays hidden unless InitDialog finds no Word output.
    fraError->setVisible(false);

    auto* scope = new QGroupBox(QStringLiteral("Scope"), this);
    auto* sl = new QGridLayout(scope);
    sl->addWidget(optComplete, 0, 0, 1, 2);
    sl->addWidget(optModule, 1, 0, 1, 2);
    sl->addWidget(cboModules, 2, 0);
    sl->addWidget(cmdOpen, 2, 1);
    sl->addWidget(chkObjectSummary, 3, 0, 1, 2);
    sl->addWidget(chkObjectSummaryPerFile, 4, 0, 1, 2);
    sl->setColumnStretch(0, 1);

    auto* options = new QGroupBox(QStringLiteral("Names"), this);
    auto* ol = new QVBoxLayout(options);
    ol->addWidget(chkOwnerNames);
    ol->addWidget(chkEncapsulateOwner);
    ol->addWidget(chkOwnerInOwnColumn);
    ol->addWidget(chkEncapsulateObject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdGenerate);
    buttons->addWidget(cmdClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(output);
    layout->addWidget(scope);
    layout->addWidget(options);
    layout->addLayout(buttons);
    // A height of 0 lets the layout raise the window to its minimum height.
    resize(560, 0);

    // Turns a member function into a slot that runs it through guarded with the dialog's title.
    auto handler = [this](void (frmDocumentGenerationStart::*f)()) {
        return [this, f] { guarded([this, f] { (this->*f)(); }, kTitle); };
    };
    connect(cboType, &QComboBox::currentIndexChanged, this,
            [this](int i) { guarded([this, i] { TypeSelected(i); }, kTitle); });
    // Picking a real module (any index past the placeholder at 0) switches the scope to module;
    // picking the placeholder does not switch it back.
    connect(cboModules, &QComboBox::activated, this, [this](int i) {
        if (i > 0)
            optModule->setChecked(true);
    });
    connect(chkOwnerNames, &QCheckBox::clicked, this, handler(&frmDocumentGenerationStart::OwnerNamesRule));
    // Both buttons are connected, so ScopeRule runs for each button whose state changes on a
    // switch; it only reads optModule, so the result is the same.
    connect(optComplete, &QRadioButton::toggled, this, handler(&frmDocumentGenerationStart::ScopeRule));
    connect(optModule, &QRadioButton::toggled, this, handler(&frmDocumentGenerationStart::ScopeRule));
    connect(cmdBrowse, &QPushButton::clicked, this, handler(&frmDocumentGenerationStart::cmdBrowse_Click));
    connect(cmdBrowseTemplate, &QPushButton::clicked, this,
            handler(&frmDocumentGenerationStart::cmdBrowseTemplate_Click));
    connect(cmdOpen, &QPushButton::clicked, this, handler(&frmDocumentGenerationStart::cmdOpen_Click));
    connect(cmdGenerate, &QPushButton::clicked, this, handler(&frmDocumentGenerationStart::cmdGenerate_Click));
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);
    DocGenUi::InstallHelpKey(this, kHelpTopic);

    // InitDialog must run first: LoadDialogSettings uses the m_project and m_types it creates.
    InitDialog();
    LoadDialogSettings();
}

frmDocumentGenerationStart::~frmDocumentGenerationStart() = default;

QString frmDocumentGenerationStart::DocumentSettingsPath() const
{
    // With no open project the name is empty, and the path is built from the user folder and that
    // empty name.
    const QString name = m_db.Project() ? m_db.Project()->Name() : QString();
    return DocGenProject::DocumentSettingsPath(TAVRODatabase::UserFolder(), name);
}

void frmDocumentGenerationStart::InitDialog()
{
    m_project = std::make_shared<DocGenProject>();
    // HTML is always offered and always at index 0; the third field is its remembered file name,
    // empty until settings are loaded.
    m_types = {{QStringLiteral("HTML"), QStringLiteral("HTML"), {}}};
    bool word = false;
    try {
        // A probe that is empty, returns false or throws leaves Word out and shows the warning.
        word = WordProbe() && WordProbe()();
    } catch (...) {
        word = false;
    }
    if (word) {
        m_types.append({QStringLiteral("WORD"), QStringLiteral("Microsoft Word"), {}});
    } else {
        lblError->setText(
            QStringLiteral("Microsoft Word object could not be created and thus no Microsoft Word Output is available!"));
        fraError->setVisible(true);
    }
    // -1 means no type yet, so the first TypeSelected does not copy the name box into any type.
    m_previousType = -1;
    // Signals are blocked while filling so that currentIndexChanged does not run TypeSelected for
    // each item; it is called once, directly, below.
    const QSignalBlocker block(cboType);
    for (const OutputType& t : m_types)
        cboType->addItem(t.text);
    cboType->setCurrentIndex(0);
    TypeSelected(0);
}

void frmDocumentGenerationStart::LoadDialogSettings()
{
    const QString path = DocumentSettingsPath();
    try {
        // The parent folder is made with makePrivateFolder, then the settings folder, so the
        // settings file has a place to be read from and saved to.
        const QString folder = QDir::cleanPath(QFileInfo(path).path());
        // The data folder above it may not exist yet on a fresh account.
        platform::makePrivateFolder(QFileInfo(folder).path());
        modFSO::CreateFolderIfMissing(folder);
        m_project->LoadDocumentSettings(path);
        // A file that could not be read is reported once; the defaults stay in use.
        if (m_project->DamagedFile())
            ui::msgBox(QStringLiteral("The documentation settings file \"%1\" could not be read and is ignored. It "
                                      "will be kept as \"%2\" when the settings are saved.")
                           .arg(path, m_project->SetAsideName()),
                       ui::Icon::Exclamation, ui::Buttons::OK, kSettingsTitle);
    } catch (...) {
        // The defaults are used; an unreadable file is kept aside when saving.
        QString text = QStringLiteral("The documentation settings could not be read:\r\n\r\n")
            + DocGenUi::ErrorDescription(std::current_exception());
        if (m_project->DamagedFile())
            text += QStringLiteral("\r\n\r\nThe file will be kept as \"%1\" when the settings are saved.")
                        .arg(m_project->SetAsideName());
        ui::msgBox(text, ui::Icon::Critical, ui::Buttons::OK, kSettingsTitle);
    }

    m_loading = true;
    FillModuleList(m_project->CurrentModule());
    // 1 means module scope; anything else, including the 2 that StoreDialogSettings stores,
    // selects complete.
    if (m_project->OptionSelected() == 1)
        optModule->setChecked(true);
    else
        optComplete->setChecked(true);
    // The rules are run directly: OwnerNamesRule listens to clicked, which setChecked does not
    // emit, and toggled is not emitted when the state does not change.
    ScopeRule();
    txtDocumentName->setText(m_project->GenerateName());
    txtTemplate->setText(m_project->TemplateName());
    chkObjectSummary->setChecked(m_project->IncludeModuleSummay());
    chkObjectSummaryPerFile->setChecked(m_project->IncludeModuleSummayPerFile());
    chkOwnerNames->setChecked(m_project->IncludeOwnerNames());
    OwnerNamesRule();
    chkEncapsulateObject->setChecked(m_project->EncapsObjects());
    chkEncapsulateOwner->setChecked(m_project->EncapsOwnerNames());
    chkOwnerInOwnColumn->setChecked(m_project->OwnerInOwnCol());

    m_previousType = -1;
    bool matched = false;
    // The stored type gets the stored name and each other type the alternate one. Example: a
    // stored "word" matches "WORD" after toUpper, so Word gets GenerateName and HTML gets
    // GenerateNameAlt.
    for (int i = 0; i < m_types.size(); ++i) {
        if (m_project->DocumentType().toUpper() == m_types[i].key) {
            m_types[i].fileName = m_project->GenerateName();
            // With signals blocked, TypeSelected runs once here; m_previousType is -1, so it does
            // not save the name box over another type's name.
            const QSignalBlocker block(cboType);
            cboType->setCurrentIndex(i);
            TypeSelected(i);
            matched = true;
        } else {
            m_types[i].fileName = m_project->GenerateNameAlt();
        }
    }
    if (!matched) {
        // The first type stays selected with the stored name, and switching
        // types keeps what is typed for it.
        m_types[0].fileName = m_project->GenerateName();
        // With 0 here, the next type switch copies the name box into HTML's entry.
        m_previousType = 0;
    }
    m_loading = false;
}

void frmDocumentGenerationStart::FillModuleList(const QString& selectName)
{
    // The placeholder sits at index 0 and each module is inserted at its own Index;
    // cmdGenerate_Click passes the combo's current index to Modules().Item, so the two numbers are
    // treated as the same.
    cboModules->clear();
    cboModules->addItem(kSelectModule);
    cboModules->setCurrentIndex(0);
    for (const auto& m : m_project->Modules()) {
        cboModules->insertItem(m->Index(), m->Name());
        // Names match without regard to case; if two modules match, the later one is selected.
        if (selectName.toLower() == m->Name().toLower())
            cboModules->setCurrentIndex(m->Index());
    }
}

void frmDocumentGenerationStart::TypeSelected(int position)
{
    // Out-of-range positions are ignored, such as -1 when the combo has no current item.
    if (position < 0 || position >= m_types.size())
        return;
    // The name box still belongs to the type being left, so it is saved into that type before the
    // new type's name is shown.
    if (m_previousType >= 0 && m_previousType < m_types.size())
        m_types[m_previousType].fileName = txtDocumentName->text();
    m_previousType = position;
    txtDocumentName->setText(m_types[position].fileName);
    // The template fields are usable only for Word output.
    const bool word = m_types[position].key == QLatin1String("WORD");
    txtTemplate->setEnabled(word);
    lblTemplate->setEnabled(word);
    cmdBrowseTemplate->setEnabled(word);
}

void frmDocumentGenerationStart::OwnerNamesRule()
{
    // The owner-name options only make sense when owner names are included.
    const bool on = ticked(chkOwnerNames);
    chkEncapsulateOwner->setEnabled(on);
    chkOwnerInOwnColumn->setEnabled(on);
}

void frmDocumentGenerationStart::ScopeRule()
{
    // Both summary options apply only to a module run.
    const bool module = optModule->isChecked();
    chkObjectSummary->setEnabled(module);
    chkObjectSummaryPerFile->setEnabled(module);
}

void frmDocumentGenerationStart::StoreDialogSettings()
{
    DocGenProject& p = *m_project;
    // Index 0 is the placeholder and is stored as no module.
    p.setCurrentModule(cboModules->currentIndex() <= 0 ? QString() : cboModules->currentText());
    p.setGenerateName(txtDocumentName->text());
    // The alternate name is cleared first, so with one type it stays empty; with two it takes the
    // other type's remembered name, e.g. Word selected at index 1 stores HTML's name from index 0.
    p.setGenerateNameAlt(QString());
    if (cboType->count() >= 2)
        p.setGenerateNameAlt(m_types[cboType->currentIndex() == 0 ? 1 : 0].fileName);
    p.setTemplateName(txtTemplate->text());
    p.setIncludeModuleSummay(ticked(chkObjectSummary));
    p.setIncludeOwnerNames(ticked(chkOwnerNames));
    // Stored as 1 for module and 2 for complete, matching the check in LoadDialogSettings.
    p.setOptionSelected(optModule->isChecked() ? 1 : 2);
    p.setEncapsObjects(ticked(chkEncapsulateObject));
    p.setEncapsOwnerNames(ticked(chkEncapsulateOwner));
    p.setOwnerInOwnCol(ticked(chkOwnerInOwnColumn));
    p.setIncludeModuleSummayPerFile(ticked(chkObjectSummaryPerFile));
    // value returns a default OutputType for an index out of range, giving an empty key.
    p.setDocumentType(m_types.value(cboType->currentIndex()).key);
}

void frmDocumentGenerationStart::cmdBrowse_Click()
{
    const bool word = m_types.value(cboType->currentIndex()).key == QLatin1String("WORD");
    const QString filter = word ? QStringLiteral("Microsoft Word Files (*.docx)|*.docx|All Files (*.*)|*.*")
                                : QStringLiteral("HTML Files (*.htm, *.html)|*.htm;*.html|All Files (*.*)|*.*");
    const QString chosen =
        DocGenUi::fileDialogs().saveFile(this, QStringLiteral("Save Document As ..."), filter, txtDocumentName->text());
    // An empty result, as from a cancelled dialog, keeps the current name.
    if (!chosen.isEmpty())
        txtDocumentName->setText(chosen);
}

void frmDocumentGenerationStart::cmdBrowseTemplate_Click()
{
    const QString chosen = DocGenUi::fileDialogs().openFile(
        this, QStringLiteral("Select a Template ..."),
        QStringLiteral("Microsoft Word Template Files (*.dotx, *.docx)|*.dotx;*.docx|All Files (*.*)|*.*"), txtTemplate->text());
    if (!chosen.isEmpty())
        txtTemplate->setText(chosen);
}

void frmDocumentGenerationStart::cmdOpen_Click()
{
    const QString before = cboModules->currentText();
    // An empty name from the module manager means the earlier selection is looked up again by its
    // text after the list is refilled.
    const QString name = frmModuleManager::ModuleManager(*m_project, this);
    FillModuleList(name.isEmpty() ? before : name);
}

void frmDocumentGenerationStart::cmdGenerate_Click()
{
    auto invalid = [](const QString& text, QWidget* focus) {
        ui::msgBox(text, ui::Icon::Exclamation, ui::Buttons::OK, kInvalid);
        focus->setFocus();
    };
    // "~/" is the home folder, as in a shell; the settings keep the whole path.
    for (QLineEdit* path : {txtDocumentName, txtTemplate})
        if (const QString typed = path->text(); platform::expandHome(typed) != typed)
            path->setText(platform::expandHome(typed));
    // A module run needs a real module, not the placeholder at index 0.
    if (optModule->isChecked() && cboModules->currentIndex() <= 0)
        return invalid(QStringLiteral("No Module has been selected!"), cboModules);
    // An empty name or one made only of spaces counts as missing: the count of spaces then equals
    // the length (0 and 0 when empty).
    if (txtDocumentName->text().count(QLatin1Char(' ')) == txtDocumentName->text().size())
        return invalid(QStringLiteral("No File Name has been specified!"), cmdBrowse);
    // Answering No keeps the dialog open with focus on the browse button.
    if (modFSO::FileExists(txtDocumentName->text())
        && ui::msgBox(QStringLiteral("The specified File Name already exists. Would you like to Overwrite the file?"),
                      ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Overwrite File?"))
               == ui::Answer::No) {
        cmdBrowse->setFocus();
        return;
    }
    const bool word = m_types.value(cboType->currentIndex()).key == QLatin1String("WORD");
    const QString templ = txtTemplate->text();
    // A blank template is allowed; only a non-blank one must exist.
    if (word && templ.count(QLatin1Char(' ')) != templ.size() && !modFSO::FileExists(templ))
        return invalid(QStringLiteral("The Word Template file specified does not exist!"), cmdBrowseTemplate);
    // A template the writer cannot use (an old binary .dot, say) stops here, not half-way through the run.
    if (word && templ.count(QLatin1Char(' ')) != templ.size())
        if (const QString problem = DocGenWord::TemplateProblem(templ); !problem.isEmpty())
            return invalid(QStringLiteral("The Word Template file specified cannot be used:\r\n\r\n") + problem,
                           cmdBrowseTemplate);
    // Missing files give one warning for the whole module: the loop stops at the first missing
    // file, whatever the answer.
    if (optModule->isChecked()) {
        const auto module = m_project->Modules().Item(cboModules->currentIndex());
        for (const auto& f : module->Files()) {
            if (modFSO::FileExists(f->FileName()))
                continue;
            if (ui::msgBox(QStringLiteral("WARNING: Some of the files assigned to this module no longer exist! Are "
                                          "you sure you would like to continue?"),
                           ui::Icon::Question, ui::Buttons::YesNo, QStringLiteral("Continue Anyway?"))
                == ui::Answer::No) {
                cmdOpen->setFocus();
                return;
            }
            break;
        }
    }

    ui::BusyCursor busy;
    // Stored before the run, because the progress window and writers read the document type, names
    // and options from the project.
    StoreDialogSettings();
    if (optComplete->isChecked())
        frmDocumentGenerationProgress::GenerateAll(m_db, m_project, this);
    else
        frmDocumentGenerationProgress::GenerateModule(m_db, m_project,
                                                      m_project->Modules().Item(cboModules->currentIndex()), this);
}

// accept and reject both end in done, so the settings are stored and saved however the dialog
// closes.
void frmDocumentGenerationStart::done(int r)
{
    QString failure;
    {
        // The save runs in its own block, so busy is gone before any error box is shown.
        ui::BusyCursor busy;
        StoreDialogSettings();
        try {
            m_project->SaveDocumentSettings(DocumentSettingsPath());
        } catch (...) {
            failure = DocGenUi::ErrorDescription(std::current_exception());
        }
    }
    // The dialog closes all the same: the user has been told what was not kept.
    if (!failure.isEmpty())
        ui::msgBox(QStringLiteral("The documentation settings could not be saved:\r\n\r\n") + failure,
                   ui::Icon::Critical, ui::Buttons::OK, kSettingsTitle);
    // The dialog closes even when saving failed.
    QDialog::done(r);
}
