#pragma once
// TF_EditJob, "Job edit": one job, one of its sequences and one operation of
// that sequence, edited in the source tables; it follows the current row of
// the data dialog's operations view. TF_IOseq, "Dependece of sequence":
// which sequences of the job come before and after the edited one. The
// writes are the engine's (engine/exchange/sourceedits.h); these windows collect the
// input and show the result.

#include "common/messagetable.h"
#include "engine/exchange/sourceedits.h"
#include "ui/widgets/datarows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QStyle>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace merota {

class TRealSpinEdit;
class TF_IOseq;

class TF_EditJob : public QWidget {
    Q_OBJECT
public:
    // `rows`: the data dialog's operations view; `restart`: raises its restart flag.
    TF_EditJob(QSqlDatabase db, std::shared_ptr<TDataRows> rows, std::function<void()> restart,
               QWidget* parent = nullptr);

    // The rows and the restart hook of the data dialog (replaced on a reopening).
    void setSource(std::shared_ptr<TDataRows> rows, std::function<void()> restart) {
        rows_ = std::move(rows);
        restart_ = std::move(restart);
    }

    void Init();
    void Clear();
    void ClearSequence();
    void ClearOperation();
    void Load();
    void LoadJob();
    void LoadSequence();
    void LoadOperation();
    // The button "Save": the checks, then job, sequence and operation.
    void Save();
    void DeleteJob();
    void DeleteSequence();
    void DeleteOperation();
    // The tidy-up of the source tables, then the data dialog's rows again.
    void Konzistencia();
    void RefreshQData();
    // Opens the dependence editor on the job and sequence shown.
    void OpenDependence();

    int fJobId = 0, fSeqId = 0, fNetId = 0, fOpId = 0, fNetA = 0, fNetB = 0, fNetCnt = 0, fInitOpIx = 0;
    TJobSourceEdits edits;

    QLineEdit* Edit1;  // job name
    QDateEdit* dtDate;
    QDateEdit* dtDate2;
    TRealSpinEdit* rsPref;
    QCheckBox* CheckBox1;
    QLineEdit* Edit2;  // sequence name
    QLineEdit* Edit3;  // product
    TRealSpinEdit* rsKS;
    QLineEdit* Edit4;  // operation name
    QComboBox* cbWorkplace;
    TRealSpinEdit* rsTd;
    TRealSpinEdit* rsTij;
    TRealSpinEdit* rsTs;
    QComboBox* ComboBox2;  // status
    TRealSpinEdit* rsPC;
    TRealSpinEdit* rsCap;
    TRealSpinEdit* rsIx;
    QPushButton* btDepend;
    QPushButton* Button1;  // Save
    QLabel* Label7;        // "Data error", the error box's text
    TF_IOseq* F_IOseq = nullptr;
    MessageTable* Txt;     // "7m"

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QPushButton* picture(const char* name, QStyle::StandardPixmap icon, const QString& hint, QWidget* parent);
    // Focus on the field, then the box.
    void refuse(QWidget* field);

    std::shared_ptr<TDataRows> rows_;
    std::function<void()> restart_;
};

class TF_IOseq : public QDialog {
    Q_OBJECT
public:
    explicit TF_IOseq(QSqlDatabase db, QWidget* parent = nullptr);

    void Init(int pJob, int pSeq);

    int fJob = 0, fSeq = 0;
    TNetSourceEdits edits;

    QLineEdit* Edit1;        // the edited sequence
    QListWidget* ListBox1;   // predecessors
    QListWidget* ListBox2;   // successors
    QListWidget* ListBox3;   // the other sequences of the job
    QPushButton* BitBtn1;    // link as predecessor
    QPushButton* BitBtn2;    // link as successor
    QPushButton* BitBtn3;    // unlink the predecessor
    QPushButton* BitBtn4;    // unlink every successor
    QPushButton* btOK;
    QPushButton* btCancel;
    QPushButton* btRefresh;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    static TNetSourceEdits::TEntry entryOf(const QListWidgetItem* item);
    void fill(QListWidget* list, const std::vector<TNetSourceEdits::TEntry>& entries);
    std::optional<TNetSourceEdits::TEntry> self_;
};

// The job editor over the data dialog's operations view (Init, Clear, show,
// focus, Load); one window per parent, shown again on the next call.
TF_EditJob* OpenJobEditor(QWidget* parent, QSqlDatabase db, std::shared_ptr<TDataRows> rows,
                          std::function<void()> restart);

}  // namespace merota
