#pragma once

#include <QList>
#include <QStatusBar>
#include <QString>

class QLabel;

// The status bar of a document window: panels addressed by key, left to
// right, each at least its minimum width; spring panels take what is left.
// Each panel is a label named after its key.
class DocumentStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit DocumentStatusBar(QWidget* parent = nullptr);

    // Inserted before the panel BeforeKey when it is there, else at the end.
    QLabel* AddPanel(const QString& Key, const QString& Text, int MinWidth, bool Spring,
                     const QString& BeforeKey = QString());
    // An absent key is ignored.
    void RemovePanel(const QString& Key);
    QLabel* Panel(const QString& Key) const;
    bool SetPanelText(const QString& Key, const QString& Text);
    bool SetPanelMinWidth(const QString& Key, int MinWidth);
    QString PanelText(const QString& Key) const;
    // The keys in their order.
    QStringList Keys() const;

private:
    QList<std::pair<QString, QLabel*>> m_panels;
};
