#include "editors/multiGrid.h"

#include "core/TAVROError.h"
#include "core/TAVROSQL.h"
#include "core/modParser.h"
#include "editors/tabButton.h"
#include "platform/dbclient/Connection.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QThread>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>

namespace {

const QString kCompleted = QStringLiteral("The command(s) completed successfully.");
constexpr int kRowHeight = 20;
constexpr int kGridExtra = 25;
constexpr int kGap = 1; // 10 twips
constexpr int kTabLeft = 3; // 50 twips

QString withoutPrefix(QString text)
{
    return text.remove(dbclient::kServerPrefix);
}

const QRegularExpression& lineForm()
{
    static const QRegularExpression re(QStringLiteral("^line (\\d+)(:.*)$"),
                                       QRegularExpression::CaseInsensitiveOption
                                           | QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// An error the server names a line for, but whose text does not say it,
// gets the "Line N: " form, so that every located error finds its editor line.
QString withLine(const QString& text, int line)
{
    if (line <= 0 || lineForm().match(text).hasMatch())
        return text;
    return QStringLiteral("Line %1: %2").arg(line).arg(text);
}

// Runs the batch on a thread of its own while the window keeps painting and
// answering; the caller refuses new runs and closing until it returns.
dbclient::BatchResult runOffThread(dbclient::Connection& connection, const QString& batch)
{
    dbclient::BatchResult result;
    std::exception_ptr failure;
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            result = connection.ExecuteBatch(batch);
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

QString countMessage(qint64 count)
{
    return QStringLiteral("\n(%1 row%2 affected)\n").arg(count).arg(count > 1 ? QStringLiteral("s") : QString());
}

} // namespace

// ---- ResultSetModel ---------------------------------------------------------

ResultSetModel::ResultSetModel(dbclient::Recordset Rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(std::move(Rows))
{
}

int ResultSetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.RecordCount();
}

int ResultSetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows.FieldCount() + 1;
}

QString ResultSetModel::CellText(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("(null)");
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return value.toString();
}

QString ResultSetModel::HeaderText(const QString& fieldName)
{
    return fieldName.isEmpty() ? QStringLiteral("(No column name)") : fieldName;
}

QVariant ResultSetModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (index.column() == 0) {
        if (role == Qt::DisplayRole)
            return QString::number(index.row() + 1);
        if (role == Qt::BackgroundRole)
            return QApplication::palette().brush(QPalette::Button);
        return {};
    }
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return CellText(m_rows.rows()[static_cast<std::size_t>(index.row())].value(index.column() - 1));
    return {};
}

QVariant ResultSetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    if (section == 0)
        return QString();
    if (section > m_rows.FieldCount())
        return {};
    return HeaderText(m_rows.columns()[static_cast<std::size_t>(section - 1)].name);
}

// ---- multiGrid --------------------------------------------------------------

multiGrid::multiGrid(QWidget* parent) : QWidget(parent)
{
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);

    picMessages = new QWidget(this);
    picMessages->setObjectName(QStringLiteral("picMessages"));
    txtMessages = new QPlainTextEdit(picMessages);
    txtMessages->setObjectName(QStringLiteral("txtMessages"));
    txtMessages->setReadOnly(true);
    txtMessages->setFont(mono);

    // The results pane clips picResults, which the scroll bar moves up and down.
    picResultsArea = new QWidget(this);
    picResultsArea->setObjectName(QStringLiteral("picResultsArea"));
    picResults = new QWidget(picResultsArea);
    picResults->setObjectName(QStringLiteral("picResults"));
    vsb = new QScrollBar(Qt::Vertical, picResultsArea);
    vsb->setObjectName(QStringLiteral("vsb"));
    vsb->hide();
    connect(vsb, &QScrollBar::valueChanged, this, [this](int v) { picResults->move(picResults->x(), -v); });

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    cmdResults = new tabButton(picButtons);
    cmdResults->setObjectName(QStringLiteral("cmdResults"));
    cmdMessages = new tabButton(picButtons);
    cmdMessages->setObjectName(QStringLiteral("cmdMessages"));
    cmdMessages->setCaption(QStringLiteral("Messages"));
    cmdResults->setCaption(QStringLiteral("Results"));
    cmdMessages->setButtonStyle(2);
    cmdResults->setButtonStyle(2);
    for (tabButton* b : {cmdResults, cmdMessages})
        b->resize(b->sizeHint());
    cmdMessages->IsPressed(false);
    cmdResults->NotPressed();
    connect(cmdMessages, &tabButton::Pressed, this, [this] { ShowMessages(true); });
    connect(cmdResults, &tabButton::Pressed, this, [this] { ShowMessages(false); });

    picResultsArea->hide();
    ResizeContainer();
}

multiGrid::~multiGrid() = default;

QString multiGrid::MessagesText() const { return txtMessages->toPlainText(); }

QTableView* multiGrid::Grid(int index) const
{
    return index >= 0 && index < GridCount() ? m_grids[static_cast<std::size_t>(index)] : nullptr;
}

void multiGrid::ParseQuery(const QString& SQL)
{
    if (!m_sql || m_running)
        return;
    m_showMessages = true;
    ClearResults();
    QString message;
    try {
        message = m_sql->ParseSQL(SQL);
    } catch (const TAVROError& e) {
        // The parse service could not log in: its reason is the outcome.
        message = e.description();
    }
    txtMessages->setPlainText(message.isEmpty() ? kCompleted : withoutPrefix(message));
    ResizeContainer();
    ShowMessages(true);
}

void multiGrid::ExecuteQuery(const QString& SQL, const QString& ConnectionString)
{
    if (m_running)
        return;
    struct Running {
        explicit Running(bool& flag) : f(flag) { f = true; }
        ~Running() { f = false; }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
        bool& f;
    } running(m_running);
    m_showMessages = true;
    if (m_connection) {
        m_connection->Close();
        m_connection.reset();
    }
    const QString cs = ConnectionString.isEmpty() && m_sql ? m_sql->ConnectionString() : ConnectionString;
    ClearResults();
    QString messages;
    bool error = false;
    auto conn = std::make_unique<dbclient::Connection>();
    try {
        conn->Open(cs);
        m_connection = std::move(conn);
    } catch (const dbclient::Error& e) {
        messages = withoutPrefix(e.description()) + QLatin1Char('\n');
        error = true;
    }
    if (m_connection) {
        const QStringList batches = modSQLQuery::SplitSQLBatches(SQL);
        for (qsizetype i = 1; i < batches.size(); ++i) {
            if (modParser::IsBlankSQL(batches[i]))
                continue;
            RunBatch(batches[i], i, batches, messages, error);
        }
    }
    if (messages.isEmpty())
        messages = kCompleted;
    txtMessages->setPlainText(messages);
    ResizeContainer();
    ShowMessages(m_grids.empty() || error);
}

void multiGrid::RunBatch(const QString& Batch, qsizetype Index, const QStringList& Batches, QString& Messages,
                         bool& Error)
{
    // The batch goes unchanged, so the server's line numbers are the batch's own.
    dbclient::BatchResult result;
    try {
        result = runOffThread(*m_connection, Batch);
    } catch (const dbclient::Error& e) {
        Error = true;
        Messages += QLatin1Char('\n') + FormatBatchError(withLine(withoutPrefix(e.description()), e.line()), Index, Batches)
            + QLatin1Char('\n');
        return;
    }
    const std::vector<dbclient::ResultItem>& items = result.items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const dbclient::ResultItem& item = items[i];
        switch (item.kind) {
        case dbclient::ResultItem::Kind::Rows: {
            if (item.rows.RecordCount() > 0)
                AddResultGrid(item.rows);
            // The server's count of a row set follows it; it is the same count.
            qint64 count = item.rows.RecordCount();
            if (i + 1 < items.size() && items[i + 1].kind == dbclient::ResultItem::Kind::RowCount)
                count = items[++i].count;
            Messages += countMessage(count);
            break;
        }
        case dbclient::ResultItem::Kind::RowCount:
            Messages += countMessage(item.count);
            break;
        case dbclient::ResultItem::Kind::Message:
            if (item.message.isError()) {
                Error = true;
                Messages += QLatin1Char('\n')
                    + FormatBatchError(withLine(item.message.text, item.message.fromServer ? item.message.line : 0),
                                       Index, Batches)
                    + QLatin1Char('\n');
            } else {
                // PRINT and other information: its text on a line of its own.
                Messages += item.message.text + QLatin1Char('\n');
            }
            break;
        }
    }
}

QString multiGrid::FormatBatchError(const QString& Description, qsizetype Index, const QStringList& Batches)
{
    const QString text = withoutPrefix(Description);
    const QRegularExpressionMatch m = lineForm().match(text);
    if (!m.hasMatch())
        return text;
    const qint64 line = m.captured(1).toLongLong();
    qint64 editorLine = line;
    for (qsizetype i = 1; i < Index && i < Batches.size(); ++i)
        editorLine += Batches[i].count(QLatin1Char('\n'));
    return QStringLiteral("Line %1%2\n(Line %3 in editor)").arg(line).arg(m.captured(2)).arg(editorLine);
}

void multiGrid::ClearResults()
{
    picResultsArea->hide();
    for (auto it = m_grids.rbegin(); it != m_grids.rend(); ++it)
        delete *it;
    m_grids.clear();
    vsb->setValue(0);
    txtMessages->clear();
}

void multiGrid::AddResultGrid(const dbclient::Recordset& Rows)
{
    auto* grid = new QTableView(picResults);
    grid->setObjectName(QStringLiteral("grd%1").arg(m_grids.size() + 1));
    grid->hide();
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    grid->setFont(mono);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    grid->setWordWrap(false);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setModel(new ResultSetModel(Rows, grid));
    QHeaderView* header = grid->horizontalHeader();
    // Sized to the content of the first rows only: a large result would
    // otherwise be measured row by row.
    header->setResizeContentsPrecision(200);
    const int digits = static_cast<int>(QString::number(Rows.RecordCount() + 2).size());
    header->resizeSection(0, 7 * digits + 10);
    for (int c = 1; c <= Rows.FieldCount(); ++c)
        grid->resizeColumnToContents(c);
    m_grids.push_back(grid);
    grid->show();
}

void multiGrid::ShowMessages(bool Messages)
{
    m_showMessages = Messages;
    if (Messages) {
        picResultsArea->hide();
        cmdResults->NotPressed();
        vsb->hide();
        picMessages->show();
        cmdMessages->IsPressed(false);
    } else {
        picResultsArea->show();
        cmdResults->IsPressed(false);
        vsb->setVisible(m_scrollBarVisible);
        picMessages->hide();
        cmdMessages->NotPressed();
    }
}

void multiGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ResizeContainer();
}

void multiGrid::ResizeContainer()
{
    const int W = width();
    const int H = height();
    const int strip = cmdMessages->height();
    const int A = std::max(0, H - strip - kGap);
    picMessages->setGeometry(0, 0, W, A);
    txtMessages->setGeometry(0, 0, W, A);
    picButtons->setGeometry(0, A, W, strip + kGap);
    if (!m_grids.empty()) {
        cmdResults->move(kTabLeft, 0);
        cmdResults->show();
        cmdMessages->move(cmdResults->x() + cmdResults->width() + kTabLeft, 0);
    } else {
        picResultsArea->hide();
        cmdResults->hide();
        cmdMessages->move(kTabLeft, 0);
        return;
    }
    picResultsArea->setGeometry(0, 0, W, A);
    if (m_grids.size() == 1) {
        vsb->hide();
        m_scrollBarVisible = false;
        picResults->setGeometry(0, 0, W, A);
        m_grids[0]->setGeometry(kGap, 0, W - 2 * kGap, A);
    } else {
        int y = 0;
        for (QTableView* g : m_grids) {
            const int rows = std::clamp(g->model()->rowCount(), 2, 8);
            g->move(kGap, y);
            g->resize(g->width(), rows * kRowHeight + kGridExtra);
            y = g->y() + g->height() + kGap;
        }
        const int C = std::max(0, y - kGap);
        int G = W - 3 * kGap;
        if (C > A) {
            vsb->setRange(0, C - A);
            vsb->setPageStep(A);
            vsb->setSingleStep(kRowHeight);
            vsb->setValue(0);
            vsb->setGeometry(W - vsb->sizeHint().width(), 0, vsb->sizeHint().width(), A);
            m_scrollBarVisible = true;
            G -= vsb->width();
            picResults->setGeometry(0, 0, G, C);
        } else {
            QTableView* last = m_grids.back();
            last->resize(last->width(), A - last->y() - kGap);
            vsb->hide();
            m_scrollBarVisible = false;
            picResults->setGeometry(0, 0, G, A);
        }
        for (QTableView* g : m_grids)
            g->resize(G - 2 * kGap, g->height());
        vsb->raise();
    }
    if (m_showMessages) {
        picResultsArea->hide();
        vsb->hide();
    } else {
        picResultsArea->show();
        vsb->setVisible(m_scrollBarVisible);
    }
}
