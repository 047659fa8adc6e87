#pragma once
// Widget-test help for the grid tool's modal dialog.

#include "ui/widgets/dbgridsort.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace merota::test {

// Runs `f` on the grid tool's dialog once it is shown modally, then closes it.
inline void OnToolDialog(std::function<void(TF_DBGridSort*)> f) {
    QTimer::singleShot(50, [f] {
        auto* d = qobject_cast<TF_DBGridSort*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "the grid tool's dialog is not shown";
            if (QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
            return;
        }
        f(d);
        if (d->isVisible()) d->reject();
    });
}

}  // namespace merota::test
