#pragma once
// Widget-test help: the main window, and waiting for a dialog or a state
// instead of for a guessed delay.

#include "engine/core/jobunit.h"
#include "ui/main/graf.h"
#include "ui/scheduling/startdialog.h"

#include <QApplication>
#include <QDate>
#include <QDialog>
#include <QElapsedTimer>
#include <QTime>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace merota::test {

// The main window over an engine whose Start has already run (no start-up of
// its own), its Start dialog at `date` 00:00, shown.
inline std::unique_ptr<TF_Graf> ShowReadyWindow(TF_JobUnit& e, TF_Start& start, QDate date) {
    auto graf = std::make_unique<TF_Graf>(&e);
    graf->fFirst = false;
    graf->setStartDialog(&start);
    start.dtDate->setDate(date);
    start.ShTime->setTime(QTime(0, 0));
    graf->show();
    return graf;
}

// Asks `ready` every 10 ms while an event loop runs (a modal dialog's, or the
// one long work lets in between its steps) and runs `act` once, the first time
// it holds. Arm it before the command; destroying it stops the asking.
class WhenReady {
public:
    WhenReady(std::function<bool()> ready, std::function<void()> act) {
        poll_.setInterval(10);
        QObject::connect(&poll_, &QTimer::timeout, [this, ready = std::move(ready), act = std::move(act)] {
            if (fired_ || !ready()) return;
            fired_ = true;
            poll_.stop();
            act();
        });
        poll_.start();
    }
    bool fired() const { return fired_; }

private:
    QTimer poll_;
    bool fired_ = false;
};

// Runs `act` on the dialog of type D as soon as it is the active modal widget,
// then rejects it if it is still open. Arm it before the command that opens
// the dialog. A dialog that has not shown within `timeoutMs` fails the test,
// and a modal widget standing in its place is closed, so the test cannot hang.
template <class D>
void OnModal(std::function<void(D*)> act, int timeoutMs = 20000) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(10);
    QElapsedTimer clock;
    clock.start();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, timeoutMs, act = std::move(act)] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* d = qobject_cast<D*>(modal);
        if (!d && clock.elapsed() < timeoutMs) return;
        poll->stop();
        poll->deleteLater();
        if (!d) {
            ADD_FAILURE() << D::staticMetaObject.className() << " was not shown within " << timeoutMs << " ms";
            if (modal) modal->close();
            return;
        }
        act(d);
        if (d->isVisible()) d->reject();
    });
    poll->start();
}

}  // namespace merota::test
