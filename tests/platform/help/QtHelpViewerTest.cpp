#include "platform/help/qt/HelpWindow.h"
#include "platform/help/qt/QtHelpViewer.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace {

QString shownPage(help::HelpWindow* w)
{
    return w->browser()->source().path().section('/', -1);
}

} // namespace

TEST(QtHelpViewer, OpensAPageAtItsAnchor)
{
    help::QtViewer viewer;
    const qint64 n = viewer.display(TAVRO_HELP_FILE, "GettingStarted_Step2.htm");
    EXPECT_GT(n, 0);
    ASSERT_EQ(viewer.windows().size(), 1);
    help::HelpWindow* w = viewer.windows().first();
    EXPECT_EQ(shownPage(w), "GettingStarted_Step2.htm");
    EXPECT_TRUE(w->windowTitle().contains("Create a Project"));
    EXPECT_EQ(w->browser()->verticalScrollBar()->value(), 0);

    // A short window, so that the last section lies below the fold.
    w->resize(320, 160);
    QApplication::processEvents();
    EXPECT_EQ(viewer.display(TAVRO_HELP_FILE, "GettingStarted_Step2.htm#OpenProject"), n);
    QApplication::processEvents();
    EXPECT_EQ(viewer.windows().size(), 1); // the file's one window is reused
    EXPECT_EQ(w->browser()->source().fragment(), "OpenProject");
    EXPECT_GT(w->browser()->verticalScrollBar()->value(), 0);
}

TEST(QtHelpViewer, EmptyOrUnknownPageShowsTheContents)
{
    help::QtViewer viewer;
    for (const char* page : {"", "NoSuchPage.htm#X"}) {
        EXPECT_GT(viewer.display(TAVRO_HELP_FILE, page), 0) << page;
        ASSERT_EQ(viewer.windows().size(), 1);
        EXPECT_EQ(shownPage(viewer.windows().first()), "index.htm") << page;
        EXPECT_TRUE(viewer.windows().first()->browser()->source().fragment().isEmpty());
    }
}

TEST(QtHelpViewer, FileThatIsNoHelpFileOpensNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TavroHelp.rcc");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a resource file");
    f.close();
    help::QtViewer viewer;
    EXPECT_EQ(viewer.display(path, "Introduction.htm"), 0);
    EXPECT_TRUE(viewer.windows().isEmpty());
}

TEST(QtHelpViewer, CloseAllClosesEveryWindowAndTheNextRequestOpensAnew)
{
    // A second file with the same pages stands for a second help file.
    QTemporaryDir dir;
    const QString copy = dir.filePath("Other.rcc");
    ASSERT_TRUE(QFile::copy(TAVRO_HELP_FILE, copy));

    help::QtViewer viewer;
    const qint64 a = viewer.display(TAVRO_HELP_FILE, "DBT.htm");
    const qint64 b = viewer.display(copy, "TheIDE.htm");
    EXPECT_NE(a, b);
    ASSERT_EQ(viewer.windows().size(), 2);
    QPointer<help::HelpWindow> first = viewer.windows().first();

    viewer.closeAll();
    EXPECT_TRUE(viewer.windows().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());

    const qint64 c = viewer.display(TAVRO_HELP_FILE, "DBT.htm");
    EXPECT_GT(c, b);
    EXPECT_EQ(viewer.windows().size(), 1);
}

TEST(QtHelpViewer, AHelpWindowLeftOpenDoesNotKeepTheRunGoing)
{
    help::QtViewer viewer;
    QWidget main;
    main.show();
    ASSERT_GT(viewer.display(TAVRO_HELP_FILE, "DBT.htm"), 0);
    // The main window closes (File > Exit) while the help window is open.
    QTimer::singleShot(0, &main, &QWidget::close);
    bool timedOut = false;
    QTimer::singleShot(5000, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(timedOut) << "the run went on with only the help window open";
}

TEST(QtHelpViewer, EscAndCtrlWCloseTheHelpWindow)
{
    help::QtViewer viewer;
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
        ASSERT_GT(viewer.display(TAVRO_HELP_FILE, "DBT.htm"), 0);
        ASSERT_EQ(viewer.windows().size(), 1);
        help::HelpWindow* w = viewer.windows().first();
        QApplication::setActiveWindow(w);
        QTest::keyClick(w->browser(), key.key(), key.keyboardModifiers());
        EXPECT_TRUE(viewer.windows().isEmpty()) << key.toCombined();
    }
}
