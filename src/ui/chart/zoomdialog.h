#pragma once
// TF_zoom: the day width and row height of the chart. "Refresh" applies them
// at once and keeps the dialog open.

#include <QDialog>

class QSlider;
class QSpinBox;

namespace merota {

class TF_zoom : public QDialog {
    Q_OBJECT
public:
    explicit TF_zoom(QWidget* parent = nullptr);

    // The values the chart was last drawn with.
    void SetApplied(int dayW, int rowH);
    int appliedDayW() const { return appliedDayW_; }
    int appliedRowH() const { return appliedRowH_; }
    // The sliders moved without "Refresh": put them back; true when they had.
    bool ResetToApplied();

    QSlider* TrackBar1;
    QSlider* TrackBar2;
    QSpinBox* SpinEdit1;
    QSpinBox* SpinEdit2;
    bool fChanged = false;

Q_SIGNALS:
    // "Refresh": redraw with the applied values.
    void refreshRequested(int dayW, int rowH);

private:
    int appliedDayW_ = 500;
    int appliedRowH_ = 17;
};

}  // namespace merota
