#pragma once

#include <QString>

#include <chrono>
#include <memory>

// Opens the pages of the program's help file by topic number. One instance
// lives for the whole run (gHelp); when it goes, it closes the help windows it
// opened.
class HelpIntegration {
public:
    // An empty path stands for the help file of the program's data folder.
    explicit HelpIntegration(QString helpFile = {},
                             std::chrono::milliseconds closeWait = std::chrono::milliseconds(500));
    ~HelpIntegration();
    HelpIntegration(const HelpIntegration&) = delete;
    HelpIntegration& operator=(const HelpIntegration&) = delete;

    // Topic 0 opens the contents, any other number its page. The window handle
    // is accepted for the callers' sake; help windows have no owner.
    void ShowHelp(quintptr hWnd, int Topic);

    // The page of a topic ("Page.htm" or "Page.htm#Anchor"); "" outside 1 to 67.
    static QString GetTopicPage(int Topic);

    // <data folder>/help/TavroHelp.rcc, the data folder being <exe dir>/../share/tavro
    // when it exists and the build tree's otherwise.
    static QString DefaultHelpFile();

    QString HelpFile() const { return m_helpFile; }
    // What the viewer returned for the last window it was asked to open.
    qint64 HelpWindow() const { return m_helpWindow; }

private:
    void ShowContents();
    void ShowTopic(const QString& Page);
    // False, after telling the user, when the help file is not there.
    bool HelpFileExists() const;

    QString m_helpFile;
    std::chrono::milliseconds m_closeWait;
    qint64 m_helpWindow = 0;
};

// The help service of the run; the entry routine creates it before the first
// window and resets it before the application object ends.
extern std::unique_ptr<HelpIntegration> gHelp;
