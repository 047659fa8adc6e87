#pragma once
// Widget-test help for the grid tool's modal dialog.

#include "ui/widgets/dbgridsort.h"
#include "windowhelpers.h"

#include <functional>

namespace merota::test {

// Runs `f` on the grid tool's dialog once it is shown modally, then closes it.
inline void OnToolDialog(std::function<void(TF_DBGridSort*)> f) { OnModal<TF_DBGridSort>(std::move(f)); }

}  // namespace merota::test
