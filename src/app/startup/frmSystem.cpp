/*
 * Checks at start-up that the components the program relies on are present in usable versions, and
 * lists any that are missing in a modal dialog with download links. SystemRequirementsOK walks the
 * fixed Requirements table and asks FindComponentVersion to try version-qualified identifiers
 * through a probe supplied by the caller. RuntimeProbe is one such probe: it answers for the three
 * known identifiers by querying SQLite, the ODBC driver manager and Qt's image plugins inside this
 * process. The dialog's result becomes true only when the user confirms Continue Anyway.
 */
#include "app/startup/frmSystem.h"

#include "core/widgets/EventGuard.h"
#include "core/modURLAndMail.h"
#include "core/widgets/modListViews.h"
#include "platform/ui/UiService.h"
#include "platform/ui/qt/Twips.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <optional>

namespace {

// These are the identifiers that Requirements lists and RuntimeProbe recognises; a probe for any
// other name leaves the runtime unavailable and answers false.
const QString kVersionStore = QStringLiteral("VersionStore");
const QString kDriverManager = QStringLiteral("ODBC.DriverManager");
const QString kSvgImages = QStringLiteral("Qt.SvgImages");

// What a component of this process offers: whether it works at all and its
// version (-1 where it cannot be read).
struct Runtime {
    bool available = false;
    int major = -1;
    int minor = -1;
};

Runtime versionStoreRuntime()
{
    Runtime r;
    // sqlite3_libversion_number encodes X.Y.Z as X*1000000+Y*1000+Z, so 3031000 gives major 3 and
    // minor 31. Versions below 3.31 return with available false.
    const int v = sqlite3_libversion_number();
    r.major = v / 1000000;
    r.minor = (v / 1000) % 1000;
    if (v < 3031000)
        return r;
    sqlite3* db = nullptr;
    // Opening an in-memory database shows the library works without touching any file; the handle
    // is closed whether or not the open succeeded.
    r.available = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return r;
}

// The driver manager reports its own release in the last two fields of its
// version text ("03.52.0002.0003" is release 2.3). When that cannot be read,
// the library that answered is the one of soname 2: major version 2 alone.
Runtime driverManagerRuntime()
{
    Runtime r;
    SQLHENV env = SQL_NULL_HENV;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return r;
    r.available = true;
    // Major 2 with minor -1 is the fallback for unreadable version text. RuntimeProbe then refuses
    // any identifier that asks for a minor, so only the major-only ".2" form matches.
    r.major = 2;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        SQLCHAR text[64] = {};
        SQLSMALLINT length = 0;
        // The buffer is zeroed and offered one byte short, so the text always ends in a
        // terminator.
        if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_DM_VER, text, SQLSMALLINT(sizeof text - 1), &length))) {
            const QStringList parts = QString::fromLatin1(reinterpret_cast<const char*>(text)).split(u'.');
            bool okMajor = false, okMinor = false;
            // Only a four-field text whose last two fields both parse replaces the fallback;
            // anything else keeps major 2 and minor -1.
            const int major = parts.size() == 4 ? parts[2].toInt(&okMajor) : 0;
            const int minor = parts.size() == 4 ? parts[3].toInt(&okMinor) : 0;
            if (okMajor && okMinor) {
                r.major = major;
                r.minor = minor;
            }
        }
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return r;
}

Runtime svgRuntime()
{
    Runtime r;
    r.available = QImageReader::supportedImageFormats().contains("svg");
    // qVersion "6.5.3" gives major 6 and minor 5; a missing field reads as 0.
    const QStringList parts = QString::fromLatin1(qVersion()).split(u'.');
    r.major = parts.value(0).toInt();
    r.minor = parts.value(1).toInt();
    return r;
}

// "Name", "Name.Major" or "Name.Major.Minor": the name and the numbers that follow it.
struct Identifier {
    QString name;
    std::optional<int> major;
    std::optional<int> minor;
};

Identifier parse(const QString& progId)
{
    // Up to two trailing numeric fields are peeled off from the right, and the first field is
    // never taken. "Qt.SvgImages.6.5" yields name "Qt.SvgImages", major 6 and minor 5;
    // "ODBC.DriverManager.3" yields major 3 and no minor; "VersionStore" yields the name alone.
    QStringList parts = progId.split(u'.');
    QList<int> numbers;
    while (parts.size() > 1 && numbers.size() < 2) {
        bool ok = false;
        const int n = parts.last().toInt(&ok);
        if (!ok)
            break;
        numbers.prepend(n);
        parts.removeLast();
    }
    Identifier id{parts.join(u'.'), {}, {}};
    if (!numbers.isEmpty())
        id.major = numbers[0];
    if (numbers.size() > 1)
        id.minor = numbers[1];
    return id;
}

// A red disc with a white cross: the dialog's picture.
QPixmap errorPicture()
{
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x8b, 0x10, 0x10), 2));
    p.setBrush(QColor(0xd3, 0x2f, 0x2f));
    p.drawEllipse(QRectF(3, 3, 42, 42));
    p.setPen(QPen(Qt::white, 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(32, 32));
    p.drawLine(QPointF(32, 16), QPointF(16, 32));
    return pm;
}

} // namespace

const QList<frmSystem::Requirement>& frmSystem::Requirements()
{
    // Each row gives the identifier, the major range and the minor range, then the name, the
    // minimum version text and the link. Ranges are searched in the order given, so 3 to 2 and 9
    // to 0 start from the highest. A minor range starting at -1 skips the minor search, and major
    // 0 tries the bare identifier alone.
    static const QList<Requirement> list = {
        {kVersionStore, 0, 0, -1, -1, QStringLiteral("Version Store (SQLite)"), QStringLiteral("3.31"),
         QStringLiteral("https://www.sqlite.org/download.html")},
        {kDriverManager, 3, 2, 9, 0, QStringLiteral("unixODBC Driver Manager"), QStringLiteral("2.3"),
         QStringLiteral("https://www.unixodbc.org/")},
        {kSvgImages, 6, 6, 9, 2, QStringLiteral("Qt SVG Image Support"), QStringLiteral("6.2"),
         QStringLiteral("https://www.qt.io/download")},
    };
    return list;
}

bool frmSystem::RuntimeProbe(const QString& progId)
{
    const Identifier id = parse(progId);
    Runtime rt;
    if (id.name == kVersionStore)
        rt = versionStoreRuntime();
    else if (id.name == kDriverManager)
        rt = driverManagerRuntime();
    else if (id.name == kSvgImages)
        rt = svgRuntime();
    if (!rt.available)
        return false;
    // The major must match exactly, while the minor only has to reach the one asked for. With a
    // driver manager at 2.3, "ODBC.DriverManager.2.9" through "…2.4" are refused and "…2.3" is
    // accepted.
    if (id.major && *id.major != rt.major)
        return false;
    if (id.minor && (rt.minor < 0 || rt.minor < *id.minor))
        return false;
    return true;
}

QString frmSystem::FindComponentVersion(const Probe& probe, const QString& ProgID, int MajorFrom, int MajorTo,
                                        int MinorFrom, int MinorTo)
{
    // A probe that fails by raising counts as "not there", like one that answers False.
    const auto creatable = [&](const QString& id) {
        try {
            return probe(id);
        } catch (...) {
            return false;
        }
    };
    // A range may run downward as well as upward: the step follows the order of From and To, and
    // the first identifier the probe accepts wins.
    const int majorStep = MajorFrom > MajorTo ? -1 : 1;
    const int minorStep = MinorFrom > MinorTo ? -1 : 1;
    // For the driver-manager row this tries ODBC.DriverManager.3.9 down to .3.0, then .3, then
    // .2.9 down to .2.0, then .2. With a runtime at 2.3 the answer is "2.3".
    for (int major = MajorFrom; majorStep > 0 ? major <= MajorTo : major >= MajorTo; major += majorStep) {
        if (major == 0) {
            if (creatable(ProgID))
                return QStringLiteral("0");
            continue;
        }
        if (MinorFrom > -1) {
            for (int minor = MinorFrom; minorStep > 0 ? minor <= MinorTo : minor >= MinorTo; minor += minorStep) {
                if (creatable(QStringLiteral("%1.%2.%3").arg(ProgID).arg(major).arg(minor)))
                    return QStringLiteral("%1.%2").arg(major).arg(minor);
            }
        }
        // The major-only identifier is tried after no minor matched, which lets a runtime whose
        // minor is unknown still count as present.
        if (creatable(QStringLiteral("%1.%2").arg(ProgID).arg(major)))
            return QString::number(major);
    }
    return {};
}

bool frmSystem::SystemRequirementsOK(const Probe& probe, QWidget* parent)
{
    QList<Requirement> missing;
    for (const Requirement& r : Requirements())
        if (FindComponentVersion(probe, r.ProgID, r.MajorFrom, r.MajorTo, r.MinorFrom, r.MinorTo).isEmpty())
            missing << r;
    // When nothing is missing, true is returned without building the dialog.
    if (missing.isEmpty())
        return true;
    frmSystem dialog(parent);
    dialog.ShowMissing(missing);
    dialog.exec();
    return dialog.Result();
}

frmSystem::frmSystem(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("System Requirements not met!"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setModal(true);

    lblError = new QLabel(QStringLiteral("Your system does not meet all the requirements! Please ensure that you have "
                                         "the required components installed before using TAVRO."),
                          this);
    lblError->setObjectName(QStringLiteral("lblError"));
    lblError->setWordWrap(true);
    imgSqlServerError = new QLabel(this);
    imgSqlServerError->setObjectName(QStringLiteral("imgSqlServerError"));
    imgSqlServerError->setPixmap(errorPicture());
    imgSqlServerError->setAlignment(Qt::AlignTop);

    lvwError = new QTreeWidget(this);
    lvwError->setObjectName(QStringLiteral("lvwError"));
    modListViews::SetupListView(lvwError, false, false, true, true);
    lvwError->setHeaderLabels(
        {QStringLiteral("Missing Component"), QStringLiteral("Min Version Required"), QStringLiteral("URL")});
    // Fixed widths as given; the last column does not take up the rest.
    lvwError->header()->setStretchLastSection(false);
    // Column widths are given in twips and converted for this widget's screen; the list's minimum
    // width is their sum plus a small margin, so all three columns stay visible.
    const int widths[] = {1830, 1800, 3820};
    int total = 0;
    for (int c = 0; c < 3; ++c) {
        const int w = ui::twipsToPixels(widths[c], this);
        lvwError->setColumnWidth(c, w);
        total += w;
    }
    lvwError->setMinimumWidth(total + 4);
    lvwError->setCursor(Qt::PointingHandCursor);

    cmdContinue = new QPushButton(QStringLiteral("Continue Anyway"), this);
    cmdContinue->setObjectName(QStringLiteral("cmdContinue"));
    // Close is the default button, so Enter closes the dialog rather than continuing, and Continue
    // does not become the default when it takes focus.
    cmdContinue->setAutoDefault(false);
    cmdClose = new QPushButton(QStringLiteral("Close TAVRO"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    cmdClose->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(imgSqlServerError);
    top->addWidget(lblError, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cmdContinue);
    buttons->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lvwError, 1);
    layout->addLayout(buttons);

    connect(lvwError, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { lvwError_ItemClick(item); });
    connect(cmdContinue, &QPushButton::clicked, this, [this] { cmdContinue_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
}

void frmSystem::ShowMissing(const QList<Requirement>& missing)
{
    // The result is reset here, so a dialog dismissed without the Continue confirmation reports
    // false.
    mResult = false;
    lvwError->clear();
    for (const Requirement& r : missing)
        lvwError->addTopLevelItem(new QTreeWidgetItem(QStringList{r.Name, r.MinVersion, r.URL}));
}

void frmSystem::lvwError_ItemClick(QTreeWidgetItem* Item)
{
    guarded([&] {
        // Column 2 holds the requirement's URL, and it is opened when its row is clicked.
        if (Item != nullptr)
            modURLAndMail::OpenURL(this, Item->text(2), 1);
    });
}

void frmSystem::cmdContinue_Click()
{
    guarded([&] {
        const ui::Answer a = ui::msgBox(QStringLiteral("WARNING: If you continue, TAVRO may crash at any time!\r\n\r\n"
                                                       "Are you sure you wish to continue?"),
                                        ui::Icon::Exclamation, ui::Buttons::YesNo, QStringLiteral("Continue Anyway?"));
        // Only a Yes sets the result and accepts the dialog; a No leaves the dialog open.
        if (a == ui::Answer::Yes) {
            mResult = true;
            accept();
        }
    });
}

void frmSystem::cmdClose_Click()
{
    guarded([&] {
        mResult = false;
        reject();
    });
}
