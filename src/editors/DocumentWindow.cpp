#include "editors/DocumentWindow.h"

#include "database/TAVRODatabase.h"
#include "editors/ChildWindowHost.h"
#include "editors/EditableChildWindow.h"
#include "platform/ui/qt/Twips.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <cmath>

void showDocumentWindow(QWidget* Window, std::function<void()> OnActivate)
{
    if (auto* area = qobject_cast<QMdiArea*>(childWindowHost().DocumentArea())) {
        QMdiSubWindow* frame = area->addSubWindow(Window);
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->setProperty("Tag", QString::fromLatin1(EditableChildWindow::AllowEditTag));
        QObject::connect(frame, &QMdiSubWindow::aboutToActivate, Window, std::move(OnActivate));
        frame->show();
    } else {
        Window->show();
    }
}

void restoreDocumentWindowSize(QWidget* Outer, const TAVRODatabase& Database)
{
    if (Outer->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))
        return;
    Outer->resize(ui::twipsToPixels(Database.ChildWindowWidth(), Outer),
                  ui::twipsToPixels(Database.ChildWindowHeight(), Outer));
    if (Database.ChildWindowState() == 2)
        Outer->showMaximized();
}

void storeDocumentWindowSize(QWidget* Outer, TAVRODatabase& Database)
{
    const bool normal = !(Outer->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    Database.setChildWindowState(normal ? 0 : 2);
    if (normal) {
        Database.setChildWindowWidth(qint32(std::lround(ui::pixelsToTwips(Outer->width(), Outer))));
        Database.setChildWindowHeight(qint32(std::lround(ui::pixelsToTwips(Outer->height(), Outer))));
    }
}
