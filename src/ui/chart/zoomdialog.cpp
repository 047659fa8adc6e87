/*
 * Builds the zoom dialog: a horizontal slider for the day width (5 to 2000 px) and a vertical one
 * for the row height (11 to 30 px), each mirrored in a read-only spin box. Moving either slider
 * sets fChanged. Refresh copies the spin values into the applied pair, clears fChanged and emits
 * refreshRequested. SetApplied and ResetToApplied set the sliders back to the applied pair, and
 * the spin boxes follow through the same connections.
 */
#include "ui/chart/zoomdialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace merota {

TF_zoom::TF_zoom(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_zoom"));
    setWindowTitle(QStringLiteral("Zoom"));
    resize(641, 138);
    auto* grid = new QGridLayout(this);
    auto* dayLabel = new QLabel(QStringLiteral("The day length in pixels"), this);
    dayLabel->setAlignment(Qt::AlignCenter);
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
    TrackBar1->setRange(5, 2000);
    TrackBar1->setTickInterval(5);
    // The starting 500 and 17 equal the initial applied values, so a fresh dialog shows no pending
    // change.
    TrackBar1->setValue(500);
    TrackBar2 = new QSlider(Qt::Vertical, this);
    TrackBar2->setObjectName(QStringLiteral("TrackBar2"));
    TrackBar2->setRange(11, 30);
    TrackBar2->setValue(17);
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName(QStringLiteral("SpinEdit1"));
    SpinEdit1->setRange(5, 2000);
    // Read-only: the sliders are the only input, and the spin boxes only show their values.
    SpinEdit1->setReadOnly(true);
    SpinEdit1->setValue(500);
    SpinEdit1->setToolTip(QStringLiteral("Length of the day in pixels"));
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setObjectName(QStringLiteral("SpinEdit2"));
    SpinEdit2->setRange(11, 30);
    SpinEdit2->setReadOnly(true);
    SpinEdit2->setValue(17);
    SpinEdit2->setToolTip(QStringLiteral("Height of the rows in pixels"));
    auto* rowLabel = new QLabel(QStringLiteral("The row height in pixels"), this);
    auto* refresh = new QPushButton(QStringLiteral("Refresh"), this);
    refresh->setObjectName(QStringLiteral("btRefresh"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btClose"));
    grid->addWidget(dayLabel, 0, 0, 1, 2);
    grid->addWidget(TrackBar1, 1, 0, 1, 2);
    grid->addWidget(SpinEdit1, 2, 0);
    grid->addWidget(TrackBar2, 0, 2, 3, 1);
    grid->addWidget(rowLabel, 0, 3);
    grid->addWidget(SpinEdit2, 1, 3);
    grid->addWidget(refresh, 2, 3);
    grid->addWidget(close, 2, 4);
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) {
        SpinEdit1->setValue(v);
        fChanged = true;
    });
    connect(TrackBar2, &QSlider::valueChanged, this, [this](int v) {
        SpinEdit2->setValue(v);
        fChanged = true;
    });
    connect(refresh, &QPushButton::clicked, this, [this] {
        appliedDayW_ = SpinEdit1->value();
        appliedRowH_ = SpinEdit2->value();
        fChanged = false;
        // The applied pair is stored before the signal, so a receiver that reads appliedDayW() or
        // appliedRowH() gets the new values.
        Q_EMIT refreshRequested(appliedDayW_, appliedRowH_);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
}

void TF_zoom::SetApplied(int dayW, int rowH) {
    appliedDayW_ = dayW;
    appliedRowH_ = rowH;
    // The return value is dropped: the sliders are set to the chart's values whether or not they
    // had moved.
    ResetToApplied();
}

bool TF_zoom::ResetToApplied() {
    // Measured before the sliders move. Example: slider at 800 with 500 applied gives true, and
    // the slider is set back to 500.
    const bool moved = SpinEdit1->value() != appliedDayW_ || SpinEdit2->value() != appliedRowH_;
    TrackBar1->setValue(appliedDayW_);
    TrackBar2->setValue(appliedRowH_);
    // Cleared after setValue, because the valueChanged slots set fChanged to true while the
    // sliders move back.
    fChanged = false;
    return moved;
}

}  // namespace merota
