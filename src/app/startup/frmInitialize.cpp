#include "app/startup/frmInitialize.h"

#include "core/widgets/EventGuard.h"
#include "app/startup/frmProjectBrowser.h"
#include "app/startup/modStatup.h"
#include "core/HelpIntegration.h"
#include "core/TAVROProject.h"
#include "core/TAVROSQL.h"
#include "core/TAVROVSS.h"
#include "database/TAVRODatabase.h"
#include "platform/registry/RegistryFile.h"
#include "platform/ui/qt/Twips.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace {

constexpr int kPictureWidth = 400;
constexpr int kPictureHeight = 300;
// The band at the foot of the picture that the version and status lines stand on.
constexpr int kBandTop = 236;

const QString kConnectionError = QStringLiteral("Connection Error");

QFont verdana(int points, bool bold = false)
{
    QFont f(QStringLiteral("Verdana"), points);
    f.setBold(bold);
    return f;
}

} // namespace

frmInitialize::frmInitialize(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint), mPicture(SplashPicture())
{
    setWindowTitle(QStringLiteral("TAVRO - Initializing"));
    setFocusPolicy(Qt::StrongFocus);
    const int w = ui::twipsToPixels(6000, this);
    const int h = ui::twipsToPixels(4500, this);
    setFixedSize(w, h);
    const double sx = double(w) / kPictureWidth;
    const double sy = double(h) / kPictureHeight;
    const auto at = [&](int x, int y, int width, int height) {
        return QRect(int(x * sx), int(y * sy), int(width * sx), int(height * sy));
    };

    lblVersion = new QLabel(this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFont(verdana(8));
    lblVersion->setGeometry(at(16, kBandTop + 10, 368, 18));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setFont(verdana(8));
    lblStatus->setGeometry(at(16, kBandTop + 34, 368, 18));
    for (QLabel* l : {lblVersion, lblStatus}) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, QColor(0x1d, 0x35, 0x57));
        l->setPalette(p);
    }

    tmr = new QTimer(this);
    tmr->setObjectName(QStringLiteral("tmr"));
    tmr->setInterval(100);
    tmr->setSingleShot(true);
    connect(tmr, &QTimer::timeout, this, [this] { tmr_Timer(); });

    Pause = [] { QThread::msleep(100); };
}

frmInitialize* frmInitialize::StartTAVRO()
{
    auto* splash = new frmInitialize;
    splash->Start();
    return splash;
}

void frmInitialize::Start()
{
    tmr->start();
    lblStatus->setText(QString());
    lblVersion->setText(QStringLiteral("Version: %1.%2").arg(TAVRO_VERSION_MAJOR).arg(TAVRO_VERSION_MINOR));
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
}

int frmInitialize::SplashBandTop()
{
    return kBandTop;
}

QColor frmInitialize::SplashBandColour()
{
    return {0xe9, 0xf1, 0xf7};
}

QPixmap frmInitialize::SplashPicture()
{
    QPixmap pm(kPictureWidth, kPictureHeight);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kBandTop);
    sky.setColorAt(0, QColor(0x1d, 0x35, 0x57));
    sky.setColorAt(1, QColor(0x2a, 0x6f, 0x97));
    p.fillRect(QRect(0, 0, kPictureWidth, kBandTop), sky);
    p.fillRect(QRect(0, kBandTop, kPictureWidth, kPictureHeight - kBandTop), SplashBandColour());
    p.fillRect(QRect(0, kBandTop, kPictureWidth, 3), QColor(0xf4, 0xa2, 0x61));

    // A database drum with a branch line beside it: data under version control.
    const QRectF drum(36, 62, 84, 108);
    const double lid = 22;
    QPainterPath body;
    body.moveTo(drum.left(), drum.top() + lid / 2);
    body.lineTo(drum.left(), drum.bottom() - lid / 2);
    body.arcTo(QRectF(drum.left(), drum.bottom() - lid, drum.width(), lid), 180, 180);
    body.lineTo(drum.right(), drum.top() + lid / 2);
    body.arcTo(QRectF(drum.left(), drum.top(), drum.width(), lid), 0, -180);
    p.setPen(QPen(QColor(0xf1, 0xfa, 0xee), 2));
    p.setBrush(QColor(0xa8, 0xda, 0xdc));
    p.drawPath(body);
    p.setBrush(QColor(0xf1, 0xfa, 0xee));
    p.drawEllipse(QRectF(drum.left(), drum.top(), drum.width(), lid));
    p.setBrush(Qt::NoBrush);
    for (double y : {drum.top() + 44, drum.top() + 78})
        p.drawArc(QRectF(drum.left(), y - lid / 2, drum.width(), lid), 180 * 16, 180 * 16);
    p.setPen(QPen(QColor(0xf4, 0xa2, 0x61), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(138, 70), QPointF(138, 162));
    p.drawLine(QPointF(138, 96), QPointF(154, 80));
    p.setBrush(QColor(0xf4, 0xa2, 0x61));
    for (const QPointF c : {QPointF(138, 70), QPointF(138, 116), QPointF(138, 162), QPointF(154, 80)})
        p.drawEllipse(c, 5, 5);

    p.setPen(Qt::white);
    p.setFont(verdana(34, true));
    p.drawText(QRect(170, 70, 220, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Drevix"));
    p.setPen(QColor(0xd8, 0xe8, 0xf0));
    p.setFont(verdana(9));
    p.drawText(QRect(172, 130, 220, 40), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("SQL Server objects under version control"));
    return pm;
}

void frmInitialize::SetStatus(const QString& Text)
{
    lblStatus->setText(Text + QStringLiteral(" ..."));
    repaint();
    if (Pause)
        Pause();
}

void frmInitialize::tmr_Timer()
{
    if (mStarted)
        return;
    mStarted = true;
    tmr->stop();
    guarded([this] { RunSteps(); });
    Unload();
}

void frmInitialize::RunSteps()
{
    const QString title = kAppTitle;

    SetStatus(QStringLiteral("Initializing %1 Database").arg(title));
    gDatabase = std::make_shared<TAVRODatabase>();
    // A settings file that cannot be read is read as empty and never written:
    // said once, so the user knows why nothing is kept.
    if (const QString problem = registry::File().problem(); !problem.isEmpty())
        ui::msgBox(problem + QStringLiteral("\r\n\r\nSettings are not saved until it is repaired or moved away."),
                   ui::Icon::Exclamation, ui::Buttons::OK, title);

    SetStatus(QStringLiteral("Initializing %1 Projects").arg(title));

    SetStatus(QStringLiteral("Checking System Requirements"));
    if (!frmSystem::SystemRequirementsOK(SystemProbe, this))
        return;

    SetStatus(QStringLiteral("Finding Most Recent %1 Project").arg(title));
    if (const std::shared_ptr<TAVROProject> Project = gDatabase->GetDefaultProject()) {
        // The connections report their own failures in a "Connection Error" box;
        // anything they raise is shown there too, and the browser follows.
        const auto connect = [](const auto& open) {
            QString error;
            if (!guarded([&] { error = open(); }, kConnectionError) && error.isEmpty())
                error = kConnectionError;
            return error;
        };
        SetStatus(QStringLiteral("Opening Most Recent Project - Connecting to SQL"));
        QString error = connect([&] {
            return Project->SQL()->ConnectionOpen() ? QString()
                                                    : Project->SQL()->OpenConnection({}, {}, {}, {}, -2, false);
        });
        if (error.isEmpty()) {
            SetStatus(QStringLiteral("Opening Most Recent Project - Connecting to VSS"));
            error = connect([&] {
                return Project->VSS()->ConnectionOpen()
                           ? QString()
                           : Project->VSS()->OpenConnection({}, {}, {}, {}, {}, false, false);
            });
            if (error.isEmpty()) {
                SetStatus(QStringLiteral("Opening Most Recent Project"));
                gDatabase->OpenProject(Project);
                return;
            }
        }
    }

    SetStatus(QStringLiteral("Finding %1 Projects").arg(title));
    const std::shared_ptr<TAVROProjects> Projects = gDatabase->FindAllProjects(true, true);
    SetStatus(QStringLiteral("Initializing Project Browser"));
    frmProjectBrowser::ProjectBrowser(Projects, false);
}

void frmInitialize::Unload()
{
    mUnloading = true;
    close();
    deleteLater();
}

void frmInitialize::keyReleaseEvent(QKeyEvent* event)
{
    guarded([&] {
        const Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
        if (event->key() == Qt::Key_F1 && !event->isAutoRepeat() && !(event->modifiers() & held) && gHelp)
            gHelp->ShowHelp(quintptr(winId()), 1);
    });
    QWidget::keyReleaseEvent(event);
}

void frmInitialize::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(rect(), mPicture);
}

void frmInitialize::closeEvent(QCloseEvent* event)
{
    if (mUnloading) {
        event->accept();
        return;
    }
    if (mStarted) {
        // The steps are under way: the splash goes when they are done.
        event->ignore();
        return;
    }
    // Closed before the steps began: nothing is started any more.
    mStarted = true;
    tmr->stop();
    event->accept();
    deleteLater();
}
