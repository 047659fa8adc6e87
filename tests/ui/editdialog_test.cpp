// The data dialog on the offscreen platform against the test database.
#include "ui/editors/editdialog.h"

#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "enginehelpers.h"
#include "gridtoolhelpers.h"
#include "testdb.h"
#include "ui/widgets/dbgridsort.h"
#include "ui/editors/editjob.h"
#include "ui/main/graf.h"
#include "ui/scheduling/startdialog.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace merota {
namespace {

using test::Rows;

class EditDialog : public test::DatabaseSuite {
protected:
    void SetUp() override {
        db_->exec(QStringLiteral(
            "delete from tconfig; delete from tdays; delete from tholiday; "
            "delete from tpause; delete from tworkplace; delete from tjob; delete from tnetwork; "
            "delete from tsequence; delete from toperation;"
            "insert into tworkplace (wkp_id, wkp_name, wkp_days) values (1, 'Saw', 'AAAAA000'), (2, 'Mill', "
            "'AAAAA000');"
            "insert into tjob (job_id, job_name, job_start, job_stop) values (1, 'J1', '2030-01-01', "
            "'2030-01-05');"
            "insert into tnetwork (net_id, net_job_id, net_a_id, net_b_id) values (1, 1, 1, 2);"
            "insert into tsequence (seq_id, seq_net_id, seq_name) values (1, 1, 'S1');"
            "insert into toperation (opr_id, opr_seq_id, opr_wkp_id, opr_ix, opr_td, opr_tij) values "
            "(11, 1, 1, 1, 60, 60), (12, 1, 2, 2, 30, 30)"));
        e_.setDatabase(db_->db());
        TJobUnitTestAccess::State(e_).fServer = 2;
        QDir::setCurrent(dir_.path());
        w_ = std::make_unique<TF_Edit>(&e_);
        w_->fRandom.seed(5);
        w_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w_.get()));
        sink_->boxes.clear();
    }

    void Select(const QString& entry) {
        const int i = w_->cb1->findText(entry);
        ASSERT_GE(i, 0) << entry.toStdString();
        w_->cb1->setCurrentIndex(i);
        emit w_->cb1->activated(i);
    }

    QString BoxTexts() const {
        QStringList texts;
        for (const RecordingSink::Box& b : sink_->boxes) texts << b.text;
        return texts.join(QLatin1Char('|'));
    }

    static int Count(const char* table) {
        QSqlQuery q(db_->db());
        return q.exec(QStringLiteral("select count(*) from ") + QString::fromLatin1(table)) && q.next()
                   ? q.value(0).toInt()
                   : -1;
    }

    QTemporaryDir dir_;
    TF_JobUnit e_;
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
    ScopedMessageSink guard_{sink_};
    std::unique_ptr<TF_Edit> w_;
};

// The list selects the view; tables 1 and 2 cannot be emptied; joined columns
// are titled in gray and only the table's own columns can be edited.
TEST_F(EditDialog, TablesAndTheirViews) {
    EXPECT_EQ(w_->windowTitle(), QStringLiteral("Imported data"));
    EXPECT_EQ(w_->Button2->text(), QStringLiteral("Generate data"));
    EXPECT_EQ(w_->cb1->count(), 10);  // an empty entry and the nine tables
    EXPECT_EQ(w_->cbSep->currentText(), QStringLiteral(","));
    EXPECT_FALSE(w_->btJobEdit->isEnabled());
    EXPECT_FALSE(w_->btMachineEdit->isEnabled());

    for (const auto& [entry, clearable, rows] :
         {std::tuple{"tConfig (1)", false, 0}, std::tuple{"tDays (2)", false, 0},
          std::tuple{"tWorkplace (5)", true, 2}, std::tuple{"tOperation (10)", true, 2}}) {
        SCOPED_TRACE(entry);
        Select(QString::fromLatin1(entry));
        EXPECT_EQ(w_->Button1->isEnabled(), clearable);
        EXPECT_EQ(w_->QData->rowCount(), rows);
    }
    EXPECT_TRUE(w_->Label2->text().startsWith(QStringLiteral("Operations by references")));
    EXPECT_EQ(w_->fPrefix, QStringLiteral("opr_"));
    const int jobName = w_->QData->record().indexOf(QStringLiteral("job_name"));
    const int oprName = w_->QData->record().indexOf(QStringLiteral("opr_name"));
    ASSERT_GE(jobName, 0);
    EXPECT_EQ(w_->QData->headerData(jobName, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
              QColor(Qt::gray));
    EXPECT_FALSE(w_->QData->headerData(oprName, Qt::Horizontal, Qt::ForegroundRole).isValid());
    EXPECT_FALSE(w_->QData->flags(w_->QData->index(0, jobName)) & Qt::ItemIsEditable);
    EXPECT_TRUE(w_->QData->flags(w_->QData->index(0, oprName)) & Qt::ItemIsEditable);
    // The grid tool is attached: its popup items are the grid's.
    EXPECT_TRUE(w_->DBGrid1->actions().contains(w_->GridSort1->Sorting1));
    EXPECT_FALSE(w_->fRestart);
}

// A value typed into the grid goes into the table and raises fRestart.
TEST_F(EditDialog, TypedValueIsWritten) {
    Select(QStringLiteral("tWorkplace (5)"));
    const int name = w_->QData->record().indexOf(QStringLiteral("wkp_name"));
    const QModelIndex cell = w_->QData->index(1, name);
    w_->DBGrid1->setCurrentIndex(cell);
    QTest::keyClick(w_->DBGrid1, Qt::Key_F2);
    auto* editor = w_->DBGrid1->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("O'Brien"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits, and the grid reads its rows again, from queued calls.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w_->QData->index(1, name).data().toString() == QStringLiteral("O'Brien"); }, 3000));
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select wkp_name from tworkplace order by wkp_id")),
              (QStringList{QStringLiteral("Saw"), QStringLiteral("O'Brien")}));
    EXPECT_TRUE(w_->fRestart);
    EXPECT_EQ(w_->QData->index(1, name).data().toString(), QStringLiteral("O'Brien"));
}

// Insert in the grid adds a row under the next key and makes it current; a
// table without a key field says so.
TEST_F(EditDialog, InsertKeyAddsARow) {
    Select(QStringLiteral("tWorkplace (5)"));
    QTest::keyClick(w_->DBGrid1, Qt::Key_Insert);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select wkp_id, wkp_days from tworkplace order by wkp_id")),
              (QStringList{QStringLiteral("1 AAAAA000"), QStringLiteral("2 AAAAA000"),
                           QStringLiteral("3 AAAAA000")}));
    EXPECT_EQ(w_->DBGrid1->currentIndex().data().toInt(), 3);
    EXPECT_TRUE(w_->fRestart);

    db_->exec(QStringLiteral("insert into tdays (wd_type) values ('A'), ('C')"));
    Select(QStringLiteral("tDays (2)"));
    QTest::keyClick(w_->DBGrid1, Qt::Key_Insert);
    EXPECT_EQ(Rows(db_->db(), QStringLiteral("select wd_type from tdays order by wd_type")),
              (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));

    Select(QStringLiteral("tHoliday (3)"));
    QTest::keyClick(w_->DBGrid1, Qt::Key_Insert);
    EXPECT_EQ(BoxTexts(), QStringLiteral("tHoliday has no key field: add its rows by an import"));
}

TEST_F(EditDialog, ClearTableAsksFirst) {
    Select(QStringLiteral("tWorkplace (5)"));
    sink_->answer = false;
    QTest::mouseClick(w_->Button1, Qt::LeftButton);
    EXPECT_EQ(BoxTexts(), QStringLiteral("Do you want to clear table? tWorkplace?"));
    EXPECT_EQ(Count("tworkplace"), 2);
    EXPECT_FALSE(w_->fRestart);
    sink_->answer = true;
    QTest::mouseClick(w_->Button1, Qt::LeftButton);
    EXPECT_EQ(Count("tworkplace"), 0);
    EXPECT_EQ(w_->QData->rowCount(), 0);
    EXPECT_TRUE(w_->fRestart);
}

// The import panel: a CSV with a header replaces the rows after the question;
// a refused line is reported with the log instead of "OK".
TEST_F(EditDialog, CsvImportThroughThePanel) {
    const QString file = dir_.filePath(QStringLiteral("wp.csv"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        "wkp_name;wkp_id;wkp_days;wkp_capacity\n'Saw';7;AAAAA000;1,5\nO'Brien;8;AAAAA000;2\nBad;x;AAAAA000;"
        "1\n");
    f.close();

    emit w_->lbImport->linkActivated(QStringLiteral("#"));
    EXPECT_TRUE(w_->pnImport->isVisible());
    QTest::mouseClick(w_->btImport, Qt::LeftButton);
    EXPECT_EQ(BoxTexts(), QStringLiteral("File not exists"));
    sink_->boxes.clear();
    w_->edFile->setText(file);
    QTest::mouseClick(w_->btImport, Qt::LeftButton);
    EXPECT_EQ(BoxTexts(), QStringLiteral("Table is not selected"));
    sink_->boxes.clear();

    Select(QStringLiteral("tWorkplace (5)"));
    w_->cbSep->setCurrentIndex(0);
    EXPECT_TRUE(w_->cbIgnore->isChecked());
    QTest::mouseClick(w_->cbFirst, Qt::LeftButton);
    EXPECT_FALSE(w_->cbIgnore->isChecked());
    EXPECT_FALSE(w_->cbIgnore->isEnabled());
    EXPECT_FALSE(w_->cbAll->isEnabled());
    sink_->answer = true;
    QTest::mouseClick(w_->btImport, Qt::LeftButton);
    EXPECT_EQ(BoxTexts(),
              QStringLiteral("Do you want to clear table?|Import errors, file: ErrImportCSV.log"));
    EXPECT_EQ(Rows(db_->db(),
                   QStringLiteral("select wkp_id, wkp_name, wkp_capacity from tworkplace order by wkp_id")),
              (QStringList{QStringLiteral("7 Saw 1.5"), QStringLiteral("8 O'Brien 2")}));
    EXPECT_EQ(w_->QData->rowCount(), 2);
    EXPECT_TRUE(QFile::exists(QDir::current().filePath(QStringLiteral("ErrImportCSV.log"))));
    EXPECT_TRUE(w_->fRestart);

    // Choosing "SQL file" disables the CSV options; a refused script changes
    // nothing (its delete before the refused statement neither), so the next
    // Start needs no restart for it.
    w_->fRestart = false;
    QTest::mouseClick(w_->rbSQL, Qt::LeftButton);
    EXPECT_FALSE(w_->cbSep->isEnabled());
    const QString script = dir_.filePath(QStringLiteral("in.sql"));
    QFile s(script);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("delete from tworkplace where wkp_id = 7;\ninsert into nosuchtable values (1);\n");
    s.close();
    w_->edFile->setText(script);
    sink_->boxes.clear();
    QTest::mouseClick(w_->btImport, Qt::LeftButton);
    ASSERT_EQ(sink_->boxes.size(), 1u);
    EXPECT_EQ(sink_->boxes[0].kind, BoxKind::Error);
    EXPECT_TRUE(sink_->boxes[0].text.startsWith(QStringLiteral("ImportSQL error:\n")));
    EXPECT_FALSE(w_->fRestart);
    EXPECT_EQ(w_->QData->rowCount(), 2);
}

TEST_F(EditDialog, ExportWritesIntoTheProgramFolder) {
    w_->fPath = dir_.path() + QLatin1Char('/');
    emit w_->lbExport->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(BoxTexts(), QStringLiteral("OK, directory: Export"));
    const QStringList files = QDir(dir_.filePath(QStringLiteral("Export"))).entryList(QDir::Files);
    EXPECT_EQ(files.filter(QStringLiteral(".sql")).size(), 1);
    EXPECT_EQ(files.filter(QStringLiteral(".csv")).size(),
              5);  // workplaces, job, network, sequence, operations
    EXPECT_FALSE(w_->fRestart);
}

// The generators: asked first; OK after success, the error alone after a failure.
TEST_F(EditDialog, Generators) {
    sink_->answer = false;
    QTest::mouseClick(w_->Button2, Qt::LeftButton);
    EXPECT_EQ(BoxTexts(), QStringLiteral("Do you want to generate new datas for testing?"));
    EXPECT_EQ(Count("tjob"), 1);
    EXPECT_FALSE(w_->fRestart);

    sink_->boxes.clear();
    sink_->answer = true;
    QTest::mouseClick(w_->Button2, Qt::LeftButton);
    EXPECT_EQ(BoxTexts(), QStringLiteral("Do you want to generate new datas for testing?|OK"));
    EXPECT_EQ(Count("tjob"), 21);
    EXPECT_EQ(Count("tworkplace"), 30);
    EXPECT_TRUE(w_->fRestart);

    sink_->boxes.clear();
    QTest::mouseDClick(w_->Image1, Qt::LeftButton);
    EXPECT_EQ(BoxTexts(), QStringLiteral("Add extra job?|OK"));
    EXPECT_EQ(Count("tjob"), 22);

    // A refused row: the error box, no "OK", and no half set.
    db_->exec(
        QStringLiteral("delete from toperation; alter table toperation modify opr_name varchar(3) null"));
    sink_->boxes.clear();
    QTest::mouseDClick(w_->Label1, Qt::LeftButton);
    db_->exec(QStringLiteral("alter table toperation modify opr_name varchar(200) null"));
    ASSERT_EQ(sink_->boxes.size(), 2u) << BoxTexts().toStdString();
    EXPECT_EQ(sink_->boxes[0].text,
              QStringLiteral("Do you want to generate new datas for testing? (big data)"));
    EXPECT_EQ(sink_->boxes[1].kind, BoxKind::Error);
    EXPECT_TRUE(sink_->boxes[1].text.startsWith(QStringLiteral("BigGen_Jobs: ")));
    // The job tables are replaced in the generator's transaction: the old jobs stay.
    EXPECT_EQ(Count("tjob"), 22);
    EXPECT_EQ(Count("tworkplace"), 300);
}

// "Machine edit" and "Job edit" show their view and call the editors' hooks;
// "Job edit" keeps the current operation.
TEST_F(EditDialog, EditorButtonsCallTheirHooks) {
    int jobs = 0, machines = 0;
    w_->setEditorHooks([&] { ++jobs; }, [&] { ++machines; });
    ASSERT_TRUE(w_->btJobEdit->isEnabled());
    QTest::mouseClick(w_->btMachineEdit, Qt::LeftButton);
    EXPECT_EQ(w_->cb1->currentText(), QStringLiteral("tWorkplace (5)"));
    EXPECT_EQ(machines, 1);

    Select(QStringLiteral("tOperation (10)"));
    const int id = w_->QData->record().indexOf(QStringLiteral("opr_id"));
    w_->DBGrid1->setCurrentIndex(w_->QData->index(1, id));
    const QVariant operation = w_->QData->index(1, id).data();
    QTest::mouseClick(w_->btJobEdit, Qt::LeftButton);
    EXPECT_EQ(jobs, 1);
    EXPECT_EQ(w_->cb1->currentText(), QStringLiteral("tOperation (10)"));
    EXPECT_EQ(w_->DBGrid1->currentIndex().data(), operation);
}

// With the real editors, "Job edit" opens the job editor on the current
// operation with its sequence and job.
TEST_F(EditDialog, JobEditorFollowsTheCurrentOperation) {
    w_->installEditors();
    Select(QStringLiteral("tOperation (10)"));
    const int id = w_->QData->record().indexOf(QStringLiteral("opr_id"));
    w_->DBGrid1->setCurrentIndex(w_->QData->index(1, id));
    QTest::mouseClick(w_->btJobEdit, Qt::LeftButton);
    auto* editor = w_->findChild<TF_EditJob*>(QStringLiteral("F_EditJob"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->Edit1->text(), QStringLiteral("J1"));
    EXPECT_EQ(editor->Edit2->text(), QStringLiteral("S1"));
    EXPECT_EQ(editor->Edit4->text(), w_->QData->record(1).value(QStringLiteral("opr_name")).toString());
    editor->close();
}

// The grid's cursor is on a row from the moment the rows are shown, as the
// highlight says: "Job edit" before any click in the grid opens that row; the
// grid tool's sort keeps the cursor on its row.
TEST_F(EditDialog, JobEditOpensTheRowUnderTheCursorBeforeAnyClick) {
    w_->installEditors();
    Select(QStringLiteral("tOperation (10)"));
    ASSERT_TRUE(w_->DBGrid1->currentIndex().isValid());
    EXPECT_EQ(w_->DBGrid1->currentIndex().row(), 0);
    EXPECT_TRUE(w_->DBGrid1->selectionModel()->isSelected(w_->DBGrid1->currentIndex()));
    const auto opened = [this] {
        QTest::mouseClick(w_->btJobEdit, Qt::LeftButton);
        auto* editor = w_->findChild<TF_EditJob*>(QStringLiteral("F_EditJob"));
        if (!editor) return QString();
        const QString op = editor->Edit4->text() + QLatin1Char('/') + QString::number(editor->fOpId);
        editor->close();
        return op;
    };
    const auto row = [this](int r) {
        const QSqlRecord rec = w_->QData->record(r);
        return rec.value(QStringLiteral("opr_name")).toString() + QLatin1Char('/') +
               rec.value(QStringLiteral("opr_id")).toString();
    };
    EXPECT_EQ(opened(), row(0));

    // Sorted anew by the tool (by id, descending): the cursor stays on its operation.
    test::OnToolDialog([](TF_DBGridSort* d) {
        for (std::size_t r = 0; r < d->ComboBox.size(); ++r) {
            const int item = r == 0 ? d->ComboBox[r]->findText(QStringLiteral("opr_id")) : 0;
            d->ComboBox[r]->setCurrentIndex(item);
            emit d->ComboBox[r]->activated(item);
        }
        if (d->Image[0]->arrowType() != Qt::DownArrow) QTest::mouseClick(d->Image[0], Qt::LeftButton);
        QTest::mouseClick(d->btOK, Qt::LeftButton);
    });
    w_->GridSort1->Sorting1->trigger();
    ASSERT_EQ(w_->QData->record(0).value(QStringLiteral("opr_id")).toInt(), 12);
    EXPECT_EQ(w_->DBGrid1->currentIndex().row(), 1);
    EXPECT_EQ(opened(), row(1));

    // Moved with the keyboard: the row the cursor went to.
    w_->DBGrid1->setFocus();
    QTest::keyClick(w_->DBGrid1, Qt::Key_Up);
    EXPECT_EQ(opened(), row(0));
}

// "..." lists the files of the import chosen: scripts for an SQL import.
TEST_F(EditDialog, TheFileDialogFiltersByTheImportKind) {
    QTest::mouseClick(w_->lbImport, Qt::LeftButton, {}, w_->lbImport->rect().center());
    ASSERT_TRUE(w_->pnImport->isVisible());
    for (const auto& [radio, filters] :
         {std::pair{w_->rbSQL, QStringList{QStringLiteral("*.sql (*.sql)"), QStringLiteral("*.* (*)")}},
          std::pair{w_->rbCSV, QStringList{QStringLiteral("*.csv (*.csv)"), QStringLiteral("*.txt (*.txt)"),
                                           QStringLiteral("*.* (*)")}}}) {
        QTest::mouseClick(radio, Qt::LeftButton);
        QStringList shown;
        test::OnModal<QFileDialog>([&shown](QFileDialog* d) { shown = d->nameFilters(); });
        QTest::mouseClick(w_->BitBtn1, Qt::LeftButton);
        EXPECT_EQ(shown, filters) << radio->text().toStdString();
    }
}

// The main window's command opens the dialog; after a change the Start
// dialog says that the data were modified.
TEST_F(EditDialog, MainWindowOpensItAndStartSeesTheChange) {
    w_->hide();
    TF_Graf graf(&e_);
    TF_Start start(&graf);
    graf.setStartDialog(&start);
    graf.setDataDialog(w_.get());
    auto* command = graf.findChild<QAction*>(QStringLiteral("imImport"));
    ASSERT_NE(command, nullptr);
    bool shown = false;
    test::OnModal<QDialog>([&](QDialog* d) {
        shown = d == w_.get();
        w_->fRestart = true;
    });
    command->trigger();
    EXPECT_TRUE(shown);

    QString modified;
    test::OnModal<TF_Start>([&](TF_Start* d) { modified = d->lbModify->text(); });
    graf.imStartAppClick();
    EXPECT_EQ(modified, QStringLiteral("The data has been modified"));
}

}  // namespace
}  // namespace merota
