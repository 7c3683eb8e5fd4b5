#include "platform/help/qt/HelpWindow.h"

#include <QKeySequence>
#include <QShortcut>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace help {

namespace {
const QString kTitle = QStringLiteral("Tavro Help");
}

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(kTitle);
    m_browser->setObjectName(QStringLiteral("browser"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(720, 540);
    // A tool window beside the program: it neither keeps the run going once
    // the main window has closed, nor needs more than a key to go away.
    setAttribute(Qt::WA_QuitOnClose, false);
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this] {
        const QString page = m_browser->documentTitle();
        setWindowTitle(page.isEmpty() ? kTitle : kTitle + QStringLiteral(" - ") + page);
    });
}

void HelpWindow::showPage(const QUrl& page)
{
    show();
    raise();
    activateWindow();
    m_browser->setSource(page);
    // A window shown just now has no final width yet, so the browser's own scroll
    // may land short of the anchor; scroll again once the layout has settled.
    const QString anchor = page.fragment();
    if (!anchor.isEmpty())
        QTimer::singleShot(0, m_browser, [b = m_browser, anchor] { b->scrollToAnchor(anchor); });
}

} // namespace help
