/*
 * Builds and refills a scrolling list of radio rows, one for each sequence of a job that meets the
 * clicked sequence's node, and turns a checked row into a path choice. Init parses the badge name,
 * finds the operation's job and sequence through the engine, then reuses rows from earlier calls
 * or appends new ones, and hides the rows it does not need. Each radio is connected once, when it
 * is created, to RowChecked with its row index. rowNti maps that index to a sequence index, so a
 * reused row reports the sequence it carries now. RowChecked marks the path in the engine and
 * emits pathChosen.
 */
#include "ui/chart/netdialog.h"

#include "common/messagetable.h"
#include "engine/core/barname.h"
#include "engine/core/jobunit.h"
#include "engine/exchange/sourceedits.h"
#include "gantt/chartscene.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace merota {

namespace {
// A row's label: a click checks its radio.
class PathLabel : public QLabel {
public:
    // The label does not own the radio: both are children of rows_, so they live as long as the
    // list does.
    PathLabel(QRadioButton* radio, QWidget* parent) : QLabel(parent), radio_(radio) {}

protected:
    // click() goes through the radio's own handling, so the auto-exclusive rows uncheck each other
    // and toggled reaches RowChecked as if the radio itself had been clicked.
    void mousePressEvent(QMouseEvent*) override { radio_->click(); }

private:
    QRadioButton* radio_;
};
}  // namespace

TF_Net::TF_Net(TF_JobUnit* engine, QWidget* parent)
    : QDialog(parent),
      engine_(engine),
      messages_(new MessageTable(
          {{"1c", "Select input path"}, {"2c", "Select output path"}, {"3c", "Number of operations"}}, this)) {
    setObjectName(QStringLiteral("F_Net"));
    messages_->setObjectName(QStringLiteral("MsgList"));
    rows_ = new QWidget(this);
    rowLayout_ = new QVBoxLayout(rows_);
    rowLayout_->setContentsMargins(6, 3, 6, 3);
    rowLayout_->setSpacing(0);
    // The stretch is added before any row, and rows are inserted in front of it, so it stays last
    // and keeps the rows packed at the top.
    rowLayout_->addStretch(1);
    // More sequences than rows shown: the list scrolls.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("sbRows"));
    scroll_->setWidget(rows_);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 3);
    top->addWidget(scroll_);
}

bool TF_Net::Init(const QString& pSelectedName) {
    // Rows from an earlier call are hidden and their sequences reset to -1, so a row not refilled
    // below is invisible and RowChecked ignores it.
    for (QRadioButton* r : rb) r->hide();
    for (QLabel* l : lb) l->hide();
    rowNti.assign(rb.size(), -1);
    // The results are cleared first: on a false return they stay at 0, -1 and empty.
    fJob = 0;
    fJobi = fNti = -1;
    fBarName.clear();
    // The first character picks the direction: 'a' lists inputs, any other character lists
    // outputs.
    const bool input = pSelectedName.startsWith(QLatin1Char('a'));
    setWindowTitle(messages_->text(input ? QStringLiteral("1c") : QStringLiteral("2c")));
    TTaskDataRec d;
    // The badge name differs from its bar's name only in the first character, which is swapped for
    // 'j' before parsing; the empty check runs before mid(1).
    if (pSelectedName.isEmpty() || !ParseBarName(QLatin1Char('j') + pSelectedName.mid(1), d).ok()) return false;
    const TIndRec at = engine_->FindOpRec(d.op);
    // A negative sequence index means the operation is not in the loaded plan.
    if (at.nti < 0) return false;
    fBarName = QLatin1Char('j') + pSelectedName.mid(1);
    fJobi = at.jobi;
    const TJobRec& job = engine_->plan().fJobList[static_cast<std::size_t>(at.jobi)];
    fJob = job.id;
    const TNtRec& self = job.nt[static_cast<std::size_t>(at.nti)];
    // Each row names its sequence: colour and operation count alone left the
    // planner guessing which branch is which.
    const std::map<int, QString> names = SequenceNamesByArc(engine_->database(), job.id);
    std::size_t row = 0;
    for (std::size_t k = 0; k < job.nt.size(); ++k) {
        const TNtRec& nt = job.nt[k];
        // Inputs are the sequences whose end node b is the clicked sequence's start node a;
        // outputs are those whose start node a is its end node b.
        if (input ? nt.b != self.a : nt.a != self.b) continue;
        // row reaches rb.size() only when every existing row is in use: a new radio and label pair
        // is appended. Rows are never deleted, and later calls reuse them.
        if (row == rb.size()) {
            auto* line = new QHBoxLayout;
            auto* radio = new QRadioButton(rows_);
            radio->setObjectName(QStringLiteral("rb%1").arg(row + 1));
            auto* label = new PathLabel(radio, rows_);
            label->setObjectName(QStringLiteral("lb%1").arg(row + 1));
            line->addWidget(radio);
            line->addWidget(label, 1);
            rowLayout_->insertLayout(static_cast<int>(row), line);
            // The lambda captures the row index, not the sequence, so it stays valid when a later
            // Init puts another sequence on the row.
            const int r = static_cast<int>(row);
            connect(radio, &QRadioButton::toggled, this, [this, r](bool on) {
                if (on) RowChecked(r);
            });
            rb.push_back(radio);
            lb.push_back(label);
            rowNti.push_back(-1);
        }
        QRadioButton* radio = rb[row];
        QLabel* label = lb[row];
        {
            // Filling the list is not a choice.
            const QSignalBlocker block(radio);
            // An auto-exclusive radio that is checked cannot be unchecked with setChecked(false);
            // lifting exclusivity lets a row left checked by an earlier call be cleared.
            radio->setAutoExclusive(false);
            radio->setChecked(nt.selected == 1);
            radio->setAutoExclusive(true);
        }
        // Recorded last, so RowChecked reads the sequence this call put on the row.
        rowNti[row] = static_cast<int>(k);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, TChartScene::Color(static_cast<std::uint32_t>(nt.nt_color)));
        label->setPalette(pal);
        const auto name = names.find(nt.id);
        // Without a stored name, or with an empty one, the row falls back to the id: sequence 42
        // with 5 operations reads "#42  (Number of operations 5)" with the default message text.
        const QString sequence = name != names.end() && !name->second.isEmpty()
                                     ? name->second
                                     : QLatin1Char('#') + QString::number(nt.id);
        label->setText(sequence + QStringLiteral("  (") + messages_->text(QStringLiteral("3c")) + QLatin1Char(' ') +
                       QString::number(nt.op.size()) + QLatin1Char(')'));
        // The tooltip repeats the text, so the whole of it can still be read when it is wider than
        // the label.
        label->setToolTip(label->text());
        radio->setFixedHeight(kRowH);
        radio->show();
        label->show();
        ++row;
    }
    // At most kRowsShown rows set the height, and the rest scroll. With 3 rows the scroll area is
    // 3*22+6 = 72 px and the window 75; with 20 rows it is 12*22+6 = 270 and the window 273.
    const int shown = static_cast<int>(std::min<std::size_t>(row, kRowsShown));
    scroll_->setFixedHeight(shown * kRowH + 6);
    // The window ends 3 pixels below the last row shown.
    setFixedSize(kWidth, shown * kRowH + 6 + 3);
    return true;
}

void TF_Net::RowChecked(int row) {
    // A row index outside rowNti, or a row with no sequence, is ignored.
    if (row < 0 || static_cast<std::size_t>(row) >= rowNti.size() || rowNti[static_cast<std::size_t>(row)] < 0)
        return;
    fNti = rowNti[static_cast<std::size_t>(row)];
    // The engine is told first, then pathChosen carries the same job and sequence indices.
    engine_->MarkPathAt(fJobi, fNti);
    Q_EMIT pathChosen(fJobi, fNti);
}

}  // namespace merota
