/*
 * Implements the imported-data dialog: a combo of source tables, an editable grid over the chosen
 * table's view, an import panel that can be shown or hidden, and actions for clearing, generating
 * test data, exporting and opening the job and machine editors. TSourceGridQuery lets only the
 * chosen table's own columns be edited; it writes each edit by the row's key and reopens
 * afterwards. Across each reopening the dialog keeps the grid on its row: it remembers the key
 * before the model resets and looks for it again afterwards. Actions that can change the tables
 * set fRestart, which tells the next Start to read the tables again.
 */
#include "ui/editors/editdialog.h"
#include "ui/widgets/busycursor.h"

#include "common/fatal.h"
#include "common/messages.h"
#include "db/settings.h"
#include "engine/core/jobunit.h"
#include "ui/widgets/datarows.h"
#include "ui/widgets/datedelegate.h"
#include "ui/widgets/dbgridsort.h"
#include "ui/editors/editjob.h"
#include "ui/editors/editmachine.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSqlField>
#include <QSqlRecord>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace merota {

namespace {

// The separators of the list, in order; the last item (empty) reads every
// line as one value.
const char* const kSeparators[] = {";", "|", "tabulator", "#", "^", ",", ""};
// Index 5 of kSeparators, the comma; FormActivate selects it on the first show.
constexpr int kDefaultSeparator = 5;

// A 20 by 20 icon drawn on a transparent background: a filled rectangle split by two horizontal
// lines and one vertical line.
QPixmap TablePicture() {
    QPixmap p(20, 20);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QColor(0, 0, 128));
    g.setBrush(QColor(255, 255, 220));
    g.drawRect(1, 2, 17, 15);
    g.drawLine(1, 7, 18, 7);
    g.drawLine(1, 12, 18, 12);
    g.drawLine(8, 2, 8, 17);
    return p;
}

QLabel* Link(const QString& text, QWidget* parent, const char* name) {
    // The anchor makes the text a link; linkActivated fires on a click, and since external links
    // are not opened, "#" leads nowhere.
    auto* l = new QLabel(QStringLiteral("<a href=\"#\">") + text + QStringLiteral("</a>"), parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return l;
}

}  // namespace

void TDblClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base class handles the event first, then the signal fires.
    QLabel::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

bool TSourceGridQuery::ownColumn(int column) const {
    // Without a table, or with a table that has no key, nothing is editable. An empty prefix makes
    // every column the table's own. Otherwise a column belongs to the table when its name starts
    // with the prefix, ignoring case: with prefix "x_", "X_name" is editable and "y_name" is not.
    if (!table_ || table_->key.isEmpty()) return false;
    const QString name = record().fieldName(column);
    const QString prefix = table_->prefix();
    return prefix.isEmpty() || name.startsWith(prefix, Qt::CaseInsensitive);
}

Qt::ItemFlags TSourceGridQuery::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = TGridQuery::flags(index);
    // Editability is added to whatever the base model allows, and only for the table's own
    // columns.
    if (index.isValid() && ownColumn(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool TSourceGridQuery::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only edits to the table's own columns are written, and a row must carry the key column so
    // the update can find its row.
    if (role != Qt::EditRole || !index.isValid() || !ownColumn(index.column())) return false;
    const QSqlRecord rec = record(index.row());
    const int keyColumn = rec.indexOf(table_->key);
    if (keyColumn < 0) return false;
    // Writing back an equal value does nothing: no signal, no database write.
    if (rec.value(index.column()) == value) return false;
    // Emitted before the write, so fRestart is set even when the update then fails.
    emit editing();
    QString error;
    if (!UpdateTableValue(database(), *table_, rec.value(keyColumn), rec.fieldName(index.column()), value,
                          &error)) {
        ErrorBox(error);
        return false;
    }
    // The rows are read again once the editor has closed; the current cell stays.
    QTimer::singleShot(0, this, [this] { open(); });
    return true;
}

// The foreground colour is decided only for horizontal titles and only when a table is set; every
// other request goes to the base model.
QVariant TSourceGridQuery::headerData(int section, Qt::Orientation orientation, int role) const {
    // Columns of a joined table are titled in gray: they are shown, not edited.
    if (role == Qt::ForegroundRole && orientation == Qt::Horizontal && table_) {
        const QString prefix = table_->prefix();
        // Here the test is "contains", not "starts with" as in ownColumn, and an empty prefix
        // grays no column.
        if (!prefix.isEmpty() && !record().fieldName(section).contains(prefix, Qt::CaseInsensitive))
            return QColor(Qt::gray);
    }
    return TGridQuery::headerData(section, orientation, role);
}

TF_Edit::TF_Edit(TF_JobUnit* engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("F_Edit"));
    setWindowTitle(QStringLiteral("Imported data"));
    setModal(true);
    // Ends with a slash, so the export folder name can be appended directly.
    fPath = QDir::currentPath() + QLatin1Char('/');
    Txt = new MessageTable({{"1m", "File not exists"},
                            {"2m", "Table is not selected"},
                            {"3m", "Do you want to clear table?"},
                            {"4m", "Import errors, file"},
                            {"5m", "Do you want to generate new datas for testing?"},
                            {"7m", "Do you want delete record? "},
                            {"8m", "Workplace is linked to operations"}},
                           this);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setFixedHeight(102);
    Label1 = new TDblClickLabel(QStringLiteral("Table name"), top);
    Label1->setObjectName(QStringLiteral("Label1"));
    cb1 = new QComboBox(top);
    cb1->setObjectName(QStringLiteral("cb1"));
    // The first, empty entry stands for no table.
    cb1->addItem(QString());
    for (const SourceTable& t : SourceTables()) cb1->addItem(t.entryText());
    cb1->setMinimumWidth(150);
    // activated fires only on the planner's choice, not on setCurrentIndex, so selectTable calls
    // cb1Change itself.
    connect(cb1, &QComboBox::activated, this, [this] { cb1Change(); });
    Image1 = new TDblClickLabel(top);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(TablePicture());
    Label2 = new QLabel(top);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    Label2->setStyleSheet(QStringLiteral("color: #000080"));
    connect(Label1, &TDblClickLabel::doubleClicked, this, &TF_Edit::Label1DblClick);
    connect(Image1, &TDblClickLabel::doubleClicked, this, &TF_Edit::Image1DblClick);

    // Every button made here leaves auto-default off, so none becomes the default button when it
    // gets focus, and each is connected to its slot here.
    auto button = [this, top](QPushButton*& b, const char* name, const char* text, void (TF_Edit::*slot)()) {
        b = new QPushButton(QString::fromLatin1(text), top);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
    };
    button(Button1, "Button1", "Clear table", &TF_Edit::Button1Click);
    button(Button2, "Button2", "Generate data", &TF_Edit::Button2Click);
    button(btJobEdit, "btJobEdit", "Job edit", &TF_Edit::btJobEditClick);
    button(btMachineEdit, "btMachineEdit", "Machine edit", &TF_Edit::btMachineEditClick);
    // Clearing waits for a table to be chosen; the two editor buttons wait for setEditorHooks to
    // supply callbacks.
    Button1->setEnabled(false);
    btJobEdit->setEnabled(false);
    btMachineEdit->setEnabled(false);
    lbImport = Link(QStringLiteral("Import"), top, "lbImport");
    lbExport = Link(QStringLiteral("Export all tables"), top, "lbExport");
    connect(lbImport, &QLabel::linkActivated, this, [this] { lbImportClick(); });
    connect(lbExport, &QLabel::linkActivated, this, [this] { lbExportClick(); });

    auto* row1 = new QHBoxLayout;
    row1->addWidget(Label1);
    row1->addWidget(cb1);
    row1->addWidget(Image1);
    row1->addSpacing(12);
    row1->addWidget(Button1);
    row1->addStretch(1);
    row1->addWidget(lbImport);
    row1->addSpacing(12);
    row1->addWidget(lbExport);
    // The longer help texts scroll inside the panel's fixed height.
    auto* help = new QScrollArea(top);
    help->setFrameShape(QFrame::NoFrame);
    help->setWidgetResizable(true);
    help->setWidget(Label2);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(help, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btJobEdit);
    buttons->addWidget(btMachineEdit);
    buttons->addWidget(Button2);
    buttons->addStretch(1);
    row2->addLayout(buttons);
    auto* topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(6, 4, 6, 2);
    topLayout->addLayout(row1);
    topLayout->addLayout(row2, 1);

    pnImport = new QWidget(this);
    pnImport->setObjectName(QStringLiteral("pnImport"));
    rbCSV = new QRadioButton(QStringLiteral("CSV file"), pnImport);
    rbCSV->setObjectName(QStringLiteral("rbCSV"));
    rbCSV->setChecked(true);
    rbSQL = new QRadioButton(QStringLiteral("SQL file"), pnImport);
    rbSQL->setObjectName(QStringLiteral("rbSQL"));
    // Both radios go to the same handler, which reads the state of the pair rather than which one
    // was clicked.
    connect(rbCSV, &QRadioButton::clicked, this, &TF_Edit::rbSQLClick);
    connect(rbSQL, &QRadioButton::clicked, this, &TF_Edit::rbSQLClick);
    edFile = new QLineEdit(pnImport);
    edFile->setObjectName(QStringLiteral("edFile"));
    edFile->setReadOnly(true);
    edFile->setMinimumWidth(300);
    BitBtn1 = new QPushButton(QStringLiteral("..."), pnImport);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setAutoDefault(false);
    BitBtn1->setFixedWidth(30);
    connect(BitBtn1, &QPushButton::clicked, this, &TF_Edit::BitBtn1Click);
    cbSep = new QComboBox(pnImport);
    cbSep->setObjectName(QStringLiteral("cbSep"));
    for (const char* s : kSeparators) cbSep->addItem(QString::fromLatin1(s));
    cbFirst = new QCheckBox(QStringLiteral("Use field list from first line"), pnImport);
    cbFirst->setObjectName(QStringLiteral("cbFirst"));
    connect(cbFirst, &QCheckBox::clicked, this, &TF_Edit::cbFirstClick);
    cbIgnore = new QCheckBox(QStringLiteral("Ignore first line"), pnImport);
    cbIgnore->setObjectName(QStringLiteral("cbIgnore"));
    cbIgnore->setChecked(true);
    cbAll = new QCheckBox(QStringLiteral("All table fields"), pnImport);
    cbAll->setObjectName(QStringLiteral("cbAll"));
    button(btImport, "btImport", "Import", &TF_Edit::btImportClick);
    // Created in the top panel by the shared helper, then moved into the import panel so it hides
    // with it.
    btImport->setParent(pnImport);
    auto* imp1 = new QHBoxLayout;
    imp1->addWidget(rbCSV);
    imp1->addWidget(rbSQL);
    imp1->addSpacing(12);
    imp1->addWidget(edFile, 1);
    imp1->addWidget(BitBtn1);
    imp1->addSpacing(12);
    imp1->addWidget(btImport);
    auto* imp2 = new QHBoxLayout;
    imp2->addWidget(new QLabel(QStringLiteral("Separator"), pnImport));
    imp2->addWidget(cbSep);
    imp2->addSpacing(12);
    imp2->addWidget(cbFirst);
    imp2->addWidget(cbIgnore);
    imp2->addWidget(cbAll);
    imp2->addStretch(1);
    auto* impLayout = new QVBoxLayout(pnImport);
    impLayout->setContentsMargins(6, 2, 6, 2);
    impLayout->addLayout(imp1);
    impLayout->addLayout(imp2);
    // Hidden until the Import link toggles it.
    pnImport->setVisible(false);

    QData = new TSourceGridQuery(engine_->database(), this);
    // Any edit the grid is about to write marks the tables as changed.
    connect(QData, &TSourceGridQuery::editing, this, [this] { fRestart = true; });
    // The grid's cursor is on a row whenever there are rows, as the highlight
    // shows: "Job edit" and "Machine edit" before any click open that row. A
    // reopening (an edit, the grid tool's sort or filter, an import) keeps it
    // on its row when the row is still there, else on the first row.
    connect(QData, &QAbstractItemModel::modelAboutToBeReset, this, &TF_Edit::rememberCursor);
    connect(QData, &TGridQuery::reopened, this, [this] {
        // Widths are set again on each reopening, because a new statement can change the columns.
        setColumnWidths();
        restoreCursor();
    });
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(QData);
    DBGrid1->setItemDelegate(new TDateDelegate(DBGrid1));
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    // Row height follows the font: its height plus 6 pixels.
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 6);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(top);
    layout->addWidget(pnImport);
    layout->addWidget(DBGrid1, 1);
    resize(1000, 600);

    GridSort1 = TF_DBGridSort::Attach(this, DBGrid1);
    // The filter catches the Insert key before the grid sees it.
    DBGrid1->installEventFilter(this);
}

bool TF_Edit::eventFilter(QObject* watched, QEvent* event) {
    // Insert with no modifier inserts a row. Returning true keeps the key away from the grid,
    // whose AnyKeyPressed trigger would otherwise open an editor.
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Insert &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        InsertRow();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_Edit::InsertRow() {
    const SourceTable* t = selected();
    // Needs a chosen table and an open grid.
    if (!t || !QData->isOpen()) return;
    QVariant key;
    QString error;
    if (!InsertTableRow(engine_->database(), *t, &key, &error)) {
        ErrorBox(error);
        return;
    }
    // The table has changed even before the grid shows it.
    fRestart = true;
    reopenGrid();
    // Keys are compared in text form. reopenGrid has already placed the cursor through
    // restoreCursor; the loop then moves it to the new row when it finds it.
    const int column = QData->record().indexOf(t->key);
    for (int r = 0; r < QData->rowCount(); ++r)
        if (QData->index(r, column).data().toString() == key.toString()) {
            DBGrid1->setCurrentIndex(QData->index(r, column));
            DBGrid1->scrollTo(DBGrid1->currentIndex());
            break;
        }
}

void TF_Edit::setEditorHooks(std::function<void()> jobEdit, std::function<void()> machineEdit) {
    onJobEdit = std::move(jobEdit);
    onMachineEdit = std::move(machineEdit);
    // Each button is enabled exactly when its callback is set; an empty function disables it.
    btJobEdit->setEnabled(static_cast<bool>(onJobEdit));
    btMachineEdit->setEnabled(static_cast<bool>(onMachineEdit));
}

void TF_Edit::installEditors() {
    // The editors follow the grid's current row and reopen it after their writes;
    // each of their saves means the next Start must read the tables again.
    const auto rows = [this] { return std::make_shared<TViewRows>(DBGrid1, [this] { reopenGrid(); }); };
    const auto restart = [this] { fRestart = true; };
    setEditorHooks([this, rows, restart] { OpenJobEditor(this, engine_->database(), rows(), restart); },
                   [this, rows, restart] { OpenMachineEditor(this, engine_->database(), rows(), restart); });
}

void TF_Edit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on every show, after the base class, but FormActivate acts only once.
    FormActivate();
}

void TF_Edit::FormActivate() {
    // Only the first show sets the default separator and clears the prefix; later shows keep the
    // planner's choices.
    if (!fFirst) return;
    fFirst = false;
    cbSep->setCurrentIndex(kDefaultSeparator);
    fPrefix.clear();
}

const SourceTable* TF_Edit::selected() const {
    return SourceTableOfEntry(cb1->currentText());
}

void TF_Edit::cb1Change() {
    const SourceTable* t = selected();
    // Without a table the grid is closed and detached, and the help text and clear button go with
    // it.
    if (!t) {
        Button1->setEnabled(false);
        QData->close();
        QData->setTable(nullptr);
        Label2->clear();
        return;
    }
    fTbl = t->name;
    Button1->setEnabled(t->clearable());
    Label2->setText(t->help);
    // The table's own view statement; openGrid replaces any sorted or filtered statement with it.
    fSql = t->view;
    fPrefix = t->prefix();
    QData->setTable(t);
    // Sorting and filters of the previous table do not apply to this one.
    GridSort1->core.filters.clear();
    GridSort1->lsFilter->clear();
    openGrid();
}

bool TF_Edit::selectTable(const QString& table) {
    const SourceTable* t = FindSourceTable(table);
    if (!t) return false;
    // A name without a combo entry gives index -1, which leaves the combo with no current item, so
    // cb1Change then finds no table.
    cb1->setCurrentIndex(cb1->findText(t->entryText()));
    cb1Change();
    // True only when the grid opened for the table.
    return QData->isOpen();
}

void TF_Edit::openGrid() {
    // The database is taken from the engine on each opening, not kept from the constructor.
    QData->setDatabase(engine_->database());
    QData->setSql(fSql);
    QData->open();
}

void TF_Edit::reopenGrid() {
    // The statement in force stays: the grid tool's order and filter with it.
    if (!QData->table()) return;
    QData->setDatabase(engine_->database());
    QData->open();
}

void TF_Edit::setColumnWidths() {
    const SourceTable* t = QData->table();
    if (!t || t->key.isEmpty()) return;
    const int ch = DBGrid1->fontMetrics().averageCharWidth();
    // A date or date-time column as wide as its text, not cut after the date.
    const int dateW = DBGrid1->fontMetrics().horizontalAdvance(DateTimeSampleText()) + 16;
    const QSqlRecord rec = QData->record();
    for (int c = 0; c < rec.count(); ++c) {
        // Width in average characters plus 12 px: with an average width of 7 px, the key column
        // gets 15*7+12 = 117 and others 9*7+12 = 75. The key is matched ignoring case.
        int w = (rec.fieldName(c).compare(t->key, Qt::CaseInsensitive) == 0 ? 15 : 9) * ch + 12;
        // Date columns get at least the width of the sample text plus 16.
        if (IsDateType(rec.field(c).metaType().id())) w = std::max(w, dateW);
        DBGrid1->setColumnWidth(c, w);
    }
}

void TF_Edit::rememberCursor() {
    const QModelIndex current = DBGrid1->currentIndex();
    const SourceTable* t = QData->table();
    // Without a current cell or a keyed table the earlier memory is left in place.
    if (!current.isValid() || !t || t->key.isEmpty()) return;
    cursorTable_ = t;
    // The key value, not the row number, is kept, since rows can move when the order or filter
    // changes.
    cursorKey_ = QData->record(current.row()).value(t->key);
    cursorColumn_ = current.column();
}

void TF_Edit::restoreCursor() {
    // Nothing is done for an empty grid, or when the view already has a current cell after the
    // reset.
    if (QData->rowCount() == 0 || DBGrid1->currentIndex().isValid()) return;
    const SourceTable* t = QData->table();
    int row = 0;
    int column = 0;
    // A remembered key counts only for the same table; otherwise the cursor goes to the first row
    // and column.
    if (t && t == cursorTable_ && !cursorKey_.isNull()) {
        const int key = QData->record().indexOf(t->key);
        for (int r = 0; key >= 0 && r < QData->rowCount(); ++r)
            if (QData->record(r).value(key) == cursorKey_) {
                row = r;
                column = cursorColumn_;
                break;
            }
    }
    // A remembered column that is gone or hidden falls back to column 0.
    if (column >= QData->columnCount() || DBGrid1->isColumnHidden(column)) column = 0;
    DBGrid1->setCurrentIndex(QData->index(row, column));
    DBGrid1->scrollTo(DBGrid1->currentIndex());
}

void TF_Edit::Button1Click() {
    const SourceTable* t = selected();
    // The table is checked again at the click, and the button is turned off when none is chosen.
    if (!t) {
        Button1->setEnabled(false);
        return;
    }
    fTbl = t->name;
    if (!t->clearable()) return;
    // The question is the message, the table name and a question mark, for example "... clear
    // table? tX?".
    if (!QuestionBox(Txt->text(QStringLiteral("3m")) + QLatin1Char(' ') + fTbl + QLatin1Char('?'))) return;
    // Set before clearing, so a failed clear still marks the tables for reading; the grid is
    // reopened in both cases.
    fRestart = true;
    QString error;
    if (!ClearTable(engine_->database(), *t, &error)) ErrorBox(error);
    reopenGrid();
}

void TF_Edit::lbImportClick() {
    // Each click of the link shows or hides the panel.
    pnImport->setVisible(!pnImport->isVisible());
}

void TF_Edit::rbSQLClick() {
    const bool csv = rbCSV->isChecked();
    cbSep->setEnabled(csv);
    cbFirst->setEnabled(csv);
    // The CSV-only options are off for SQL files; "ignore first line" and "all fields" also stay
    // off while the first line gives the field list, as cbFirstClick sets them.
    cbIgnore->setEnabled(csv && !cbFirst->isChecked());
    cbAll->setEnabled(csv && !cbFirst->isChecked());
}

void TF_Edit::BitBtn1Click() {
    // The files of the import chosen: an SQL import lists its scripts, not the CSV files.
    const QString filter = rbSQL->isChecked() ? QStringLiteral("*.sql (*.sql);;*.* (*)")
                                              : QStringLiteral("*.csv (*.csv);;*.txt (*.txt);;*.* (*)");
    const QString file = QFileDialog::getOpenFileName(this, QString(), QStringLiteral("."), filter);
    // A cancelled dialog returns an empty name and keeps the earlier file.
    if (!file.isEmpty()) edFile->setText(file);
}

void TF_Edit::cbFirstClick() {
    // A header line rules out both skipping the first line and importing all fields, so they are
    // unchecked and disabled.
    if (cbFirst->isChecked()) {
        cbIgnore->setChecked(false);
        cbAll->setChecked(false);
    }
    cbIgnore->setEnabled(!cbFirst->isChecked());
    cbAll->setEnabled(!cbFirst->isChecked());
}

CsvOptions TF_Edit::csvOptions() const {
    CsvOptions o;
    const int sep = cbSep->currentIndex();
    // Entry 2 reads "tabulator" in the list and becomes a real tab. The last, empty entry passes
    // an empty separator, which reads each line as one value.
    o.separator = sep == 2 ? QStringLiteral("\t") : cbSep->currentText();
    o.header = cbFirst->isChecked();
    o.skipFirst = cbIgnore->isChecked();
    o.allFields = cbAll->isChecked();
    return o;
}

void TF_Edit::btImportClick() {
    if (rbSQL->isChecked())
        importSql();
    else
        importCsv();
}

void TF_Edit::importSql() {
    const QString file = edFile->text();
    // A missing or empty file name stops before anything is read.
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        ErrorBox(Txt->text(QStringLiteral("1m")));
        return;
    }
    QString error;
    bool ok = false;
    {
        // The busy cursor ends with the block, before any message box.
        BusyCursor busy;
        ok = ImportSqlFile(engine_->database(), file, &error);
    }
    // All or nothing: a failed import leaves the tables as they were.
    if (ok) fRestart = true;
    if (ok)
        InformationBox(QStringLiteral("OK"));
    else
        ErrorBox(QStringLiteral("ImportSQL error:\n") + error);
    // Reopened whether or not the import succeeded.
    reopenGrid();
}

void TF_Edit::importCsv() {
    const QString file = edFile->text();
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        ErrorBox(Txt->text(QStringLiteral("1m")));
        return;
    }
    const SourceTable* t = selected();
    // A CSV import needs a chosen table with an open grid.
    if (!t || !QData->isOpen()) {
        ErrorBox(Txt->text(QStringLiteral("2m")));
        return;
    }
    const QSqlDatabase db = engine_->database();
    QString error;
    const int rows = TableRowCount(db, *t, &error);
    // The clear question is asked only when the table already has rows.
    const bool clear = rows > 0 && QuestionBox(Txt->text(QStringLiteral("3m")));
    // Set before the import, whatever its outcome.
    fRestart = true;
    CsvImportResult result;
    bool ok = false;
    // Rows that fail are written to a log in the current folder; when any fail, the message names
    // that log.
    const QString log = QDir::current().filePath(QString::fromLatin1(kCsvErrorLog));
    {
        BusyCursor busy;
        ok = ImportCsvFile(db, *t, file, csvOptions(), clear, log, &result, &error);
    }
    reopenGrid();
    if (!ok)
        ErrorBox(QStringLiteral("Import of %1 failed, the table is unchanged:\n%2").arg(t->name, error));
    else if (result.failed > 0)
        ErrorBox(Txt->text(QStringLiteral("4m")) + QStringLiteral(": ") + QString::fromLatin1(kCsvErrorLog));
    else
        InformationBox(QStringLiteral("OK"));
}

void TF_Edit::lbExportClick() {
    ExportResult result;
    QString error;
    bool ok = false;
    {
        BusyCursor busy;
        // Written to the Export folder under fPath with the current time; the boolean is true for
        // any server except MS SQL.
        ok = ExportAllTables(engine_->database(), fPath + QStringLiteral("Export"),
                             QDateTime::currentDateTime(), engine_->plan().fServer != kServerMsSql, &result,
                             &error);
    }
    if (ok)
        InformationBox(QStringLiteral("OK, directory: Export"));
    else
        ErrorBox(QStringLiteral("Export error: ") + error);
}

void TF_Edit::btMachineEditClick() {
    // The workplace table is selected first, so the editor follows its rows.
    selectTable(QStringLiteral("tWorkplace"));
    if (onMachineEdit) onMachineEdit();
}

void TF_Edit::btJobEditClick() {
    // The job editor follows the current operation of the operations view.
    QVariant operation;
    const SourceTable* t = selected();
    const QModelIndex current = DBGrid1->currentIndex();
    // An operation id is taken only from a current row of the table whose entry is 10.
    if (t && t->entry == 10 && current.isValid())
        operation = QData->record(current.row()).value(QStringLiteral("opr_id"));
    // After the switch, the cursor is moved to the same opr_id in the operation table when it is
    // found.
    selectTable(QStringLiteral("tOperation"));
    if (!operation.isNull()) {
        const int column = QData->record().indexOf(QStringLiteral("opr_id"));
        for (int r = 0; r < QData->rowCount(); ++r)
            if (QData->index(r, column).data() == operation) {
                DBGrid1->setCurrentIndex(QData->index(r, column));
                break;
            }
    }
    if (onJobEdit) onJobEdit();
}

void TF_Edit::Button2Click() {
    // The confirmation comes first; after it the tables count as changed, even if generation stops
    // partway.
    if (!QuestionBox(Txt->text(QStringLiteral("5m")))) return;
    fRestart = true;
    try {
        {
            BusyCursor busy;
            // Days, then machines, then jobs, all under one busy cursor that ends before the
            // message box.
            engine_->Gen_Days();
            engine_->Gen_machines();
            engine_->Gen_Jobs(fRandom);
        }
        InformationBox(QStringLiteral("OK"));
    } catch (const CommandAborted&) {
        // The generator showed its error; no "OK" after it.
    }
    // Reopened after success and after an abort alike.
    reopenGrid();
}

void TF_Edit::Label1DblClick() {
    // Same flow as Button2Click with the large generators, and " (big data)" added to the
    // question.
    if (!QuestionBox(Txt->text(QStringLiteral("5m")) + QStringLiteral(" (big data)"))) return;
    fRestart = true;
    try {
        {
            BusyCursor busy;
            engine_->BigGen_Days();
            engine_->BigGen_machines();
            engine_->BigGen_Jobs(fRandom);
        }
        InformationBox(QStringLiteral("OK"));
    } catch (const CommandAborted&) {
    }
    reopenGrid();
}

void TF_Edit::Image1DblClick() {
    // The answer decides only whether the extra job is added: fRestart is set and "OK" is shown
    // after a No as well.
    const bool add = QuestionBox(QStringLiteral("Add extra job?"));
    fRestart = true;
    try {
        if (add) {
            BusyCursor busy;
            engine_->addExtraJob(fRandom);
        }
        InformationBox(QStringLiteral("OK"));
    } catch (const CommandAborted&) {
    }
    reopenGrid();
}

}  // namespace merota
