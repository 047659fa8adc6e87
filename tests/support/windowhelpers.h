#pragma once
// Widget-test help for the main window.

#include "engine/core/jobunit.h"
#include "ui/main/graf.h"
#include "ui/scheduling/startdialog.h"

#include <QDate>
#include <QTime>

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

}  // namespace merota::test
