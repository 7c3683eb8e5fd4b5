#include "editors/frmEditObjectTextSavePrompt.h"

#include "core/widgets/EventGuard.h"
#include "database/TAVRODatabase.h"
#include "editors/DialogSupport.h"
#include "editors/EditorDialogs.h"
#include "platform/ui/UiService.h"
#include "platform/ui/qt/Twips.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include <cmath>

namespace {
constexpr int kHelpTopic = 29;
constexpr double kMargin = 120;       // twips
constexpr double kMinRightEdge = 3375; // twips
} // namespace

frmEditObjectTextSavePrompt::frmEditObjectTextSavePrompt(QWidget* parent)
    : QDialog(parent)
    , imgQuestion(new QLabel(this))
    , lblCaption(new QLabel(this))
    , optTemplate(new QRadioButton(this))
    , lblSize(new QLabel(this))
    , cmdOK(new QPushButton(QStringLiteral("OK"), this))
    , cmdCancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    initDialog(this, QStringLiteral("frmEditObjectTextSavePrompt"), QStringLiteral("Action to take ..."));

    imgQuestion->setObjectName(QStringLiteral("imgQuestion"));
    imgQuestion->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    imgQuestion->setFixedSize(32, 32);
    lblCaption->setObjectName(QStringLiteral("lblCaption"));
    lblCaption->setWordWrap(true);
    optTemplate->setObjectName(QStringLiteral("opt0"));
    optTemplate->hide();
    lblSize->setObjectName(QStringLiteral("lblSize"));
    lblSize->hide();
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdOK->setDefault(true);

    connect(cmdOK, &QPushButton::clicked, this, [this] { guarded([this] { cmdOK_Click(); }, windowTitle()); });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    installHelpKey(this, kHelpTopic);
}

bool frmEditObjectTextSavePrompt::IsValidDefault(bool IsNew, qint32 Default)
{
    using namespace SaveChangesAction;
    if (IsNew)
        return Default == CheckIn || Default == SaveText || Default == Discard;
    return Default == CheckIn || Default == SaveText || Default == KeepCheckedOut || Default == UndoCheckOut;
}

qint32 frmEditObjectTextSavePrompt::ChangesMade(const TAVRODatabase& Database, bool IsNew, QWidget* parent)
{
    qint32 def = IsNew ? Database.SaveChangesNewDefault() : Database.SaveChangesEditDefault();
    if (IsValidDefault(IsNew, def)) {
        const bool show = IsNew ? Database.ShowSaveChangesNew() : Database.ShowSaveChangesEdit();
        if (!show)
            return def;
    } else {
        def = SaveChangesAction::Stay; // nothing starts selected
    }
    frmEditObjectTextSavePrompt d(parent);
    d.BuildOptions(IsNew, def);
    d.m_result = SaveChangesAction::Stay;
    centreOnScreen(&d);
    d.exec();
    return d.m_result;
}

void frmEditObjectTextSavePrompt::ClearOptions()
{
    qDeleteAll(m_options);
    m_options.clear();
}

void frmEditObjectTextSavePrompt::AddOption(const QString& Caption, qint32 Code)
{
    auto* opt = new QRadioButton(Caption, this);
    opt->setObjectName(QStringLiteral("opt%1").arg(m_options.size() + 1));
    opt->setProperty("Tag", QString::number(Code));
    opt->hide();
    m_options << opt;
}

void frmEditObjectTextSavePrompt::BuildOptions(bool IsNew, qint32 Default)
{
    using namespace SaveChangesAction;
    ClearOptions();
    AddOption(QStringLiteral("&Check In"), CheckIn);
    AddOption(QStringLiteral("&Save Text"), SaveText);
    if (IsNew) {
        AddOption(QStringLiteral("&Discard Changes"), Discard);
    } else {
        AddOption(QStringLiteral("&Undo Check Out"), UndoCheckOut);
        AddOption(QStringLiteral("&Keep Checked Out and Discard Changes"), KeepCheckedOut);
    }
    ArrangeOptions(Default);
}

void frmEditObjectTextSavePrompt::ArrangeOptions(qint32 Default)
{
    const double tpp = ui::twipsPerPixel(this);
    const auto px = [tpp](double twips) { return int(std::lround(twips / tpp)); };
    lblCaption->setText(QStringLiteral(
        "Changes have been made do the object. Which of the following actions would you like to take?"));

    const double picWidth = imgQuestion->width() * tpp;
    const double picHeight = imgQuestion->height() * tpp;
    imgQuestion->move(px(kMargin), px(kMargin));

    // The template's width is the button without its caption.
    const double templateWidth =
        (style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, optTemplate)
         + style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, optTemplate) + 8)
        * tpp;
    const double left = picWidth + 3 * kMargin;
    double right = kMinRightEdge;
    QList<double> widths;
    auto* group = new QButtonGroup(this);
    QWidget* previous = nullptr;
    for (QRadioButton* opt : m_options) {
        lblSize->setText(opt->text());
        const double w = templateWidth + lblSize->fontMetrics().horizontalAdvance(QString(opt->text()).remove(u'&')) * tpp;
        widths << w;
        right = std::max(right, left + w);
        group->addButton(opt);
        opt->setChecked(opt->property("Tag").toString() == QString::number(Default));
        opt->show();
        if (previous)
            setTabOrder(previous, opt);
        previous = opt;
    }
    if (Default == SaveChangesAction::Stay) {
        // No option starts selected.
        group->setExclusive(false);
        for (QRadioButton* opt : m_options)
            opt->setChecked(false);
        group->setExclusive(true);
    }

    const double captionLeft = picWidth + 2 * kMargin;
    const double captionWidth = right - left;
    const int captionHeightPx = lblCaption->heightForWidth(px(captionWidth));
    lblCaption->setGeometry(px(captionLeft), px(kMargin), px(captionWidth), captionHeightPx);
    const double innerWidth = right + kMargin;

    double top = std::max(kMargin + captionHeightPx * tpp, kMargin + picHeight) + kMargin;
    for (int i = 0; i < m_options.size(); ++i) {
        QRadioButton* opt = m_options[i];
        const int h = opt->sizeHint().height();
        opt->setGeometry(px(left), px(top), px(widths[i]), h);
        top += h * tpp;
    }

    const QSize buttonSize = cmdOK->sizeHint().expandedTo(QSize(px(1215), px(375)));
    const double buttonTop = top + 2 * kMargin;
    const double cancelLeft = innerWidth - kMargin - buttonSize.width() * tpp;
    cmdCancel->setGeometry(px(cancelLeft), px(buttonTop), buttonSize.width(), buttonSize.height());
    cmdOK->setGeometry(px(cancelLeft - kMargin) - buttonSize.width(), px(buttonTop), buttonSize.width(),
                       buttonSize.height());
    if (previous)
        setTabOrder(previous, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setFixedSize(px(innerWidth), px(buttonTop + kMargin) + buttonSize.height());
}

void frmEditObjectTextSavePrompt::cmdOK_Click()
{
    for (QRadioButton* opt : m_options) {
        if (opt->isChecked()) {
            ui::BusyCursor busy;
            m_result = opt->property("Tag").toString().toInt();
            accept();
            return;
        }
    }
    ui::msgBox(QStringLiteral("Nothing has been selected!"), ui::Icon::Exclamation, ui::Buttons::OK,
               QStringLiteral("Invalid Data"));
}
