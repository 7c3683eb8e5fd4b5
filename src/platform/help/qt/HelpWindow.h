#pragma once

#include <QUrl>
#include <QWidget>

class QTextBrowser;

namespace help {

// One top-level help window: a browser over the pages of a help file. Its links
// between pages work inside the window; the title follows the page's title.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // Shows the window and the page; a fragment in the address scrolls to that anchor.
    void showPage(const QUrl& page);

    QTextBrowser* browser() const { return m_browser; }

private:
    QTextBrowser* m_browser;
};

} // namespace help
