#pragma once
// TF_Move, "Move operation to date": the target of the selected operation's
// start (first row) or machine stop (second row). The main window moves it.

#include <QDialog>

#include <cstdint>

class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QToolButton;

namespace merota {

class TF_Move : public QDialog {
    Q_OBJECT
public:
    explicit TF_Move(QWidget* parent = nullptr);

    // The bar's name, its start and its machine stop; the target starts at the start.
    void Init(const QString& title, std::int32_t start, std::int32_t stopMa);
    // The target: date picker + time picker, an engine minute.
    std::int32_t Target() const;
    // The first row (the start) is chosen.
    bool ToStart() const;

    QLabel* lbTitle;
    QRadioButton* rbStart;
    QRadioButton* rbStop;
    QToolButton* btStart;
    QToolButton* btStop;
    QLabel* lbStart;
    QLabel* lbStop;
    QDateEdit* dtDate;
    QTimeEdit* dtTime;
    QPushButton* btOK;
    QPushButton* btCancel;
    int fResult = 2;  // 1 OK, 2 otherwise

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Copies a row's time into the target pickers.
    void Choose(bool start);
    std::int32_t start_ = 0, stopMa_ = 0;
    bool first_ = true;
};

}  // namespace merota
