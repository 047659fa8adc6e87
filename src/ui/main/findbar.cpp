/*
 * Finds a plan's jobs by a typed name or number and steps through them from a toolbar.
 * FindJobMatches ranks the jobs into exact and partial hits. TFindBar::FindNext builds that list
 * again on every call and walks it from the position after the last job it reached. It hands each
 * id to the goTo callback until one is accepted, and the position starts over when the trimmed
 * text changes.
 */
#include "ui/main/findbar.h"

#include "engine/core/jobunit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <utility>

namespace merota {

std::vector<std::int32_t> FindJobMatches(const TF_JobUnit& engine, const QString& text) {
    const QString t = text.trimmed();
    // Blank text matches nothing, so FindNext then shows an empty result.
    if (t.isEmpty()) return {};
    bool isNumber = false;
    const int number = t.toInt(&isNumber);
    std::vector<std::pair<int, std::int32_t>> hits;  // (0 exact, 1 part of the name; job id)
    for (const TJobRec& j : engine.plan().fJobList) {
        const QString name = j.name.toQString();
        // A number equal to the id, or a whole name equal to the text, is an exact hit; otherwise
        // a name that contains the text is a partial one. Example: "12" gives (0,12) for job 12
        // and (1,7) for job 7 named "A12".
        if ((isNumber && j.id == number) || name.compare(t, Qt::CaseInsensitive) == 0)
            hits.emplace_back(0, j.id);
        else if (name.contains(t, Qt::CaseInsensitive))
            hits.emplace_back(1, j.id);
    }
    // The pairs sort by group first, then by id, so the example gives the ids 12, 7.
    std::sort(hits.begin(), hits.end());
    std::vector<std::int32_t> ids;
    ids.reserve(hits.size());
    for (const auto& h : hits) ids.push_back(h.second);
    return ids;
}

TFindBar::TFindBar(const TF_JobUnit& engine, std::function<bool(std::int32_t)> goTo, QWidget* parent)
    : QToolBar(QStringLiteral("Find"), parent), e_(engine), goTo_(std::move(goTo)) {
    setObjectName(QStringLiteral("FindBar"));
    setMovable(false);
    addWidget(new QLabel(QStringLiteral(" Find job: "), this));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("edFind"));
    edit_->setPlaceholderText(QStringLiteral("name or number"));
    edit_->setClearButtonEnabled(true);
    edit_->setMaximumWidth(260);
    addWidget(edit_);
    QAction* next = addAction(QStringLiteral("Next"));
    next->setObjectName(QStringLiteral("btFindNext"));
    next->setToolTip(QStringLiteral("Find the next job (F3)"));
    result_ = new QLabel(this);
    result_->setObjectName(QStringLiteral("lbFindResult"));
    addWidget(result_);
    QAction* close = addAction(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("btFindClose"));
    close->setToolTip(QStringLiteral("Close the find bar"));
    connect(edit_, &QLineEdit::returnPressed, this, &TFindBar::FindNext);
    connect(next, &QAction::triggered, this, &TFindBar::FindNext);
    connect(close, &QAction::triggered, this, &QWidget::hide);
    // The bar starts hidden; Open shows it.
    hide();
}

void TFindBar::Open() {
    show();
    edit_->setFocus(Qt::ShortcutFocusReason);
    edit_->selectAll();
}

QString TFindBar::Result() const { return result_->text(); }

bool TFindBar::FindNext() {
    const QString text = edit_->text().trimmed();
    // A new text starts at its best match, because lastPos_ -1 makes the first index tried 0.
    if (text != lastText_) {
        lastText_ = text;
        lastPos_ = -1;
    }
    const std::vector<std::int32_t> ids = FindJobMatches(e_, text);
    const int n = static_cast<int>(ids.size());
    // Each match is tried at most once, starting after lastPos_ and wrapping: with lastPos_ 2 and
    // three matches, k = 1 gives index 0. If goTo rejects every match, lastPos_ keeps its value.
    for (int k = 1; k <= n; ++k) {
        const int pos = (lastPos_ + k) % n;
        if (!goTo_(ids[static_cast<std::size_t>(pos)])) continue;
        lastPos_ = pos;
        result_->setText(QStringLiteral(" %1 of %2").arg(pos + 1).arg(n));
        return true;
    }
    result_->setText(text.isEmpty() ? QString() : QStringLiteral(" not in the plan"));
    return false;
}

}  // namespace merota
