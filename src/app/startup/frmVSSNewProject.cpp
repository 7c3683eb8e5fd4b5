/*
 * Builds a small fixed-size prompt that asks for a folder name, and a static helper that runs it
 * modally and hands back what was typed. OK refuses a blank or all-space entry and keeps the
 * prompt open. Otherwise it stores the text unchanged and accepts. Cancel and the close button
 * reject without storing anything, so Answer stays "" for them.
 */
#include "app/startup/frmVSSNewProject.h"

#include "app/startup/DialogKeys.h"
#include "core/widgets/EventGuard.h"
#include "platform/ui/UiService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kHelpTopic = 10;
}

frmVSSNewProject::frmVSSNewProject(QWidget* parent)
    : QDialog(parent)
    , txtVSSProject(new QLineEdit(this))
    , cmdOK(new QPushButton(QStringLiteral("OK"), this))
    , cmdCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("New Project"));
    // The fixed-size hint together with SetFixedSize on the layout keeps the prompt at the size
    // its contents need.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    txtVSSProject->setObjectName(QStringLiteral("txtVSSProject"));
    txtVSSProject->setMinimumWidth(260);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // As the default button, OK is pressed by Enter while the line edit has focus, so Enter goes
    // through the same check.
    cmdOK->setDefault(true);

    auto* label = new QLabel(QStringLiteral("&Project Name:"), this);
    // The ampersand in the label text together with the buddy lets Alt+P move focus to the line
    // edit.
    label->setBuddy(txtVSSProject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(txtVSSProject);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Only OK runs the check. Cancel goes straight to reject, so m_answer keeps its empty value.
    connect(cmdOK, &QPushButton::clicked, this, [this] { guarded([this] { cmdOK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* keys = new DialogKeys(this, kHelpTopic);
    for (QWidget* w : std::initializer_list<QWidget*>{txtVSSProject, cmdOK, cmdCancel})
        keys->watch(w);
    txtVSSProject->setFocus();
}

QString frmVSSNewProject::NewVSSProjectName(QWidget* parent)
{
    frmVSSNewProject prompt(parent);
    prompt.exec();
    // exec returns on accept and reject alike. The answer is non-empty only when cmdOK_Click
    // reached accept.
    return prompt.Answer();
}

void frmVSSNewProject::cmdOK_Click()
{
    // "   " trims to empty and is refused, while "  a " passes and is stored with its spaces.
    if (txtVSSProject->text().trimmed().isEmpty()) {
        ui::msgBox(QStringLiteral("No Project Name specified!"), ui::Icon::None, ui::Buttons::OK, kAppTitle);
        txtVSSProject->setFocus();
        return;
    }
    // As typed: the store's own name rules decide, and the refusal is shown there.
    m_answer = txtVSSProject->text();
    accept();
}
