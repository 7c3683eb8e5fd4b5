/*
 * Builds the modeless find-and-replace window that one SQLTextEditor owns and reuses, and turns
 * its controls into SQLTextEditor::Search requests. Prepare must run before each showing: it
 * refills the boxes from the editor's last search or its one-line selection, and it shows or hides
 * the replace controls. Each button click reads the controls through Current and hands the search
 * to the editor's FindText, ReplaceText or ReplaceAll, which store it as the editor's last search.
 * A failed search ends in a "Cannot find" message box titled like the dialog.
 */
#include "editors/FindReplaceDialog.h"

#include "core/widgets/EventGuard.h"
#include "editors/SQLTextEditor.h"
#include "platform/ui/UiService.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// Parented to the editor, so the dialog is destroyed with it and stays above its window; the
// editor creates one and keeps it in m_dialog for later showings.
FindReplaceDialog::FindReplaceDialog(SQLTextEditor* editor) : QDialog(editor), m_editor(editor)
{
    setObjectName(QStringLiteral("frmFindReplace"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // Modeless, so the user can go on editing between searches.
    setModal(false);

    auto* lblFind = new QLabel(QStringLiteral("Fi&nd what:"), this);
    txtFind = new QLineEdit(this);
    txtFind->setObjectName(QStringLiteral("txtFind"));
    lblFind->setBuddy(txtFind);
    lblReplace = new QLabel(QStringLiteral("Re&place with:"), this);
    txtReplace = new QLineEdit(this);
    txtReplace->setObjectName(QStringLiteral("txtReplace"));
    lblReplace->setBuddy(txtReplace);
    chkMatchCase = new QCheckBox(QStringLiteral("Match &case"), this);
    chkMatchCase->setObjectName(QStringLiteral("chkMatchCase"));
    chkWholeWord = new QCheckBox(QStringLiteral("Match &whole word only"), this);
    chkWholeWord->setObjectName(QStringLiteral("chkWholeWord"));
    // Both radio buttons share this group box as parent, which makes them exclusive: one direction
    // is checked at a time, Down at first.
    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    optUp = new QRadioButton(QStringLiteral("&Up"), direction);
    optUp->setObjectName(QStringLiteral("optUp"));
    optDown = new QRadioButton(QStringLiteral("&Down"), direction);
    optDown->setObjectName(QStringLiteral("optDown"));
    optDown->setChecked(true);
    auto* dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(optUp);
    dirLayout->addWidget(optDown);

    cmdFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
    cmdFindNext->setObjectName(QStringLiteral("cmdFindNext"));
    // As the default button, Find Next runs when Enter is pressed in either text box.
    cmdFindNext->setDefault(true);
    cmdReplace = new QPushButton(QStringLiteral("&Replace"), this);
    cmdReplace->setObjectName(QStringLiteral("cmdReplace"));
    cmdReplaceAll = new QPushButton(QStringLiteral("Replace &All"), this);
    cmdReplaceAll->setObjectName(QStringLiteral("cmdReplaceAll"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* fields = new QGridLayout;
    fields->addWidget(lblFind, 0, 0);
    fields->addWidget(txtFind, 0, 1);
    fields->addWidget(lblReplace, 1, 0);
    fields->addWidget(txtReplace, 1, 1);
    fields->addWidget(chkMatchCase, 2, 0, 1, 2);
    fields->addWidget(chkWholeWord, 3, 0, 1, 2);
    fields->addWidget(direction, 4, 0, 1, 2);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {cmdFindNext, cmdReplace, cmdReplaceAll, cmdClose})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    connect(cmdFindNext, &QPushButton::clicked, this, [this] { guarded([this] { FindNextClicked(); }); });
    connect(cmdReplace, &QPushButton::clicked, this, [this] { guarded([this] { ReplaceClicked(); }); });
    connect(cmdReplaceAll, &QPushButton::clicked, this, [this] { guarded([this] { ReplaceAllClicked(); }); });
    // QDialog::close only hides the dialog; the editor keeps the same object and shows it again
    // through Prepare.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    // Button states follow the find text as it is typed; the editor's lock state is read only here
    // and in Prepare.
    connect(txtFind, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
}

void FindReplaceDialog::Prepare(bool replace)
{
    m_replace = replace;
    setWindowTitle(replace ? QStringLiteral("Replace") : QStringLiteral("Find"));
    // The replacement and the two match options come from the last search; the direction buttons
    // keep whatever they showed before.
    const SQLTextEditor::Search& last = m_editor->LastSearch();
    const QString selected = m_editor->SelectedText();
    // A one-line selection is what the user most likely wants to find.
    txtFind->setText(!selected.isEmpty() && !selected.contains(u'\n') && !selected.contains(u'\r') ? selected
                                                                                                   : last.text);
    txtReplace->setText(last.replacement);
    chkMatchCase->setChecked(last.matchCase);
    chkWholeWord->setChecked(last.wholeWord);
    lblReplace->setVisible(replace);
    txtReplace->setVisible(replace);
    cmdReplace->setVisible(replace);
    cmdReplaceAll->setVisible(replace);
    // Called directly because setText emits no textChanged when the find text is already the same,
    // and the lock state may have changed since the last showing.
    UpdateButtons();
    txtFind->selectAll();
    txtFind->setFocus();
    // Resizes the window to fit after the replace row is hidden or shown.
    adjustSize();
}

void FindReplaceDialog::UpdateButtons()
{
    // An empty find text disables all three action buttons; the two replace buttons are also off
    // while the editor is Locked.
    const bool any = !txtFind->text().isEmpty();
    cmdFindNext->setEnabled(any);
    cmdReplace->setEnabled(any && !m_editor->Locked());
    cmdReplaceAll->setEnabled(any && !m_editor->Locked());
}

void FindReplaceDialog::NotFound()
{
    // The title is "Find" or "Replace", as Prepare set it.
    ui::msgBox(QStringLiteral("Cannot find \"%1\".").arg(txtFind->text()), ui::Icon::Information, ui::Buttons::OK,
               windowTitle());
}

SQLTextEditor::Search FindReplaceDialog::Current() const
{
    SQLTextEditor::Search s;
    s.text = txtFind->text();
    s.replacement = txtReplace->text();
    s.matchCase = chkMatchCase->isChecked();
    s.wholeWord = chkWholeWord->isChecked();
    // forward is true when Down is checked; with the two buttons exclusive, Up gives false.
    s.forward = optDown->isChecked();
    return s;
}

void FindReplaceDialog::FindNextClicked()
{
    // FindText stores the search as the editor's last search before looking, so FindNext repeats
    // it even when nothing was found.
    if (!m_editor->FindText(Current()))
        NotFound();
}

void FindReplaceDialog::ReplaceClicked()
{
    // ReplaceText replaces only a selection equal to the find text, then looks for the next match;
    // false means no further match, even if one replacement was just made.
    if (!m_editor->ReplaceText(Current()))
        NotFound();
}

void FindReplaceDialog::ReplaceAllClicked()
{
    // An empty find text or a Locked editor also gives 0, and so the not-found message.
    const int n = m_editor->ReplaceAll(Current());
    if (n == 0)
        NotFound();
    else
        ui::msgBox(QStringLiteral("%1 occurrence(s) replaced.").arg(n), ui::Icon::Information, ui::Buttons::OK,
                   windowTitle());
}
