#pragma once
// The rows a data maintenance editor follows: the data dialog's grid, on the
// operations view for the job editor and on the workplaces view for the
// machine editor. The editors read the current row, step the grid's cursor
// and reopen the grid after their writes; TViewRows does it for a table view
// over a query model.

#include <QAbstractItemView>
#include <QPointer>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>

#include <functional>
#include <utility>

namespace merota {

class TDataRows {
public:
    virtual ~TDataRows() = default;
    // The current row; an empty record when there is none.
    virtual QSqlRecord current() const = 0;
    // One row back (-1) or on (+1); nothing past either end.
    virtual void move(int delta) = 0;
    // Closes and reopens the rows and moves to the row whose `keyField` is
    // `id` (when id > 0 and such a row exists).
    virtual void reopen(const QString& keyField, int id) = 0;
};

// A view whose model is a QSqlQueryModel (or one derived from it); `reopen`
// runs the view's query again (select() of a table model, open() of a grid query).
class TViewRows : public TDataRows {
public:
    TViewRows(QAbstractItemView* view, std::function<void()> reopen) : view_(view), reopen_(std::move(reopen)) {}

    QSqlRecord current() const override {
        const QSqlQueryModel* m = model();
        if (!m || !view_->currentIndex().isValid()) return {};
        return m->record(view_->currentIndex().row());
    }
    void move(int delta) override {
        const QSqlQueryModel* m = model();
        if (!m) return;
        const int row = view_->currentIndex().isValid() ? view_->currentIndex().row() + delta : 0;
        if (row < 0 || row >= m->rowCount()) return;
        setRow(row);
    }
    void reopen(const QString& keyField, int id) override {
        if (reopen_) reopen_();
        QSqlQueryModel* m = model();
        if (!m || id <= 0) return;
        while (m->canFetchMore()) m->fetchMore();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->record(r).value(keyField).toInt() == id) {
                setRow(r);
                return;
            }
    }

private:
    QSqlQueryModel* model() const { return view_ ? qobject_cast<QSqlQueryModel*>(view_->model()) : nullptr; }
    void setRow(int row) {
        const int column = std::max(0, view_->currentIndex().column());
        view_->setCurrentIndex(view_->model()->index(row, column));
    }
    QPointer<QAbstractItemView> view_;
    std::function<void()> reopen_;
};

}  // namespace merota
