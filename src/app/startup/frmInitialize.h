#pragma once

#include "app/startup/frmSystem.h"

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QLabel;
class QTimer;

// The splash window. Its one-shot timer runs the start-up steps once: the
// project database object, the system check, the project opened last with its
// two connections, or else the project browser. Then the window closes and
// deletes itself; the run goes on in whatever window the steps left open.
class frmInitialize : public QWidget {
    Q_OBJECT

public:
    explicit frmInitialize(QWidget* parent = nullptr);

    // Makes the splash window, shows it and starts its timer.
    static frmInitialize* StartTAVRO();
    // The picture of the splash and the About box: 400 x 300 pixels.
    static QPixmap SplashPicture();
    // The top of the light band across the bottom of the picture, and its colour.
    static int SplashBandTop();
    static QColor SplashBandColour();

    // Shows "Text ...", paints it at once and pauses.
    void SetStatus(const QString& Text);
    // The start-up steps; run by the timer, once.
    void tmr_Timer();

    // Between two steps, with no events handled; 100 ms unless replaced (tests).
    std::function<void()> Pause;
    // The components check of the system requirements step.
    frmSystem::Probe SystemProbe = frmSystem::RuntimeProbe;

    QLabel* lblVersion;
    QLabel* lblStatus;
    QTimer* tmr;

protected:
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Start();
    void RunSteps();
    void Unload();

    QPixmap mPicture;
    bool mStarted = false;
    bool mUnloading = false;
};
