#pragma once
// The panel a new user meets on an empty plan: what the program is, a way to
// data (generated or imported) and the Start; with data, what to do next.
// It sits over the chart and is hidden while a plan is on it.

#include <QFrame>
#include <QSqlDatabase>
#include <QString>

class QLabel;
class QPushButton;

namespace merota {

// Rows of the source tables a plan is made of.
struct SourceDataCounts {
    int jobs = 0;
    int operations = 0;
    int workplaces = 0;
    bool any() const { return jobs > 0 || operations > 0 || workplaces > 0; }
};
// Counted on `db`; all zero when the tables cannot be read.
SourceDataCounts CountSourceData(const QSqlDatabase& db);
// "500 jobs, 5,536 operations, 300 workplaces".
QString SourceDataText(const SourceDataCounts& counts);

class TStartPanel : public QFrame {
    Q_OBJECT
public:
    explicit TStartPanel(QWidget* parent);

    // What the panel says about the data (none: the ways to get some).
    void setData(const SourceDataCounts& counts);
    // A line above the advice, e.g. what a generator just made; empty hides it.
    void setNews(const QString& text);

    QPushButton* btGenerate;
    QPushButton* btImport;
    QPushButton* btStart;
    QLabel* lbNews;
    QLabel* lbNext;

signals:
    void generateClicked();
    void importClicked();
    void startClicked();

protected:
    // Keeps the panel centred over its parent.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void place();
};

}  // namespace merota
