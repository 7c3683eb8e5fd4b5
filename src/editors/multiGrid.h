#pragma once

#include "platform/dbclient/Results.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <memory>
#include <vector>

class QPlainTextEdit;
class QScrollBar;
class QTableView;
class TAVROSQL;
class tabButton;
namespace dbclient {
class Connection;
}

// One result set shown in a grid: a row-number column, then the fields.
// The rows stay in the recordset; the view draws only what is visible.
class ResultSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultSetModel(dbclient::Recordset Rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text a cell shows: "(null)" for NULL, "1"/"0" for a bit, a date
    // and time as yyyy-MM-dd HH:mm:ss.zzz whatever the locale.
    static QString CellText(const QVariant& value);
    // A field's header: "(No column name)" for an unnamed column.
    static QString HeaderText(const QString& fieldName);

private:
    dbclient::Recordset m_rows;
};

// The results pane of the query window: parses or runs SQL on a connection of
// its own, one grid per result set, the messages in a text, and two tab
// buttons "Results" and "Messages" to switch between them.
class multiGrid : public QWidget {
    Q_OBJECT
public:
    explicit multiGrid(QWidget* parent = nullptr);
    ~multiGrid() override;

    TAVROSQL* SQLConnection() const { return m_sql; }
    void setSQLConnection(TAVROSQL* Connection) { m_sql = Connection; }

    // Has the server check the text without running any of it.
    void ParseQuery(const QString& SQL);
    // Runs the text batch by batch (split at GO) on a fresh connection; an
    // empty ConnectionString means the project's.
    void ExecuteQuery(const QString& SQL, const QString& ConnectionString = QString());
    void ResizeContainer();
    // True while a run waits for the server; parse and run are refused then.
    bool IsRunning() const { return m_running; }

    // What the tests and the window read.
    QString MessagesText() const;
    int GridCount() const { return static_cast<int>(m_grids.size()); }
    QTableView* Grid(int index) const; // 0-based
    bool MessagesShown() const { return m_showMessages; }
    tabButton* ResultsTab() const { return cmdResults; }
    tabButton* MessagesTab() const { return cmdMessages; }
    QScrollBar* ScrollBar() const { return vsb; }

    // "Line L: text" of an error in batch Index (1-based) of Batches gets its
    // editor line; other texts only lose the driver prefix.
    static QString FormatBatchError(const QString& Description, qsizetype Index, const QStringList& Batches);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ClearResults();
    void AddResultGrid(const dbclient::Recordset& Rows);
    void ShowMessages(bool Messages);
    void RunBatch(const QString& Batch, qsizetype Index, const QStringList& Batches, QString& Messages,
                  bool& Error);

    TAVROSQL* m_sql = nullptr;
    std::unique_ptr<dbclient::Connection> m_connection;
    bool m_showMessages = true;
    bool m_scrollBarVisible = false;
    bool m_running = false;

    QWidget* picMessages;
    QPlainTextEdit* txtMessages;
    QWidget* picResultsArea;
    QWidget* picResults;
    QScrollBar* vsb;
    QWidget* picButtons;
    tabButton* cmdResults;
    tabButton* cmdMessages;
    std::vector<QTableView*> m_grids;
};
