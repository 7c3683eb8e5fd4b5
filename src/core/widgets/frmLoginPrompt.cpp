/*
 * Base of the log-in windows: it builds the user name and password boxes, OK and Cancel, and a
 * grid where a subclass adds read-only rows with AddDisplayRow before calling Run. Run shows the
 * dialog modally and hands back the texts that cmdOK_Click stored; m_cancelled stays true on every
 * other way out. An event filter on the boxes and buttons catches F1 for help and selects a box's
 * text when it gets the focus. InstallLoginPrompts routes the service's log-in requests to the two
 * subclass windows.
 */
#include "core/widgets/frmLoginPrompt.h"

#include "core/HelpIntegration.h"
#include "core/widgets/frmSQLPassword.h"
#include "core/widgets/frmVSSPassword.h"
#include "core/widgets/modGlobal.h"
#include "platform/ui/qt/QtUiService.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace {

// The help page that describes opening a project and its log-in.
constexpr int kHelpTopic = 11;

QLabel* labelFor(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

} // namespace

frmLoginPrompt::frmLoginPrompt(QWidget* parent)
    : QDialog(parent)
    , txtUserName(new QLineEdit(this))
    , txtPwd(new QLineEdit(this))
    , cmdOK(new QPushButton(QStringLiteral("OK"), this))
    , cmdCancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_grid(new QGridLayout)
{
    setWindowTitle(QStringLiteral("Connect to Database ..."));
    setModal(true);
    QFont f = font();
    // Tahoma first, with the current family as the fallback where Tahoma is missing.
    f.setFamilies({QStringLiteral("Tahoma"), f.family()});
    setFont(f);

    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    txtPwd->setObjectName(QStringLiteral("txtPwd"));
    txtPwd->setEchoMode(QLineEdit::Password);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdOK->setDefault(true);

    // Display rows go above these two, so they start at a row of their own.
    m_grid->addWidget(labelFor(QStringLiteral("&User Name:"), txtUserName, this), 10, 0);
    m_grid->addWidget(txtUserName, 10, 1);
    m_grid->addWidget(labelFor(QStringLiteral("&Password:"), txtPwd, this), 11, 0);
    m_grid->addWidget(txtPwd, 11, 1);
    // The boxes' column is at least 240 pixels wide whatever the label widths.
    m_grid->setColumnMinimumWidth(1, 240);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_grid);
    layout->addWidget(buttons);
    // The dialog takes its layout's size and cannot be resized by the user; it grows as display
    // rows are added.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The button box would accept on its own; OK validates first.
    connect(cmdOK, &QPushButton::clicked, this, &frmLoginPrompt::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The filter sees F1 and focus events before these children act on them.
    for (QWidget* w : std::initializer_list<QWidget*>{txtUserName, txtPwd, cmdOK, cmdCancel})
        w->installEventFilter(this);
    txtUserName->setFocus();
}

QLineEdit* frmLoginPrompt::AddDisplayRow(const QString& label, const QString& name, const QString& value)
{
    auto* box = new QLineEdit(value, this);
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setFocusPolicy(Qt::NoFocus);
    // Display rows count from 0 upward, so up to ten fit above the user name at row 10.
    m_grid->addWidget(new QLabel(label, this), m_displayRows, 0);
    m_grid->addWidget(box, m_displayRows, 1);
    ++m_displayRows;
    return box;
}

bool frmLoginPrompt::Run(QString& UserName, QString& Password)
{
    // The password is emptied on each Run, so a reused window never shows an earlier one; the user
    // name is kept.
    txtPwd->clear();
    // Set before exec so that Cancel, Escape or closing the window all report cancelled; only
    // cmdOK_Click clears it.
    m_cancelled = true;
    exec();
    // On cancel the arguments are left as the caller passed them.
    if (!m_cancelled) {
        UserName = m_userName;
        Password = m_password;
    }
    return !m_cancelled;
}

void frmLoginPrompt::cmdOK_Click()
{
    // Only the user name is required; an empty password is accepted.
    if (txtUserName->text().isEmpty()) {
        ui::msgBox(QStringLiteral("User Name is missing"), ui::Icon::Exclamation, ui::Buttons::OK,
                   QStringLiteral("Invalid Data"));
        txtUserName->setFocus();
        return;
    }
    setCursor(Qt::WaitCursor);
    m_cancelled = false;
    m_userName = txtUserName->text();
    m_password = txtPwd->text();
    accept();
}

void frmLoginPrompt::keyReleaseEvent(QKeyEvent* e)
{
    if (!HelpKey(e))
        QDialog::keyReleaseEvent(e);
}

bool frmLoginPrompt::HelpKey(QKeyEvent* e)
{
    constexpr auto modifiers = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    // Auto-repeat is ignored so holding F1 opens help once; with Shift, Ctrl or Alt held the key
    // is left to others.
    if (e->key() != Qt::Key_F1 || e->isAutoRepeat() || (e->modifiers() & modifiers))
        return false;
    e->accept();
    try {
        // Without a help object F1 does nothing but is still consumed.
        if (gHelp)
            gHelp->ShowHelp(static_cast<quintptr>(winId()), kHelpTopic);
    } catch (const std::exception& ex) {
        // Only std::exception is caught here; the message is titled with the dialog's title.
        ui::msgBox(QString::fromLocal8Bit(ex.what()), ui::Icon::Critical, ui::Buttons::OK, windowTitle());
    }
    return true;
}

bool frmLoginPrompt::eventFilter(QObject* watched, QEvent* e)
{
    // The boxes and buttons take key releases themselves, so F1 is looked for
    // before they see it, wherever the focus is.
    if (e->type() == QEvent::KeyRelease && HelpKey(static_cast<QKeyEvent*>(e)))
        return true;
    if (e->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(watched)) {
        // After the focus has arrived, so that a mouse click does not undo the selection.
        auto* box = qobject_cast<QLineEdit*>(watched);
        // The zero timer uses box as its context, so the call is dropped if the box is destroyed
        // first.
        QTimer::singleShot(0, box, [box] { modGlobal::SelectAllText(box); });
    }
    return QDialog::eventFilter(watched, e);
}

void frmLoginPrompt::InstallLoginPrompts()
{
    ui::QtService::setLoginPromptHandler([](const ui::LoginRequest& r, QString& userName, QString& password) {
        // Version-store requests go to the VSS window with the ini file; every other request goes
        // to the SQL window with server and database.
        if (r.prompt == ui::LoginPrompt::VersionStore)
            return frmVSSPassword::GetUserNameAndPassword(r.iniFile, userName, password);
        return frmSQLPassword::GetUserNameAndPassword(r.server, r.database, userName, password);
    });
}
