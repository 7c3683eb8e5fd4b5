/*
 * Asks for a new object name and checks it. RenameItem builds the dialog, calls Prepare, shows it
 * and returns NewName. Prepare resets the result to cancelled, stores the old name and the owner,
 * and has ArrangeRenameControls fit the row "[owner].[", text box, "]" to the owner's length.
 * cmdRename_Click trims and checks the text, and only then stores it and clears m_cancelled, so
 * any other way out of the dialog yields an empty name. The event filter selects the whole text
 * each time the box gains focus.
 */
#include "editors/dialogs/frmRenameObject.h"

#include "core/widgets/EventGuard.h"
#include "core/widgets/modGlobal.h"
#include "editors/DialogSupport.h"
#include "editors/dialogs/DialogSupport.h"
#include "platform/ui/UiService.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kHelpTopic = 45;

} // namespace

frmRenameObject::frmRenameObject(QWidget* parent)
    : QDialog(parent)
    , Label1(new QLabel(QStringLiteral("From:"), this))
    , lblOldName(new QLabel(QStringLiteral("Old Name"), this))
    , Label2(new QLabel(QStringLiteral("&To:"), this))
    , lblOwner(new QLabel(QStringLiteral("New Name"), this))
    , txtNewName(new QLineEdit(this))
    , lblOwnerClose(new QLabel(QStringLiteral("]"), this))
    , cmdRename(new QPushButton(QStringLiteral("Rename"), this))
    , cmdCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    dialogs::SetupModalDialog(this, QStringLiteral("Rename Item ..."));
    setObjectName(QStringLiteral("frmRenameObject"));
    installHelpKey(this, kHelpTopic);
    Label1->setObjectName(QStringLiteral("Label1"));
    lblOldName->setObjectName(QStringLiteral("lblOldName"));
    Label2->setObjectName(QStringLiteral("Label2"));
    lblOwner->setObjectName(QStringLiteral("lblOwner"));
    txtNewName->setObjectName(QStringLiteral("txtNewName"));
    lblOwnerClose->setObjectName(QStringLiteral("lblOwnerClose"));
    cmdRename->setObjectName(QStringLiteral("cmdRename"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    Label2->setBuddy(txtNewName);

    // Design positions (left, top, width, height in twips).
    const auto place = [this](QWidget* w, double l, double t, double wd, double h) {
        w->setGeometry(px(l), px(t), px(wd), px(h));
    };
    // These are starting positions. ArrangeRenameControls later moves the box, the closing bracket
    // and the buttons and sets the width; heights and the dialog's height stay as placed here.
    place(Label1, 120, 120, 420, 195);
    place(lblOldName, 720, 120, 690, 195);
    place(Label2, 120, 540, 240, 195);
    place(lblOwner, 720, 540, 765, 195);
    place(txtNewName, 1620, 480, 4455, 315);
    place(lblOwnerClose, 1380, 540, 60, 195);
    place(cmdRename, 3540, 900, 1215, 315);
    place(cmdCancel, 4860, 900, 1215, 315);
    setFixedSize(px(6225), px(1320));
    // Fonts wider than the designed one must not clip the colons.
    Label1->adjustSize();
    Label2->adjustSize();

    // Rename is the default button, so Enter in the text box renames; a focused Cancel does not
    // take Enter.
    cmdRename->setDefault(true);
    cmdRename->setAutoDefault(true);
    cmdCancel->setAutoDefault(false);
    setTabOrder(txtNewName, cmdRename);
    setTabOrder(cmdRename, cmdCancel);

    connect(cmdRename, &QPushButton::clicked, this, [this] { guarded([this] { cmdRename_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The filter watches the text box for focus to select its text.
    txtNewName->installEventFilter(this);
}

int frmRenameObject::px(double twips) const
{
    return dialogs::px(this, twips);
}

QString frmRenameObject::RenameItem(TAVRODatabase& /*sdbCurrent*/, const QString& strOldName, const QString& strOwner)
{
    frmRenameObject dialog;
    dialog.Prepare(strOldName, strOwner);
    centreOnScreen(&dialog);
    // Escape, Cancel and the close box all leave m_cancelled as Prepare set it, so the answer is
    // then empty.
    dialog.exec();
    return dialog.NewName();
}

void frmRenameObject::Prepare(const QString& strOldName, const QString& strOwner)
{
    // The result counts as cancelled until Rename passes every check.
    m_cancelled = true;
    m_oldName = strOldName;
    m_owner = strOwner;
    m_newName.clear();
    ArrangeRenameControls();
    txtNewName->setFocus();
}

void frmRenameObject::ArrangeRenameControls()
{
    // Plain text: names may hold characters a rich-text label would read as markup.
    lblOldName->setTextFormat(Qt::PlainText);
    lblOwner->setTextFormat(Qt::PlainText);
    lblOldName->setText(QStringLiteral("[") + m_owner + QStringLiteral("].[") + m_oldName + QStringLiteral("]"));
    lblOldName->adjustSize();
    lblOwner->setText(QStringLiteral("[") + m_owner + QStringLiteral("].["));
    lblOwner->adjustSize();
    lblOwnerClose->adjustSize();

    // The box follows the owner label after a small gap and is centred on it vertically, then
    // moved down by px(10). The closing bracket follows the box, so a long owner pushes both to
    // the right.
    const int gap = px(30);
    txtNewName->move(lblOwner->x() + lblOwner->width() + gap,
                     lblOwner->y() - (txtNewName->height() - lblOwner->height()) / 2 + px(10));
    lblOwnerClose->move(txtNewName->x() + txtNewName->width() + gap, lblOwnerClose->y());
    // Cancel's right edge lines up with the closing bracket's, and Rename sits px(100) to the left
    // of Cancel.
    cmdCancel->move(lblOwnerClose->x() + lblOwnerClose->width() - cmdCancel->width(), cmdCancel->y());
    cmdRename->move(cmdCancel->x() - cmdRename->width() - px(100), cmdRename->y());
    // The width is the larger of the two right edges, buttons or old-name label, each plus a
    // px(100) margin, so a long old name widens the dialog.
    setFixedWidth(std::max(cmdCancel->x() + cmdCancel->width() + px(100), lblOldName->x() + lblOldName->width() + px(100)));
    // The box starts with the old name, which the focus filter then selects.
    txtNewName->setText(m_oldName);
}

void frmRenameObject::invalid(const QString& text)
{
    ui::msgBox(text, ui::Icon::Exclamation, ui::Buttons::OK, QStringLiteral("Invalid Data"));
    txtNewName->setFocus();
}

void frmRenameObject::cmdRename_Click()
{
    const QString name = txtNewName->text().trimmed();
    // The trimmed text is written back, so the user sees the text that was checked.
    txtNewName->setText(name);
    if (name.isEmpty())
        return invalid(QStringLiteral("New Name is missing!"));
    // The comparison ignores case: "Orders" against an old name "orders" is refused as the same
    // name.
    if (name.toLower() == m_oldName.toLower())
        return invalid(QStringLiteral("New Name is the same as the Old Name!"));
    // The name is put between brackets in the text that creates the object.
    if (name.contains(u'[') || name.contains(u']'))
        return invalid(QStringLiteral("New Name is invalid!"));
    m_newName = name;
    m_cancelled = false;
    accept();
}


bool frmRenameObject::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == txtNewName && e->type() == QEvent::FocusIn)
        // After the focus event has done its own selection handling.
        QMetaObject::invokeMethod(this, [this] { modGlobal::SelectAllText(txtNewName); }, Qt::QueuedConnection);
    // The event is always passed on; the filter never consumes it.
    return QDialog::eventFilter(watched, e);
}
