#pragma once
// The built-in help: how the chart window is used, shown without blocking.

#include <QDialog>

namespace merota {

class THelpPage : public QDialog {
    Q_OBJECT
public:
    explicit THelpPage(QWidget* parent = nullptr);
    static QString Text();  // the page, as Markdown
};

}  // namespace merota
