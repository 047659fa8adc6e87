/*
 * Tests the editors and date display against the generated test data. SetUp fills days, machines
 * and jobs in a fixed order with seed 7, so every id asserted below follows from it. Grid opens a
 * query over one view in a table view and hands the editors a TViewRows whose reload closure
 * closes and reopens the query. The editors read the current row from it and call back after
 * saving. The shared sink records every box and answers yes to each question; Errors keeps only
 * the error boxes.
 */
#include "common/displayformat.h"
#include "common/enginetime.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/exchange/testdata.h"
#include "enginehelpers.h"
#include "gridsort/gridquery.h"
#include "testdb.h"
#include "ui/editors/editdialog.h"
#include "ui/editors/editjob.h"
#include "ui/editors/editmachine.h"
#include "ui/chart/jobfromend.h"
#include "ui/editors/machine.h"
#include "ui/chart/movedialog.h"
#include "ui/widgets/realspinedit.h"
#include "ui/scheduling/startdialog.h"
#include "ui/reports/wpop.h"

#include <QApplication>
#include <QDateEdit>
#include <QSqlRecord>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace merota {
namespace {

using test::Rows;

// The rows a data dialog shows: the operations view with its job, arc and
// sequence columns, or the workplaces.
const char* kOperationsView =
    "select opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_name, seq_id, seq_net_id, seq_name, net_id, net_job_id, "
    "net_a_id, net_b_id, job_id, job_name from toperation left join tsequence on opr_seq_id=seq_id "
    "left join tnetwork on seq_net_id=net_id left join tjob on net_job_id=job_id order by opr_id";
// opr_id and wkp_id lead their views because GoTo matches on column 0.
const char* kWorkplacesView =
    "select wkp_id, wkp_code, wkp_name, wkp_area, wkp_prefer, wkp_capacity, wkp_days from tWorkplace order by wkp_id";

// The source tables after "generate small" with a fixed seed (jobs 1..21),
// and a grid over one view standing in for the data dialog's.
class Editors : public test::DatabaseSuite {
protected:
    // The order matters: the jobs are generated after the days and the workplaces, and the fixed
    // seed keeps job 22, arc 24 and operation 21024 as the next ids.
    void SetUp() override {
        engine_.setDatabase(db_->db());
        TJobUnitTestAccess::State(engine_).fServer = 2;
        TestDataRandom rnd(7);
        engine_.Gen_Days(2030);
        engine_.Gen_machines();
        engine_.Gen_Jobs(rnd, 2030);
        // Every question box is answered yes, so deletions and saves that ask first go ahead.
        sink_->answer = true;
    }

    // Each call replaces the previous query and view, so only the last grid is alive. Row 0 is
    // made current so the view has a cursor before any GoTo.
    std::shared_ptr<TDataRows> Grid(const char* sql) {
        query_ = std::make_unique<TGridQuery>(db_->db());
        query_->setSql(QString::fromLatin1(sql));
        EXPECT_TRUE(query_->open());
        view_ = std::make_unique<QTableView>();
        view_->setModel(query_.get());
        view_->setCurrentIndex(query_->index(0, 0));
        // The reload closure lets the editors show rows they have just written; it keeps the query
        // by pointer, so it must not outlive the fixture.
        return std::make_shared<TViewRows>(view_.get(), [this] {
            query_->close();
            query_->open();
        });
    }
    // Moves the grid to the row whose first column is `id`.
    void GoTo(int id) {
        // The scan does not stop at a match, so with duplicate ids the last one wins; with no
        // match the cursor stays where it was.
        for (int r = 0; r < query_->rowCount(); ++r)
            if (query_->record(r).value(0).toInt() == id) view_->setCurrentIndex(query_->index(r, 0));
    }
    // Picks workplace 3 by item data and uses the same value for both durations; a td of 0 is the
    // refused case below.
    static void TypeOperation(TF_EditJob& w, const QString& name, int td) {
        w.Edit4->setText(name);
        w.cbWorkplace->setCurrentIndex(w.cbWorkplace->findData(3));
        w.rsTd->setValue(td);
        w.rsTij->setValue(td);
    }
    // Takes the first column of the first row; an empty result gives 0, since QList::value returns
    // an empty string there.
    static int Count(const QString& sql) { return Rows(db_->db(), sql).value(0).toInt(); }
    // Question boxes are left out, so confirmations don't disturb the comparisons.
    QStringList Errors() const {
        QStringList texts;
        for (const RecordingSink::Box& b : sink_->boxes)
            if (b.kind == BoxKind::Error) texts << b.text;
        return texts;
    }

    TF_JobUnit engine_;
    std::unique_ptr<TGridQuery> query_;
    std::unique_ptr<QTableView> view_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    // Counts calls of the restart callback handed to the editors.
    int restarts_ = 0;
};

TEST_F(Editors, JobEditorSavesANewJobThenTheNextOperation) {
    QWidget parent;
    TF_EditJob* w = OpenJobEditor(&parent, db_->db(), Grid(kOperationsView), [this] { ++restarts_; });
    w->Clear();  // a new job, sequence and operation
    w->Edit1->setText(QStringLiteral("Job new"));
    w->Edit2->setText(QStringLiteral("Seq new"));
    TypeOperation(*w, QStringLiteral("first"), 30);
    EXPECT_EQ(w->rsIx->text(), QStringLiteral("1"));
    // One save writes the job, its arc, the sequence and the operation, and calls the restart
    // callback once.
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_EQ(restarts_, 1);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(w->fJobId, 22);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select net_id, net_a_id, net_b_id from tnetwork where net_job_id=22")),
              QStringList{QStringLiteral("24 2025 2026")});
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select opr_id, opr_seq_id, opr_ix from toperation where opr_seq_id=24")),
              QStringList{QStringLiteral("21024 24 1")});
    // The operation fields are cleared for the next one, with the next index.
    EXPECT_TRUE(w->Edit4->text().isEmpty());
    // After the save the operation index moves from 1 to 2.
    EXPECT_EQ(w->rsIx->text(), QStringLiteral("2"));

    TypeOperation(*w, QStringLiteral("second"), 20);
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select opr_id, opr_ix from toperation where opr_seq_id=24 order by opr_id")),
              (QStringList{QStringLiteral("21024 1"), QStringLiteral("21025 2")}));
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tjob")), 22);

    // Refused: no duration. The focus goes to the field, nothing is written.
    TypeOperation(*w, QStringLiteral("third"), 0);
    // A zero duration is refused with "Data error", and the sequence keeps its 2 operations.
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_EQ(Errors(), QStringList{QStringLiteral("Data error")});
    EXPECT_EQ(Count(QStringLiteral("select count(*) from toperation where opr_seq_id=24")), 2);
}

TEST_F(Editors, JobEditorShowsAndKeepsTheStoredValues) {
    // opr_started is set to 5 here, but the save writes 0 back, while opr_pc and opr_capacity keep
    // their values.
    db_->exec(QStringLiteral("update toperation set opr_started=5, opr_pc=2.5, opr_capacity=0.5 where opr_id=2"));
    QWidget parent;
    std::shared_ptr<TDataRows> rows = Grid(kOperationsView);
    GoTo(2);
    TF_EditJob* w = OpenJobEditor(&parent, db_->db(), rows, [] {});
    EXPECT_EQ(w->fJobId, 1);
    EXPECT_EQ(w->fOpId, 2);
    EXPECT_EQ(w->ComboBox2->currentText(), QStringLiteral("free"));
    EXPECT_EQ(w->rsPC->value(), 2.5);
    EXPECT_EQ(w->rsCap->value(), 0.5);
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select opr_started, opr_pc, opr_capacity from toperation where opr_id=2")),
              QStringList{QStringLiteral("0 2.5 0.5")});
}

TEST_F(Editors, ClosingAfterDeletingEverySequenceDeletesTheJob) {
    QWidget parent;
    std::shared_ptr<TDataRows> rows = Grid(kOperationsView);
    // The first operation of sequence 4 is looked up in SQL, so GoTo can put the grid on job 4
    // without knowing row positions.
    const int firstOp = Rows(db_->db(), QStringLiteral("select min(opr_id) from toperation where opr_seq_id=4")).value(0).toInt();
    GoTo(firstOp);
    TF_EditJob* w = OpenJobEditor(&parent, db_->db(), rows, [] {});
    ASSERT_EQ(w->fJobId, 4);
    // The job row outlives the deletion of its sequences until the editor is closed; closing
    // removes job 4 and its operations.
    QTest::mouseClick(w->findChild<QPushButton*>(QStringLiteral("BitBtn13")), Qt::LeftButton);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tjob where job_id=4")), 1);
    w->close();
    EXPECT_EQ(Count(QStringLiteral("select count(*) from tjob where job_id=4")), 0);
    EXPECT_EQ(Count(QStringLiteral("select count(*) from toperation where opr_seq_id=4")), 0);
    EXPECT_TRUE(Errors().isEmpty());
}

// Job 21 of the small set: arcs 21 and 22 end where arc 23 starts.
TEST_F(Editors, DependenceEditorWritesOnlyOnOk) {
    // Snapshot of tnetwork, compared after Cancel row for row.
    const QStringList before = Rows(db_->db(), QStringLiteral("select * from tnetwork order by net_id"));
    TF_IOseq w(db_->db());
    w.Init(21, 23);
    w.show();
    ASSERT_EQ(w.ListBox1->count(), 2);
    w.ListBox1->setCurrentRow(0);
    // BitBtn3 moves the selected entry from ListBox1 to ListBox3; Cancel must leave the table as
    // it was.
    QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
    EXPECT_EQ(w.ListBox1->count(), 1);
    EXPECT_EQ(w.ListBox3->count(), 1);
    QTest::mouseClick(w.btCancel, Qt::LeftButton);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select * from tnetwork order by net_id")), before);

    // Reopened from the stored arcs: sequence 21 made a successor of 23.
    w.Init(21, 23);
    w.show();
    ASSERT_EQ(w.ListBox1->count(), 2);
    w.ListBox1->setCurrentRow(0);
    QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
    w.ListBox3->setCurrentRow(0);
    // BitBtn2 moves the entry on from ListBox3 to ListBox2; OK hides the window and writes the
    // arcs.
    QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
    EXPECT_EQ(w.ListBox2->count(), 1);
    QTest::mouseClick(w.btOK, Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    // The comparison yields 1 when arc 21 starts at the node where arc 23 ends.
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select a.net_a_id = b.net_b_id from tnetwork a, tnetwork b "
                                             "where a.net_id=21 and b.net_id=23")),
              QStringList{QStringLiteral("1")});
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(Editors, MachineEditorUpperCasesDaysAndRefusesUnknownLetters) {
    QWidget parent;
    TF_EditMachine* w = OpenMachineEditor(&parent, db_->db(), Grid(kWorkplacesView), [this] { ++restarts_; });
    ASSERT_FALSE(w->fNew);  // the last workplace is shown
    const int id = w->fID2;
    // "aaaaa0" is too short and "AAAAA00Z" has an unknown letter; "aaaaa00b" is stored upper-cased
    // as AAAAA00B. The check compares wkp_days with the upper-cased input, so 0 means the row was
    // left unchanged.
    struct Case {
        const char* days;
        bool saved;
    } cases[] = {{"aaaaa0", false}, {"AAAAA00Z", false}, {"aaaaa00b", true}};
    for (const Case& c : cases) {
        sink_->boxes.clear();
        // GoTo and Load run before each case, so the editor shows the stored row again and not the
        // last typed text.
        GoTo(id);
        w->Load();
        w->Edit5->setText(QString::fromLatin1(c.days));
        QTest::mouseClick(w->Button1, Qt::LeftButton);
        EXPECT_EQ(Errors().isEmpty(), c.saved) << c.days;
        EXPECT_EQ(Rows(db_->db(), QStringLiteral("select wkp_days = '%1' from tworkplace where wkp_id=%2")
                                      .arg(QString::fromLatin1(c.days).toUpper())
                                      .arg(id)),
                  QStringList{c.saved ? QStringLiteral("1") : QStringLiteral("0")})
            << c.days;
    }
    // There are three callback calls for three clicks, though only one case saved.
    EXPECT_EQ(restarts_, 3);

    // A new workplace takes the next id.
    w->Clear();
    // After Clear, the new workplace takes the last id plus 1.
    w->Edit1->setText(QStringLiteral("Press"));
    w->Edit5->setText(QStringLiteral("aaaaa00a"));
    QTest::mouseClick(w->Button1, Qt::LeftButton);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select wkp_name, wkp_days from tworkplace where wkp_id=%1").arg(id + 1)),
              QStringList{QStringLiteral("Press AAAAA00A")});
}

// Every dialog's date field, the move dialog's times and the grids of the
// data dialog and the workplace dialog follow the one format of their kind
// (here one set as Merota.ini's [Display] section would).
TEST_F(Editors, DialogsAndGridsShowDatesInTheOneFormat) {
    SetDisplayFormats(ParseDisplayFormats(
        QStringLiteral("[Display]\r\ndate = dd/MM/yyyy\r\ndatetime=dd/MM/yyyy hh:mm\r\n")));
    // The job start at 06:30 and a pause for machine 1 on 2030-01-09 give the texts checked below.
    db_->exec(QStringLiteral("update tjob set job_start='2030-01-07 06:30' where job_id=1;"
                             "insert into tpause (pa_ma, pa_day, pa_daytype) values (1, '2030-01-09', '0')"));
    engine_.LoadDays();
    engine_.LoadWPListFromStart(DateToDt(QDate(2030, 1, 1)) - 60);
    QWidget parent;
    TF_Start start;
    TF_Move move;
    // The offsets are minutes after midnight of 7 January: 390 is 06:30 and 450 is 07:30, which
    // the two labels must show.
    move.Init(QStringLiteral("bar"), DtToMin(DateToDt(QDate(2030, 1, 7))) + 390,
              DtToMin(DateToDt(QDate(2030, 1, 7))) + 450);
    TF_JobFromEnd fromEnd(&engine_);
    TF_WPOP plan(&engine_);
    TF_EditJob* editor = OpenJobEditor(&parent, db_->db(), Grid(kOperationsView), [] {});
    TF_Machine machine(&engine_);
    machine.fix = 1;
    machine.Load();
    // Each dialog must have at least one date field, and every one must use dd/MM/yyyy.
    for (QWidget* w : std::initializer_list<QWidget*>{&start, &move, &fromEnd, &plan, editor}) {
        const QList<QDateEdit*> dates = w->findChildren<QDateEdit*>();
        EXPECT_FALSE(dates.isEmpty()) << w->objectName().toStdString();
        for (const QDateEdit* d : dates)
            EXPECT_EQ(d->displayFormat(), QStringLiteral("dd/MM/yyyy")) << d->objectName().toStdString();
    }
    EXPECT_EQ(move.lbStart->text(), QStringLiteral("07/01/2030 06:30"));
    EXPECT_EQ(move.lbStop->text(), QStringLiteral("07/01/2030 07:30"));

    // The workplace dialog's exceptions and the data dialog's jobs.
    const QModelIndex exception = machine.DBGrid1->model()->index(0, TF_Machine::kDay);
    // The delegate's displayText is checked because the formatting is done by the delegate, not by
    // the model's value.
    EXPECT_EQ(qobject_cast<QStyledItemDelegate*>(machine.DBGrid1->itemDelegate())->displayText(exception.data(), QLocale()), QStringLiteral("09/01/2030"));
    TF_Edit data(&engine_);
    data.show();
    ASSERT_TRUE(data.selectTable(QStringLiteral("tJob")));
    const int column = data.QData->record().indexOf(QStringLiteral("job_start"));
    const QModelIndex cell = data.QData->index(0, column);
    const QString text = qobject_cast<QStyledItemDelegate*>(data.DBGrid1->itemDelegate())->displayText(cell.data(), QLocale());
    EXPECT_EQ(text, QStringLiteral("07/01/2030 06:30"));
    // The column must be wide enough for the formatted text plus 8 pixels.
    EXPECT_GE(data.DBGrid1->columnWidth(column), data.DBGrid1->fontMetrics().horizontalAdvance(text) + 8);
    SetDisplayFormats({});
}

// The machine editor and the workplace dialog say which field is wrong and
// why; the editor keeps "Data error" as its first line.
TEST_F(Editors, WorkplaceFieldsAreRefusedWithTheFieldAndTheReason) {
    // Loads the same days and workplace list as the date test, so the workplace dialog has rows to
    // load.
    engine_.LoadDays();
    engine_.LoadWPListFromStart(DateToDt(QDate(2030, 1, 1)) - 60);
    QWidget parent;
    TF_EditMachine* editor = OpenMachineEditor(&parent, db_->db(), Grid(kWorkplacesView), [] {});
    TF_Machine dialog(&engine_);
    dialog.fix = 1;
    dialog.Load();
    dialog.show();
    // The common tail of the messages about day letters.
    const QString letters = QStringLiteral("use 0 (no work) or one of A, B, C, D, E, F.");
    struct Case {
        const char* name;
        const char* days;
        QString says;
    } cases[] = {
        {"Saw", "aaaaa00z",
         QStringLiteral("Days: day type letter 'Z' is not a day type (the letter for holidays); ") + letters},
        {"Saw", "AXAAA00A",
         QStringLiteral("Days: day type letter 'X' is not a day type (the letter for Tuesday); ") + letters},
        {"Saw", "AA AA00A",
         QStringLiteral("Days: day type letter a blank is not a day type (the letter for Wednesday); ") + letters},
        {"Saw", "AAAAA0",
         QStringLiteral("Days: \"AAAAA0\" has 6 letters; 8 are needed, a day type for each day from Monday to "
                        "Sunday and one for holidays.")},
        {"", "AAAAA00A", QStringLiteral("Name: a workplace needs a name.")},
    };
    // The field is cleared and then typed into key by key, so the text passes through the field's
    // own input handling.
    const auto type = [](QLineEdit* field, const char* text) {
        field->clear();
        QTest::keyClicks(field, QString::fromLatin1(text));
    };
    const QStringList before = Rows(db_->db(), QStringLiteral("select * from tworkplace order by wkp_id"));
    for (const Case& c : cases) {
        sink_->boxes.clear();
        type(editor->Edit1, c.name);
        type(editor->Edit5, c.days);
        QTest::mouseClick(editor->Button1, Qt::LeftButton);
        // The editor puts "Data error" as the first line; the dialog gives the reason alone and
        // stays open.
        EXPECT_EQ(Errors(), QStringList{QStringLiteral("Data error\n") + c.says}) << c.days;

        sink_->boxes.clear();
        type(dialog.Edit1, c.name);
        type(dialog.Edit5, c.days);
        QTest::mouseClick(dialog.btOK, Qt::LeftButton);
        EXPECT_EQ(Errors(), QStringList{c.says}) << c.days;
        EXPECT_TRUE(dialog.isVisible()) << c.days;
    }
    // No refused case may have written a workplace row.
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select * from tworkplace order by wkp_id")), before);
    EXPECT_EQ(dialog.fResult, 2);
}

}  // namespace
}  // namespace merota
