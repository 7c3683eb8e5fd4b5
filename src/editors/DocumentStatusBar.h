#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QSizeGrip;

// The status bar of a document window: panels addressed by key, left to
// right, each at least its minimum width; spring panels take what is left.
// Each panel is a label named after its key. Panels that do not fit run past
// the right edge; they never hold the window wider.
class DocumentStatusBar : public QWidget {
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

    void setSizeGripEnabled(bool On);
    bool isSizeGripEnabled() const { return m_gripOn; }

    QSize minimumSizeHint() const override;

private:
    QHBoxLayout* m_layout;
    QSizeGrip* m_grip;
    bool m_gripOn = true;
    QList<std::pair<QString, QLabel*>> m_panels;
};
