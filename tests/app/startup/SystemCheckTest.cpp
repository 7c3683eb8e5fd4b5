/*
 * Tests the system requirements check. FindComponentVersion searches versions of an identifier in
 * a set order. SystemRequirementsOK lists missing components in a modal window and acts on the
 * user's choices. RuntimeProbe answers for the running process. Probes are plain functions, so a
 * RecordingProbe can log every identifier asked in order. ModalDriver takes the window once it
 * runs modally, and the scripted UI service records and answers the message boxes.
 */
#include "ModalDriver.h"

#include "app/startup/frmSystem.h"
#include "platform/ui/ScriptedUiService.h"
#include "support/QtPrinters.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Accepts exactly the identifiers given and records every one it is asked.
struct RecordingProbe {
    // Identifiers to answer as present; any other identifier counts as missing.
    QStringList accepted;
    // Every identifier asked, in order, repeats included.
    QStringList asked;
    frmSystem::Probe probe()
    {
        // Captures this, so the RecordingProbe must outlive every call; each test keeps it in
        // scope until the check returns.
        return [this](const QString& id) {
            asked << id;
            return accepted.contains(id);
        };
    }
};

QStringList rows(const QTreeWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* it = list.topLevelItem(i);
        // One line per row: the three columns joined by "|".
        out << it->text(0) + "|" + it->text(1) + "|" + it->text(2);
    }
    return out;
}

QStringList versions(const QString& id, int from, int to)
{
    QStringList out;
    // Counts in either direction, both ends included: versions("X", 9, 7) gives X.9, X.8, X.7 and
    // versions("X", 0, 1) gives X.0, X.1.
    for (int m = from; from > to ? m >= to : m <= to; m += from > to ? -1 : 1)
        out << id + "." + QString::number(m);
    return out;
}

const QString kContinueText = QStringLiteral(
    "WARNING: If you continue, TAVRO may crash at any time!\r\n\r\nAre you sure you wish to continue?");

} // namespace

TEST(FindComponentVersion, NewestFirstAndTheFirstAcceptedVersionWins)
{
    struct Case {
        const char* name;
        QString progId;
        int majorFrom, majorTo, minorFrom, minorTo;
        QStringList accepted;
        QString result;
        QStringList asked;
    };
    const QString odbc = QStringLiteral("ODBC.DriverManager");
    // For each major from majorFrom to majorTo, the minors are tried before the bare major, and
    // the first accepted one ends the search. Major 0 is asked as the bare identifier. A minor
    // range of -1 to -1 asks only the major. For example, "major and minor" asks .3.9 to .3.0,
    // then .3, then .2.9 and .2.8, and .2.8 answers "2.8".
    const Case cases[] = {
        {"bare identifier", "VersionStore", 0, 0, -1, -1, {"VersionStore"}, "0", {"VersionStore"}},
        {"bare identifier missing", "VersionStore", 0, 0, -1, -1, {}, "", {"VersionStore"}},
        {"major and minor", odbc, 3, 2, 9, 0, {odbc + ".2.8", odbc + ".2.3"}, "2.8",
         versions(odbc + ".3", 9, 0) + QStringList{odbc + ".3"} + versions(odbc + ".2", 9, 8)},
        {"the major version alone", odbc, 3, 2, 9, 0, {odbc + ".2"}, "2",
         versions(odbc + ".3", 9, 0) + QStringList{odbc + ".3"} + versions(odbc + ".2", 9, 0) +
             QStringList{odbc + ".2"}},
        {"no minor versions tried", "X", 2, 2, -1, -1, {"X.2.0"}, "", {"X.2"}},
        {"rising ranges", "X", 1, 2, 0, 1, {"X.2.1"}, "2.1", {"X.1.0", "X.1.1", "X.1", "X.2.0", "X.2.1"}},
        {"the bare identifier is tried for major 0 only", "X", 1, 0, -1, -1, {"X"}, "0", {"X.1", "X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh probe for each case, so asked holds only this search.
        RecordingProbe p{c.accepted, {}};
        EXPECT_EQ(frmSystem::FindComponentVersion(p.probe(), c.progId, c.majorFrom, c.majorTo, c.minorFrom, c.minorTo),
                  c.result);
        EXPECT_EQ(p.asked, c.asked);
    }
}

TEST(FindComponentVersion, AProbeThatRaisesCountsAsMissing)
{
    int asked = 0;
    const frmSystem::Probe raising = [&](const QString& id) -> bool {
        ++asked;
        if (id == "X.2")
            return true;
        throw std::runtime_error("cannot create");
    };
    // Major 2, minors 1 down to 0: X.2.1 and X.2.0 throw and count as missing, then X.2 is
    // accepted, giving "2" after three calls.
    EXPECT_EQ(frmSystem::FindComponentVersion(raising, "X", 2, 2, 1, 0), "2");
    EXPECT_EQ(asked, 3);
}

class SystemCheck : public ::testing::Test {
protected:
    ui::ScopedScriptedService ui;
};

TEST_F(SystemCheck, EveryComponentMissingTriesEveryIdentifierInOrderAndListsAllThree)
{
    // Nothing is accepted, so every component is missing.
    RecordingProbe p;
    ModalDriver driver([&](frmSystem& d) {
        EXPECT_EQ(d.windowTitle(), "System Requirements not met!");
        EXPECT_EQ(d.lblError->text(), "Your system does not meet all the requirements! Please ensure that you have "
                                      "the required components installed before using TAVRO.");
        EXPECT_FALSE(d.imgSqlServerError->pixmap().isNull());
        EXPECT_EQ(d.cmdContinue->text(), "Continue Anyway");
        EXPECT_EQ(d.cmdClose->text(), "Close TAVRO");
        const QTreeWidgetItem* header = d.lvwError->headerItem();
        EXPECT_EQ(header->text(0) + "|" + header->text(1) + "|" + header->text(2),
                  "Missing Component|Min Version Required|URL");
        // 1830, 1800 and 3820 twips at 15 twips to the pixel.
        EXPECT_EQ(d.lvwError->columnWidth(0), 122);
        EXPECT_EQ(d.lvwError->columnWidth(1), 120);
        EXPECT_EQ(d.lvwError->columnWidth(2), 255);
        // One row per missing component, in the order they are checked, each with its minimum
        // version and download address.
        EXPECT_EQ(rows(*d.lvwError), (QStringList{
                                         "Version Store (SQLite)|3.31|https://www.sqlite.org/download.html",
                                         "unixODBC Driver Manager|2.3|https://www.unixodbc.org/",
                                         "Qt SVG Image Support|6.2|https://www.qt.io/download",
                                     }));
        d.cmdClose->click();
    });
    EXPECT_FALSE(frmSystem::SystemRequirementsOK(p.probe()));
    EXPECT_EQ(driver.shown, 1);
    // Close leaves the window shut, so the driver had nothing left to reject.
    EXPECT_FALSE(driver.leftOpen);

    const QString odbc = QStringLiteral("ODBC.DriverManager");
    const QString svg = QStringLiteral("Qt.SvgImages");
    // VersionStore is asked once, bare. ODBC majors 3 then 2 are each asked with minors 9 down to
    // 0. SVG major 6 is asked only down to minor 2, its minimum.
    const QStringList golden = QStringList{"VersionStore"} + versions(odbc + ".3", 9, 0) + QStringList{odbc + ".3"} +
                               versions(odbc + ".2", 9, 0) + QStringList{odbc + ".2"} + versions(svg + ".6", 9, 2) +
                               QStringList{svg + ".6"};
    EXPECT_EQ(p.asked, golden);
    EXPECT_TRUE(ui->boxes.isEmpty());
}

TEST_F(SystemCheck, NothingMissingShowsNoWindow)
{
    // The bare major version counts as present, as does any accepted minor version.
    for (const QStringList& accepted :
         {QStringList{"VersionStore", "ODBC.DriverManager.2", "Qt.SvgImages.6"},
          QStringList{"VersionStore", "ODBC.DriverManager.3.0", "Qt.SvgImages.6.2"}}) {
        SCOPED_TRACE(accepted.join(", ").toStdString());
        RecordingProbe p{accepted, {}};
        // The driver is only here to count; with nothing missing, shown stays 0.
        ModalDriver driver([](frmSystem&) {});
        EXPECT_TRUE(frmSystem::SystemRequirementsOK(p.probe()));
        EXPECT_EQ(driver.shown, 0);
    }
}

TEST_F(SystemCheck, TheUsersChoices)
{
    struct Case {
        const char* name;
        QList<ui::Answer> answers;
        std::function<void(frmSystem&)> act;
        bool result;
        int questions;
    };
    const auto clickContinue = [](frmSystem& d) { d.cmdContinue->click(); };
    // Closing by button or by the window's close box answers false with no question. Continue asks
    // Yes/No: Yes ends with true, while No keeps the window open for another choice. questions
    // counts the boxes asked.
    const Case cases[] = {
        {"close", {}, [](frmSystem& d) { d.cmdClose->click(); }, false, 0},
        {"close box", {}, [](frmSystem& d) { d.close(); }, false, 0},
        {"continue, yes", {ui::Answer::Yes}, clickContinue, true, 1},
        {"continue, no, then close",
         {ui::Answer::No},
         [](frmSystem& d) {
             d.cmdContinue->click();
             EXPECT_TRUE(d.isVisible());
             d.cmdClose->click();
         },
         false, 1},
        {"continue, no, then yes",
         {ui::Answer::No, ui::Answer::Yes},
         [](frmSystem& d) {
             d.cmdContinue->click();
             EXPECT_TRUE(d.isVisible());
             d.cmdContinue->click();
         },
         true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::ScopedScriptedService boxes;
        // Queued answers are used in order, one for each Continue click.
        for (ui::Answer a : c.answers)
            boxes->answer(a);
        // Only SVG is missing, since ODBC 2.3 and VersionStore are accepted.
        RecordingProbe p{{"VersionStore", "ODBC.DriverManager.2.3"}, {}};
        ModalDriver driver([&](frmSystem& d) {
            EXPECT_EQ(rows(*d.lvwError), QStringList{"Qt SVG Image Support|6.2|https://www.qt.io/download"});
            c.act(d);
        });
        EXPECT_EQ(frmSystem::SystemRequirementsOK(p.probe()), c.result);
        EXPECT_FALSE(driver.leftOpen);
        ASSERT_EQ(boxes->boxes.size(), c.questions);
        for (const ui::MessageBox& b : boxes->boxes) {
            EXPECT_EQ(b.title, "Continue Anyway?");
            EXPECT_EQ(b.text, kContinueText);
            EXPECT_EQ(b.icon, ui::Icon::Exclamation);
            EXPECT_EQ(b.buttons, ui::Buttons::YesNo);
        }
        // Every queued answer was used.
        EXPECT_EQ(boxes->pendingAnswers(), 0u);
    }
}

TEST_F(SystemCheck, ARowClickOpensItsAddress)
{
    for (bool browser : {true, false}) {
        SCOPED_TRACE(browser ? "browser" : "no browser");
        ui::ScopedScriptedService boxes;
        boxes->browserAvailable = browser;
        RecordingProbe p{{"VersionStore"}, {}};
        ModalDriver driver([](frmSystem& d) {
            // With only VersionStore accepted, the rows are ODBC then SVG, so the second row's
            // address is the Qt download page.
            QTreeWidgetItem* second = d.lvwError->topLevelItem(1);
            ASSERT_NE(second, nullptr);
            QTest::mouseClick(d.lvwError->viewport(), Qt::LeftButton, {},
                              d.lvwError->visualItemRect(second).center());
            // Clicking a row leaves the window open.
            EXPECT_TRUE(d.isVisible());
            d.cmdClose->click();
        });
        EXPECT_FALSE(frmSystem::SystemRequirementsOK(p.probe()));
        if (browser) {
            EXPECT_EQ(boxes->openedUrls, QStringList{"https://www.qt.io/download"});
            EXPECT_TRUE(boxes->boxes.isEmpty());
        } else {
            EXPECT_TRUE(boxes->openedUrls.isEmpty());
            // Without a browser no address is opened and one box says so instead.
            ASSERT_EQ(boxes->boxes.size(), 1);
            EXPECT_EQ(boxes->boxes[0].title, "Browser Not Found");
        }
    }
}

TEST(RuntimeProbe, AnswersForThisProcesssOwnLibraries)
{
    // The running Qt's version parts; qt[0] is the major, qt[1] the minor.
    const QStringList qt = QString::fromLatin1(qVersion()).split('.');
    const QString svg = "Qt.SvgImages." + qt[0];
    struct Case {
        QString id;
        bool creatable;
    };
    // The cases expect VersionStore and ODBC 2 and 2.0 to be present and ODBC 3 to be absent. For
    // SVG, the running major and minor count as present, the next minor and major 5 as absent, and
    // an unknown identifier as absent.
    const Case cases[] = {
        {"VersionStore", true},
        {"ODBC.DriverManager.2", true},
        {"ODBC.DriverManager.2.0", true},
        {"ODBC.DriverManager.3", false},
        {svg, true},
        {svg + "." + qt[1], true},
        {svg + "." + QString::number(qt[1].toInt() + 1), false},
        {"Qt.SvgImages.5", false},
        {"Unknown.Component", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frmSystem::RuntimeProbe(c.id), c.creatable) << c.id.toStdString();
    // Called without a probe, the check passes in this process.
    EXPECT_TRUE(frmSystem::SystemRequirementsOK());
}
