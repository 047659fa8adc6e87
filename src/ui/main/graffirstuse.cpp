// The main window's way from an empty data folder to a plan: the start panel,
// the test data generated in place, the source data read again without a
// restart, and a start-up that failed on the data explained by the data check.
#include "ui/main/graf.h"

#include "common/fatal.h"
#include "common/messages.h"
#include "engine/core/jobunit.h"
#include "engine/exchange/testdata.h"
#include "engine/statistics/planreport.h"
#include "ui/chart/chartview.h"
#include "ui/editors/editdialog.h"
#include "ui/main/startpanel.h"
#include "ui/widgets/busycursor.h"

#include <QPushButton>
#include <QStatusBar>

namespace merota {

void TF_Graf::createStartPanel() {
    startPanel_ = new TStartPanel(chart_);
    startPanel_->hide();
    connect(startPanel_, &TStartPanel::generateClicked, this, &TF_Graf::GenerateTestDataClick);
    connect(startPanel_, &TStartPanel::importClicked, this, [this] {
        imImportClick();
        UpdateStartPanel();
    });
    connect(startPanel_, &TStartPanel::startClicked, this, &TF_Graf::imStartAppClick);
}

void TF_Graf::UpdateStartPanel() {
    if (!startPanel_) return;
    // Before the first activation there is no database to ask, and during a
    // Start the chart is about to change.
    const bool empty = engine_->plan().fSchedule.jobcnt <= 0;
    if (!empty || fFirst || !connection_.isOpen()) {
        startPanel_->hide();
        return;
    }
    startPanel_->setData(CountSourceData(connection_.db()));
    startPanel_->show();
    startPanel_->raise();
}

void TF_Graf::GenerateTestDataClick() {
    if (fStartGanttNow || !connection_.isOpen()) return;
    if (CountSourceData(connection_.db()).any() &&
        !QuestionBox(QStringLiteral("Replace the source data (jobs, operations, workplaces) with generated test data?")))
        return;
    bool made = false;
    {
        BusyCursor busy;
        try {
            InOneGeneratorTransaction(*engine_, QStringLiteral("generate big"), [this] {
                TestDataRandom random;
                engine_->BigGen_Days();
                engine_->BigGen_machines();
                engine_->BigGen_Jobs(random);
            });
            made = true;
        } catch (const CommandAborted&) {
            // The generator showed its error.
        }
    }
    clearProgress();
    if (!made) return;
    ReloadSourceData();
    const QString news = QStringLiteral("Generated: %1.").arg(SourceDataText(CountSourceData(connection_.db())));
    statusBar()->showMessage(news, 15000);
    if (startPanel_) startPanel_->setNews(news);
    UpdateStartPanel();
}

bool TF_Graf::ReloadSourceData() {
    // What a program run reads from the source tables once: the day types, the
    // job windows, the workplaces and the working tables the Start copies.
    engine_->SourceTablesChanged();
    bool ok = true;
    try {
        engine_->StartUp();
    } catch (const CommandAborted&) {
        ok = false;
    }
    ReloadWorkplaces();
    if (F_Edit) F_Edit->fRestart = false;
    MyRefresh();
    return ok;
}

// Error boxes of the start-up wait, so that the data check can name the cause
// first; everything else is shown as it comes.
class TF_Graf::HeldStartupErrors : public MessageSink {
public:
    bool show(BoxKind kind, const QString& text) override {
        if (kind == BoxKind::Error) {
            held << text;
            return false;
        }
        return previous->show(kind, text);
    }
    std::shared_ptr<MessageSink> previous;
    QStringList held;
};

TF_Graf::StartupErrorGuard::StartupErrorGuard() : sink_(std::make_shared<HeldStartupErrors>()) {
    sink_->previous = setMessageSink(sink_);
}

TF_Graf::StartupErrorGuard::~StartupErrorGuard() { release(); }

QStringList TF_Graf::StartupErrorGuard::release() {
    if (!sink_) return {};
    setMessageSink(sink_->previous);
    const QStringList held = sink_->held;
    sink_.reset();
    return held;
}

void TF_Graf::ExplainStartupErrors(const QStringList& errors) {
    if (errors.isEmpty()) return;
    auto recorder = std::make_shared<RecordingSink>();
    {
        ScopedMessageSink guard(recorder);
        BusyCursor busy;
        try {
            engine_->CopyData(0);
            engine_->InitCPM(0);
            engine_->ValidData(fPath);
        } catch (const CommandAborted&) {
        }
    }
    QStringList findings;
    for (const RecordingSink::Box& box : recorder->boxes) findings << ReadableFindings(box.text).trimmed();
    QString text = QStringLiteral("Merota could not build the plan from the source data.\n\n");
    if (!findings.isEmpty())
        text += QStringLiteral("The data check found:\n%1\n\n").arg(findings.join(QLatin1Char('\n')));
    text += QStringLiteral("At start-up: %1\n\n").arg(errors.join(QLatin1Char('\n')));
    text += QStringLiteral("Open the data dialog (File \u2192 Imported data ...) to mend the data?");
    if (QuestionBox(text)) imImportClick();
}

}  // namespace merota
