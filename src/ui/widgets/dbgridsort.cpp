/*
 * Attaches a sort, filter and export tool to a data grid and serves as the tool's dialog. The
 * constructor builds two faces on one origin: six field and direction rows for sorting, and a
 * field, relation and value editor with a list for filtering. It then adds popup actions to the
 * grid and watches its header clicks and Ctrl keys. The widgets only mirror `core.rows` and
 * `core.filters`. `showFace` runs the sequence Init, read the current order, `exec`, Finalize, and
 * OK asks `core` to complete the SQL. `fQ` is looked up again through `findQuery` before most
 * actions, because the grid's model is read each time rather than kept.
 */
#include "ui/widgets/dbgridsort.h"

#include "common/messages.h"
#include "gridsort/gridhtml.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QSqlRecord>
#include <QStyle>
#include <QUrl>

namespace merota {

namespace {

// Suspends a widget's redraw for a scope, whatever happens in it.
class RedrawLock {
public:
    // Remembers the widget's previous updates state and restores that state rather than forcing
    // true, so a nested lock or an already frozen widget stays as it was.
    explicit RedrawLock(QWidget* w) : w_(w), was_(w->updatesEnabled()) { w_->setUpdatesEnabled(false); }
    ~RedrawLock() { w_->setUpdatesEnabled(was_); }
    RedrawLock(const RedrawLock&) = delete;
    RedrawLock& operator=(const RedrawLock&) = delete;

private:
    QWidget* w_;
    bool was_;
};

// Size is set in pixels, not points, so the text fits the fixed pixel geometry used for every
// widget here.
QFont Font(const char* family, int pixels, bool bold = false) {
    QFont f(QString::fromLatin1(family));
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

// Only a position is given; adjustSize then sizes the label to its text.
QLabel* Label(QWidget* parent, const char* text, int x, int y, const QColor& color, const QFont& font) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->move(x, y);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->adjustSize();
    return l;
}

}  // namespace

// The dialog's Qt parent is `owner`, so it is deleted with the owner; the grid only gets actions
// and an event filter.
TF_DBGridSort* TF_DBGridSort::Attach(QWidget* owner, QWidget* grid) {
    return new TF_DBGridSort(owner, grid);
}

TF_DBGridSort::TF_DBGridSort(QWidget* owner, QWidget* com) : QDialog(owner) {
    setObjectName(QStringLiteral("F_DBGridSort"));
    setWindowTitle(QStringLiteral("Sorting"));
    fFolder = QDir::currentPath();

    // The sort face and the filter face share origin (0,0); `showFace` shows one and hides the
    // other.
    Panel2 = new QWidget(this);
    Panel2->setGeometry(0, 0, 290, 169);
    Label(Panel2, "Sorting", 8, 4, QColor(0, 0, 255), Font("Tahoma", 11));
    // Rows are 23 px apart starting at y 25, so row 5 sits at 140 and fits the sort face's height
    // of 169.
    for (int r = 0; r < 6; ++r) {
        const int y = 25 + 23 * r;
        QComboBox* c = ComboBox[static_cast<std::size_t>(r)] = new QComboBox(Panel2);
        c->setObjectName(QStringLiteral("ComboBox%1").arg(r + 1));
        c->setGeometry(11, y, 143, 21);
        c->setFont(Font("Tahoma", 11));
        c->setMaxVisibleItems(20);
        // `activated` fires only on a user choice, so filling the boxes from `rowsToFace` does not
        // mark the order as changed.
        connect(c, &QComboBox::activated, this, [this, r](int item) {
            core.rows[static_cast<std::size_t>(r)].item = item;
            core.orderChanged = true;
        });
        QToolButton* i = Image[static_cast<std::size_t>(r)] = new QToolButton(Panel2);
        i->setObjectName(QStringLiteral("Image%1").arg(r + 1));
        i->setGeometry(157, y, 17, 19);
        i->setAutoRaise(true);
        // Each click flips the direction of that row, redraws its arrow and marks the order as
        // changed.
        connect(i, &QToolButton::clicked, this, [this, r] {
            TSortRow& row = core.rows[static_cast<std::size_t>(r)];
            row.desc = !row.desc;
            updateImage(r);
            core.orderChanged = true;
        });
    }

    Panel1 = new QWidget(this);
    Panel1->setGeometry(0, 0, 520, 210);
    Label(Panel1, "Filtering", 8, 4, QColor(0, 0, 255), Font("Tahoma", 11));
    Label(Panel1, "Field", 12, 21, QColor(128, 128, 128), Font("Arial", 11));
    Label(Panel1, "Relation", 189, 22, QColor(128, 128, 128), Font("Arial", 11));
    Label(Panel1, "Value", 302, 21, QColor(128, 128, 128), Font("Arial", 11));
    cbField = new QComboBox(Panel1);
    cbField->setObjectName(QStringLiteral("cbField"));
    cbField->setGeometry(11, 35, 173, 24);
    cbRelation = new QComboBox(Panel1);
    cbRelation->setObjectName(QStringLiteral("cbRelation"));
    cbRelation->setGeometry(187, 35, 111, 24);
    cbRelation->setFont(Font("Courier New", 13));
    // The relation list comes from `FilterRelations`; `Init` selects its first entry each time a
    // face opens.
    cbRelation->addItems(FilterRelations());
    edValue = new QLineEdit(Panel1);
    edValue->setObjectName(QStringLiteral("edValue"));
    edValue->setGeometry(301, 35, 126, 24);
    bbAdd = new QPushButton(QStringLiteral("+"), Panel1);
    bbAdd->setObjectName(QStringLiteral("bbAdd"));
    bbAdd->setGeometry(430, 35, 37, 24);
    bbAdd->setFont(Font("Arial", 16, true));
    // With auto-default off, pressing Enter in the value box does not trigger this button.
    bbAdd->setAutoDefault(false);
    connect(bbAdd, &QPushButton::clicked, this, &TF_DBGridSort::addFilter);
    BitBtn1 = new QPushButton(Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(467, 35, 37, 24);
    BitBtn1->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
    BitBtn1->setAutoDefault(false);
    connect(BitBtn1, &QPushButton::clicked, this, &TF_DBGridSort::deleteFilter);
    lsFilter = new QListWidget(Panel1);
    lsFilter->setObjectName(QStringLiteral("lsFilter"));
    lsFilter->setGeometry(11, 64, 492, 105);

    btOK = new QPushButton(QStringLiteral("OK"), this);
    btOK->setObjectName(QStringLiteral("btOK"));
    btOK->resize(75, 24);
    btOK->setFont(Font("Arial", 12, true));
    btOK->setAutoDefault(false);
    connect(btOK, &QPushButton::clicked, this, &TF_DBGridSort::btOKClick);

    auto action = [this](QAction*& a, const char* name, const char* text) {
        a = new QAction(QString::fromLatin1(text), this);
        a->setObjectName(QString::fromLatin1(name));
    };
    action(Sorting1, "Sorting1", "Sorting");
    action(Filtering1, "Filtering1", "Filtering");
    action(Export1, "Export1", "Export to HTML/Excel");
    action(RecordCount1, "RecordCount1", "Record count");
    action(ViewSQL1, "ViewSQL1", "View SQL");
    action(Refresh1, "Refresh1", "Refresh");
    // This menu item stays disabled; the filter face is opened from the key handler.
    Filtering1->setEnabled(false);  // reached with Ctrl+F or Ctrl+1
    connect(Sorting1, &QAction::triggered, this, &TF_DBGridSort::ShowModalSort);
    connect(Export1, &QAction::triggered, this, [this] {
        if (findQuery()) SaveHTML();
    });
    connect(RecordCount1, &QAction::triggered, this, &TF_DBGridSort::RecordCount);
    connect(ViewSQL1, &QAction::triggered, this, [this] {
        if (findQuery()) InformationBox(fQ->sql());
    });
    // Refresh closes and reopens the query so it runs again on the server.
    connect(Refresh1, &QAction::triggered, this, [this] {
        if (!findQuery()) return;
        fQ->close();
        fQ->open();
    });

    // When `com` is not a table view, the constructor stops here with `fDBGrid` null. The actions
    // then never reach a menu, and `findQuery`, `Init` and `SaveHTML` return false or empty.
    fDBGrid = qobject_cast<QTableView*>(com);
    if (!fDBGrid) {
        ErrorBox(QStringLiteral("Owner is not TDBGrid"));
        return;
    }
    auto separator = [this] {
        auto* s = new QAction(this);
        s->setSeparator(true);
        return s;
    };
    // The grid's own popup items (its actions) stay first.
    fDBGrid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // `addActions` appends, so these items follow any actions the grid already has.
    fDBGrid->addActions({Sorting1, Filtering1, separator(), Export1, separator(), RecordCount1, ViewSQL1,
                         separator(), Refresh1});
    // A click on any header section opens the sort face; the clicked column is not passed on.
    connect(fDBGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { ShowModalSort(); });
    fDBGrid->installEventFilter(this);
    findQuery();
}

// Reads the model again on each call, so `fQ` follows a grid whose model was replaced. It becomes
// null when the model is not a TGridQuery.
bool TF_DBGridSort::findQuery() {
    if (!fDBGrid) return false;
    fQ = qobject_cast<TGridQuery*>(fDBGrid->model());
    return fQ != nullptr;
}

// Walks the visual positions and maps each to its logical column, so moved columns come out in
// shown order. The field name falls back to the header title when the model is not a
// QSqlQueryModel.
std::vector<TGridColumn> TF_DBGridSort::gridColumns() const {
    std::vector<TGridColumn> columns;
    if (!fDBGrid || !fDBGrid->model()) return columns;
    const QHeaderView* header = fDBGrid->horizontalHeader();
    const auto* model = qobject_cast<const QSqlQueryModel*>(fDBGrid->model());
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        TGridColumn c;
        c.title = fDBGrid->model()->headerData(logical, Qt::Horizontal).toString();
        c.field = model ? model->record().fieldName(logical) : c.title;
        c.visible = !fDBGrid->isColumnHidden(logical);
        columns.push_back(c);
    }
    return columns;
}

// Must be matched by `Finalize`, as in `showFace` and `CountKey`. When `core.Init` fails, every
// field box is left empty and false is returned.
bool TF_DBGridSort::Init() {
    cbField->setCurrentIndex(-1);
    edValue->clear();
    if (!fDBGrid) return false;
    findQuery();
    const bool ok = core.Init(gridColumns(), fQ, fDBGrid->objectName());
    const QStringList items = ok ? core.fieldItems() : QStringList();
    for (QComboBox* c : ComboBox) {
        c->clear();
        c->addItems(items);
    }
    cbField->clear();
    cbField->addItems(items);
    cbRelation->setCurrentIndex(0);
    return ok;
}

void TF_DBGridSort::Finalize() {
    core.Finalize();
}

QString TF_DBGridSort::GetOrderByFields() {
    return core.GetOrderByFields();
}

// Down arrow means descending, up arrow ascending.
void TF_DBGridSort::updateImage(int r) {
    Image[static_cast<std::size_t>(r)]->setArrowType(core.rows[static_cast<std::size_t>(r)].desc ? Qt::DownArrow
                                                                                                : Qt::UpArrow);
}

// `setCurrentIndex` does not emit `activated`, so this copy leaves `orderChanged` alone.
void TF_DBGridSort::rowsToFace() {
    for (int r = 0; r < 6; ++r) {
        ComboBox[static_cast<std::size_t>(r)]->setCurrentIndex(core.rows[static_cast<std::size_t>(r)].item);
        updateImage(r);
    }
}

// The OK button sits 6 px from the right and 3 px from the bottom; on the sort face that is
// 290−6−75 = 209, 169−3−24 = 142. The order is read from the query only after `Init` and a reset,
// and only when `core` parsed it. Both change flags are cleared after the faces are filled, so
// they record only edits made during `exec`. `Finalize` runs whether the dialog was accepted or
// rejected.
void TF_DBGridSort::showFace(bool sort) {
    Panel2->setVisible(sort);
    Panel1->setVisible(!sort);
    const QSize size = sort ? QSize(290, 169) : QSize(520, 210);
    setFixedSize(size);
    btOK->move(size.width() - 6 - btOK->width(), size.height() - 3 - btOK->height());
    btOK->setEnabled(sort || !core.filters.empty());
    Init();
    core.ResetSortRows();
    if (fDBGrid && core.parsed()) core.ReadOrderToRows();
    rowsToFace();
    core.orderChanged = false;
    core.filterChanged = false;
    if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
    exec();
    Finalize();
}

void TF_DBGridSort::ShowModalSort() {
    showFace(true);
}

void TF_DBGridSort::ShowModalFilter() {
    showFace(false);
}

// The change flag is set once `CanAddFilter` passes, even if `AddFilterEntry` then declines. The
// list shows core's display text of the newest entry, so the list and `core.filters` stay in the
// same order.
void TF_DBGridSort::addFilter() {
    const QString field = cbField->currentText();
    const QString relation = cbRelation->currentText();
    QString value = edValue->text();
    if (!core.CanAddFilter(field, relation, value)) return;
    core.filterChanged = true;
    if (!core.AddFilterEntry(field, relation, value)) return;
    edValue->setText(value);
    lsFilter->addItem(core.filters.back().display());
    btOK->setEnabled(true);
}

// With a selected item, only that entry is removed; otherwise -1 goes to core and the whole list
// is cleared to match. OK is enabled so that removing filters can still be applied.
void TF_DBGridSort::deleteFilter() {
    btOK->setEnabled(true);
    const int row = lsFilter->currentRow();
    const bool one = row >= 0 && lsFilter->currentItem() && lsFilter->currentItem()->isSelected();
    core.DeleteFilterEntry(one ? row : -1);
    if (one)
        delete lsFilter->takeItem(row);
    else
        lsFilter->clear();
}

// Without a query the dialog is rejected. The pending non-input events are processed so the wait
// cursor shows before a possibly long open. The query is reopened only when `CompleteSQL` reports
// a change or the query is closed. A failed open leaves the dialog open.
void TF_DBGridSort::btOKClick() {
    if (!fQ) {
        reject();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const bool changed = core.CompleteSQL();
    bool ok = true;
    if (changed || !fQ->isOpen()) ok = fQ->open();
    QApplication::restoreOverrideCursor();
    if (ok) accept();
}

// Redraw is frozen while the HTML is built from the query. Afterwards the current cell is restored
// only if its row still exists. The HTML is returned even when saving it failed.
QString TF_DBGridSort::SaveHTML() {
    if (!fDBGrid || !fQ) return QString();
    const QModelIndex keep = fDBGrid->currentIndex();
    QString html;
    QString error;
    bool saved = false;
    {
        RedrawLock lock(fDBGrid);
        html = GridHtml(gridColumns(), *fQ);
        saved = SaveGridHtml(html, fFolder, &error);
    }
    if (!saved) {
        ErrorBox(error);
    } else if (QuestionBox(QStringLiteral("Save to \"table-html.xls\" file - OK\r\nDo You want show expoted file?"))) {
        // Opens the file named by `kHtmlFileName` in `fFolder`, the folder the save wrote to.
        QDesktopServices::openUrl(QUrl::fromLocalFile(QDir(fFolder).filePath(QString::fromLatin1(kHtmlFileName))));
    }
    if (keep.isValid() && keep.row() < fQ->rowCount()) fDBGrid->setCurrentIndex(keep);
    return html;
}

// Fetches every batch first, because a query model's `rowCount` counts only the rows fetched so
// far.
void TF_DBGridSort::RecordCount() {
    if (!findQuery() || !fQ->isOpen()) return;
    const QModelIndex keep = fDBGrid->currentIndex();
    int n = 0;
    {
        RedrawLock lock(fDBGrid);
        while (fQ->canFetchMore()) fQ->fetchMore();
        n = fQ->rowCount();
    }
    if (keep.isValid()) fDBGrid->setCurrentIndex(keep);
    InformationBox(QStringLiteral("Recod count: ") + QString::number(n));
}

// Counts through `core` between `Init` and `Finalize`; `cached` only chooses the wording of the
// message.
void TF_DBGridSort::CountKey() {
    if (!Init()) return;
    bool cached = false;
    const int n = core.CountRecords(&cached);
    Finalize();
    InformationBox((cached ? QStringLiteral("Cashed record count: ") : QStringLiteral("Record count: ")) +
                   QString::number(n));
}

// The clipboard is set to empty text when the query is closed or no cell is current. The key
// handler calls this only after checking `fQ`.
void TF_DBGridSort::CopyLine() {
    QString text;
    const QModelIndex current = fDBGrid->currentIndex();
    if (fQ->isOpen() && current.isValid()) text = GridLineText(gridColumns(), *fQ, current.row());
    QApplication::clipboard()->setText(text);
    InformationBox(QStringLiteral("Line copy to clipboard - OK"));
}

// Handles only Ctrl key presses on the grid; other events go to QDialog. Ctrl+C returns false so
// the grid still does its own copy, the listed shortcuts are consumed, and any other Ctrl key
// passes through.
bool TF_DBGridSort::eventFilter(QObject* watched, QEvent* event) {
    if (watched != fDBGrid || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!(key->modifiers() & Qt::ControlModifier)) return false;
    findQuery();
    switch (key->key()) {
        case Qt::Key_C:
            SaveHTML();
            return false;  // the grid copies as well
        case Qt::Key_F:
        case Qt::Key_1:
            ShowModalFilter();
            return true;
        case Qt::Key_S:
        case Qt::Key_3:
            if (fQ) InformationBox(TGridSortCore::SqlWithParams(*fQ));
            return true;
        case Qt::Key_N:
        case Qt::Key_2:
            if (fQ) CountKey();
            return true;
        case Qt::Key_L:
        case Qt::Key_4:
            if (fQ) CopyLine();
            return true;
        default:
            return false;
    }
}

}  // namespace merota
