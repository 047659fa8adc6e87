#pragma once
// TF_Anchors, "Anchors": moments the Gantt chart can jump to. The list lives
// as long as the program and is never stored.

#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <optional>

namespace merota {

class TF_Anchors : public QDialog {
    Q_OBJECT
public:
    // Posted to the window itself by a double click: jump after the click.
    static constexpr QEvent::Type kJumpEvent = static_cast<QEvent::Type>(QEvent::User + 11);

    // viewStart: the chart's left-edge minute; planStart: the plan start;
    // jump: scroll the chart to a minute and redraw; capacityRedraw: tell the
    // capacity chart, when shown, to redraw.
    TF_Anchors(std::function<std::int32_t()> viewStart, std::function<std::int32_t()> planStart,
               std::function<void(std::int32_t)> jump, std::function<void()> capacityRedraw,
               QWidget* parent = nullptr);

    // The text of a minute in the list: "yyyy.mm.dd hh:nn".
    static QString AnchorText(std::int32_t minute);
    // The minute of a typed anchor; nothing for text that is no date or lies
    // outside 2010-01-01 .. 2030-01-01.
    static std::optional<std::int32_t> ReadAnchor(const QString& text);

    // The activation: the chart's left edge into the field, the plan start
    // (and the start of its day) into the list.
    void Activate();
    void AddClick();
    void DeleteClick();
    // "Refresh": the chart jumps to the field's moment.
    void ShowClick();

    QLineEdit* Edit1;
    QPushButton* BitBtn1;  // Add
    QPushButton* btDel;
    QPushButton* btShow;   // Refresh
    QListWidget* ListBox1;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void addSorted(const QString& text);
    void setFieldRed(bool red);

    std::function<std::int32_t()> viewStart_;
    std::function<std::int32_t()> planStart_;
    std::function<void(std::int32_t)> jump_;
    std::function<void()> capacityRedraw_;
};

}  // namespace merota
