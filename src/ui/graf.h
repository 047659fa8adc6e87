#pragma once
// TF_Graf: the main window. It owns the database connection and starts the
// program's work on its first activation.

#include "common/messagetable.h"
#include "db/connection.h"

#include <QLabel>
#include <QMainWindow>

namespace merota {

class TF_JobUnit;

class TF_Graf : public QMainWindow {
    Q_OBJECT
public:
    TF_Graf(TF_JobUnit* engine, QWidget* parent = nullptr);
    ~TF_Graf() override;

    MessageTable& messages() { return *messages_; }
    Connection& connection() { return connection_; }

    // Program folder: the working directory at creation, with a trailing "/".
    QString fPath;
    QString fPathLog;
    bool fFirst = true;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The steps of the first activation; a failure that ends the program throws FatalError.
    void FirstActivation();

    TF_JobUnit* engine_;
    MessageTable* messages_;
    Connection connection_;
    QLabel* status_;
};

}  // namespace merota
