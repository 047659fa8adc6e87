#pragma once
// TF_Net, "Select a path": where a job's network branches, the sequences
// that end in (input badge) or start from (output badge) the node of the
// clicked sequence. Checking one makes it the job's selected path.

#include <QDialog>

#include <vector>

class QLabel;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;

namespace merota {

class MessageTable;
class TF_JobUnit;

class TF_Net : public QDialog {
    Q_OBJECT
public:
    explicit TF_Net(TF_JobUnit* engine, QWidget* parent = nullptr);

    // Builds the list for a badge name ("a…" input, "b…" output); false
    // when the name names no loaded operation.
    bool Init(const QString& pSelectedName);

    int fJob = 0;
    int fJobi = -1;
    int fNti = -1;  // the sequence chosen
    QString fBarName;  // the bar the badge belongs to
    // One row per sequence listed: rb1, lb1, … (more rows than fit scroll).
    std::vector<QRadioButton*> rb;
    std::vector<QLabel*> lb;
    // The sequence index each row carries; -1 none.
    std::vector<int> rowNti;
    static constexpr int kRowsShown = 12;
    static constexpr int kRowH = 22;
    static constexpr int kWidth = 340;  // room for a sequence's name and its count
    MessageTable* messages() { return messages_; }

Q_SIGNALS:
    // A sequence became the selected path of the job at fJobi.
    void pathChosen(int jobi, int nti);

private:
    void RowChecked(int row);

    TF_JobUnit* engine_;
    MessageTable* messages_;
    QScrollArea* scroll_;
    QWidget* rows_;
    QVBoxLayout* rowLayout_;
};

}  // namespace merota
