/*
 * Asks for a check-in comment in a modal dialog with one line edit and OK and Cancel buttons.
 * GetComment builds the dialog on the stack, runs it, and reads the text back only if OK was
 * pressed. The OK handler copies the text and clears the cancelled flag before accepting, so
 * leaving by Cancel, Escape or the close button keeps the flag set and yields an empty comment.
 */
#include "editors/frmComment.h"

#include "editors/DialogSupport.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

frmComment::frmComment(QWidget* parent)
    : QDialog(parent)
    , txtComment(new QLineEdit(this))
    , cmdOK(new QPushButton(QStringLiteral("OK"), this))
    , cmdCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    initDialog(this, QStringLiteral("frmComment"), QStringLiteral("Comment"));

    txtComment->setObjectName(QStringLiteral("txtComment"));
    txtComment->setMinimumWidth(360);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdOK->setDefault(true);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(cmdOK, QDialogButtonBox::AcceptRole);
    buttons->addButton(cmdCancel, QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(txtComment);
    layout->addWidget(buttons);
    // The dialog takes its layout's size hint and cannot be resized by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cmdOK, &QPushButton::clicked, this, [this] {
        m_comment = txtComment->text();
        m_cancelled = false;
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmComment::GetComment(QString& Comment, QWidget* parent)
{
    frmComment d(parent);
    d.m_comment.clear();
    // Reset before exec so that any way out other than OK counts as cancelled.
    d.m_cancelled = true;
    d.adjustSize();
    centreOnScreen(&d);
    d.txtComment->setFocus();
    d.exec();
    Comment = d.m_cancelled ? QString() : d.m_comment;
    return !d.m_cancelled;
}
