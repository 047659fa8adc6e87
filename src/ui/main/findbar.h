#pragma once
// TFindBar: Ctrl+F on the chart. The planner types a job's name or number;
// Enter or F3 goes to the next job that matches (selected, scrolled into
// view), round the list again after the last one.

#include <QString>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;

namespace merota {

class TF_JobUnit;

// The jobs a find text names, best first: a job whose number or whole name
// is the text, then those whose name holds it (letter case ignored); each
// group by job number.
std::vector<std::int32_t> FindJobMatches(const TF_JobUnit& engine, const QString& text);

class TFindBar : public QToolBar {
    Q_OBJECT
public:
    // goTo brings a job into view and selects it; false when none of its
    // operations is in the plan (the search goes on to the next match).
    TFindBar(const TF_JobUnit& engine, std::function<bool(std::int32_t)> goTo, QWidget* parent = nullptr);

    // Shows the bar with its text selected for typing.
    void Open();
    // Goes to the next match of the text in the field; false when none is in
    // the plan. The first search of a new text starts at its best match.
    bool FindNext();
    QLineEdit* edit() const { return edit_; }
    QString Result() const;

private:
    const TF_JobUnit& e_;
    std::function<bool(std::int32_t)> goTo_;
    QLineEdit* edit_ = nullptr;
    QLabel* result_ = nullptr;
    QString lastText_;
    int lastPos_ = -1;
};

}  // namespace merota
