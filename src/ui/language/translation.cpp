/*
 * Gathers the translatable texts of each named window, stores them through the database helpers,
 * and writes translated texts back. The windows are the top-level widgets named "F_..." plus the
 * extra forms given at construction. Each text is a component name, a kind, a property and a text,
 * and ApplyFormText works out the widget type again from the live object rather than from the
 * stored kind. After the first Translate, an application-wide Show filter records windows not yet
 * seen and applies the kept rows to them. Grid column titles are handled in a second step queued
 * on the event loop.
 */
#include "ui/language/translation.h"

#include "common/messages.h"
#include "common/messagetable.h"
#include "db/language.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <utility>

namespace merota {

namespace {
// Message-table texts are cut to this many characters when collected.
constexpr int kTextLimit = 500;

bool IsFormName(const QString& name) { return name.startsWith(QLatin1String("F_")); }

// A window of its own. A menu is a popup window to Qt, but its title and its
// items belong to the window whose menu bar or popup it is.
bool OwnWindow(const QWidget* w) { return w->isWindow() && !qobject_cast<const QMenu*>(w); }

// The named objects of a window, without those of windows inside it.
QList<QObject*> Components(QObject* form) {
    QList<QObject*> out;
    for (QObject* o : form->findChildren<QObject*>()) {
        const QString name = o->objectName();
        // Unnamed objects and Qt's internal "qt_" children never have rows.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) continue;
        bool own = true;
        // Stops at the first ancestor below form that is a window of its own. A dialog parented to
        // this window and all its children are left out, while a QMenu and its actions stay in.
        for (QObject* p = o->parent(); p && p != form; p = p->parent()) {
            auto* w = qobject_cast<QWidget*>(p);
            if (w && OwnWindow(w)) {
                own = false;
                break;
            }
        }
        if (auto* w = qobject_cast<QWidget*>(o); w && OwnWindow(w)) own = false;
        if (own) out << o;
    }
    return out;
}

// With duplicate names, the first object in findChildren order wins.
QObject* Component(QObject* form, const QString& name) {
    for (QObject* o : Components(form))
        if (o->objectName() == name) return o;
    return nullptr;
}

// Checks only hiding between the widget and its window, so it works whether or not the window
// itself is on screen yet. A label on a tab page that is not current counts as not shown.
bool Shown(const QWidget* w) { return w->isVisibleTo(w->window()); }

// A QTabWidget page sits inside the tab widget's QStackedWidget. Any other arrangement gives
// nullptr.
QTabWidget* TabOf(const QWidget* page) {
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

bool OnToolbar(const QAction* a) {
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QToolBar*>(o) || qobject_cast<QToolButton*>(o)) return true;
    return false;
}

bool InMenu(const QAction* a) {
    for (QObject* o : a->associatedObjects())
        if (qobject_cast<QMenu*>(o) || qobject_cast<QMenuBar*>(o)) return true;
    return false;
}

// The kind name of a button-like widget, empty when it is none of them.
QString ButtonKind(const QAbstractButton* b) {
    if (qobject_cast<const QCheckBox*>(b)) return QStringLiteral("TCheckBox");
    if (qobject_cast<const QRadioButton*>(b)) return QStringLiteral("TRadioButton");
    if (qobject_cast<const QPushButton*>(b)) return QStringLiteral("TButton");
    if (qobject_cast<const QToolButton*>(b)) return b->text().isEmpty() ? QStringLiteral("TShape") : QStringLiteral("TButton");
    return {};
}

// Gives one entry per visible column, keyed by model index. With columns 0–3 and column 2 hidden,
// it yields title.0, title.1 and title.3. A view without a model gives nothing.
void GridTexts(QTableView* view, QList<TFormText>& out) {
    QAbstractItemModel* m = view->model();
    if (!m) return;
    for (int c = 0; c < m->columnCount(); ++c) {
        if (view->isColumnHidden(c)) continue;
        out << TFormText{view->objectName(), QStringLiteral("TDBGrid.Columns"), QStringLiteral("title.%1").arg(c),
                         m->headerData(c, Qt::Horizontal).toString()};
    }
}

QString FormCaption(QObject* form) {
    auto* w = qobject_cast<QWidget*>(form);
    // A non-widget extra form gets an empty caption.
    return w ? w->windowTitle() : QString();
}
}  // namespace

QList<TFormText> CollectFormTexts(QObject* form) {
    QList<TFormText> out;
    // An empty component name stands for the window itself, which is how ApplyFormText recognises
    // the caption.
    out << TFormText{QString(), QStringLiteral("TForm"), QStringLiteral("caption"), FormCaption(form)};
    const QString caption = QStringLiteral("caption");
    const QString hint = QStringLiteral("hint");
    // The else-if order matters: a QLabel or button used directly as a tab page is recorded under
    // its own kind and never as TTabSheet.
    for (QObject* o : Components(form)) {
        const QString name = o->objectName();
        if (auto* t = qobject_cast<MessageTable*>(o)) {
            for (const QString& line : t->lines()) {
                // The line is split at its first '=', so "k=a=b" gives property "txt.k" with text
                // "a=b". Lines without '=' are skipped.
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq < 0) continue;
                out << TFormText{name, QStringLiteral("TValueListEditor"), QStringLiteral("txt.") + line.left(eq),
                                 line.mid(eq + 1).left(kTextLimit)};
            }
        } else if (auto* a = qobject_cast<QAction*>(o)) {
            // An action in both a menu and on a toolbar gives two entries: the menu caption and
            // the toolbar hint.
            if (InMenu(a)) out << TFormText{name, QStringLiteral("TMenuItem"), caption, a->text()};
            if (OnToolbar(a)) out << TFormText{name, QStringLiteral("TImage"), hint, a->toolTip()};
        } else if (auto* v = qobject_cast<QTableView*>(o)) {
            GridTexts(v, out);
        } else if (auto* b = qobject_cast<QAbstractButton*>(o)) {
            const QString kind = ButtonKind(b);
            if (kind == QLatin1String("TShape")) {
                // A text-less tool button is recorded only while shown and only if it already has
                // a tooltip.
                if (Shown(b) && !b->toolTip().isEmpty()) out << TFormText{name, kind, hint, b->toolTip()};
            } else if (!kind.isEmpty()) {
                // Other buttons always give both a caption and a hint entry, even when the tooltip
                // is empty.
                out << TFormText{name, kind, caption, b->text()} << TFormText{name, kind, hint, b->toolTip()};
            }
        } else if (auto* c = qobject_cast<QComboBox*>(o)) {
            // Only the combo box's tooltip is collected; its items are not.
            out << TFormText{name, QStringLiteral("TComboBox"), hint, c->toolTip()};
        } else if (auto* m = qobject_cast<QMenu*>(o)) {
            // A popup without a title has no text of its own.
            if (!m->title().isEmpty()) out << TFormText{name, QStringLiteral("TMenuItem"), caption, m->title()};
        } else if (auto* l = qobject_cast<QLabel*>(o)) {
            // Hidden labels give no entries at all.
            if (!Shown(l)) continue;
            out << TFormText{name, QStringLiteral("TLabel"), caption, l->text()};
            if (!l->toolTip().isEmpty()) out << TFormText{name, QStringLiteral("TLabel"), hint, l->toolTip()};
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            if (QTabWidget* tabs = TabOf(w))
                out << TFormText{name, QStringLiteral("TTabSheet"), caption, tabs->tabText(tabs->indexOf(w))};
        }
    }
    return out;
}

// Returns whether a text was set. It mirrors CollectFormTexts's conditions, so a row only lands
// where collection would have produced it. typ is ignored.
bool ApplyFormText(QObject* form, const QString& comp, const QString& typ, const QString& prop,
                   const QString& value) {
    Q_UNUSED(typ);
    // An empty translation leaves the existing text in place.
    if (value.isEmpty()) return false;
    const bool isCaption = prop == QLatin1String("caption");
    const bool isHint = prop == QLatin1String("hint");
    if (comp.isEmpty()) {
        auto* w = qobject_cast<QWidget*>(form);
        if (!w || !isCaption) return false;
        w->setWindowTitle(value);
        return true;
    }
    QObject* o = Component(form, comp);
    if (!o) return false;
    if (auto* t = qobject_cast<MessageTable*>(o)) {
        // Only keys already present in the table are set; a new key from a file is refused.
        if (!prop.startsWith(QLatin1String("txt."))) return false;
        const QString key = prop.mid(4);
        for (const QString& line : t->lines()) {
            if (line.section(QLatin1Char('='), 0, 0) == key) {
                t->setText(key, value);
                return true;
            }
        }
        return false;
    }
    if (auto* a = qobject_cast<QAction*>(o)) {
        if (isCaption) a->setText(value);
        else if (isHint) a->setToolTip(value);
        return isCaption || isHint;
    }
    if (auto* m = qobject_cast<QMenu*>(o)) {
        // An untitled popup is refused, matching collection, which never records one.
        if (!isCaption || m->title().isEmpty()) return false;
        m->setTitle(value);
        return true;
    }
    if (auto* v = qobject_cast<QTableView*>(o)) {
        if (!prop.startsWith(QLatin1String("title.")) || !v->model()) return false;
        bool ok = false;
        // For "title.3", c is 3. A non-number, an out-of-range index or a hidden column is
        // refused.
        const int c = prop.mid(6).toInt(&ok);
        if (!ok || c < 0 || c >= v->model()->columnCount() || v->isColumnHidden(c)) return false;
        // The model's own answer is returned; the default QAbstractItemModel implementation stores
        // nothing and returns false.
        return v->model()->setHeaderData(c, Qt::Horizontal, value);
    }
    if (auto* b = qobject_cast<QAbstractButton*>(o)) {
        const QString kind = ButtonKind(b);
        if (kind.isEmpty()) return false;
        if (kind == QLatin1String("TShape")) {
            if (!isHint || !Shown(b) || b->toolTip().isEmpty()) return false;
            b->setToolTip(value);
            return true;
        }
        if (isCaption) b->setText(value);
        else if (isHint) b->setToolTip(value);
        return isCaption || isHint;
    }
    if (auto* c = qobject_cast<QComboBox*>(o)) {
        if (!isHint) return false;
        c->setToolTip(value);
        return true;
    }
    if (auto* l = qobject_cast<QLabel*>(o)) {
        if (!Shown(l)) return false;
        if (isCaption) l->setText(value);
        else if (isHint && !l->toolTip().isEmpty()) l->setToolTip(value);
        else return false;
        return true;
    }
    if (auto* w = qobject_cast<QWidget*>(o)) {
        QTabWidget* tabs = TabOf(w);
        if (!tabs || !isCaption) return false;
        tabs->setTabText(tabs->indexOf(w), value);
        return true;
    }
    return false;
}

// Extra forms are held by QPointer, so destroyed ones drop out of Forms(). The filter on qApp sees
// every object's events, which is why eventFilter tests the event type first.
TTranslation::TTranslation(QList<QObject*> extraForms, QObject* parent) : QObject(parent) {
    for (QObject* f : extraForms) extra_ << f;
    qApp->installEventFilter(this);
}

// Two windows can share a name, and Form() then returns the first.
QList<QObject*> TTranslation::Forms() const {
    QList<QObject*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (IsFormName(w->objectName())) out << w;
    for (const QPointer<QObject>& f : extra_)
        if (f) out << f.data();
    return out;
}

QObject* TTranslation::Form(const QString& name) const {
    for (QObject* f : Forms())
        if (f->objectName() == name) return f;
    return nullptr;
}

void TTranslation::recordForm(QObject* form) {
    const QString name = form->objectName();
    // Marking the name keeps eventFilter from recording this window again when it is shown.
    recorded_.insert(name);
    for (const TFormText& t : CollectFormTexts(form)) RecordLangText(db_, name, t.comp, t.typ, t.prop, t.text);
}

void TTranslation::WriteTRObj() {
    for (QObject* f : Forms()) recordForm(f);
}

// Builds, from the windows present now, each form name with the set of its component names.
// DeleteOldLangRows gets two tests: one for a form name, and one for a component within a form.
void TTranslation::DeleteOldTR() {
    QHash<QString, QSet<QString>> names;
    for (QObject* f : Forms()) {
        QSet<QString>& set = names[f->objectName()];
        for (QObject* o : Components(f)) set.insert(o->objectName());
    }
    DeleteOldLangRows(
        db_, [&](const QString& form) { return names.contains(form); },
        [&](const QString& form, const QString& comp) { return names.value(form).contains(comp); });
}

void TTranslation::Translate(bool original) {
    const QList<TLangRow> rows = TranslationRows(db_, original);
    // Rows for forms not present now are skipped here but kept in rows_, and applyTo uses them
    // when such a window is shown later.
    for (const TLangRow& r : rows)
        if (QObject* f = Form(r.form)) ApplyFormText(f, r.comp.trimmed(), r.typ, r.prop, r.trans.trimmed());
    // The translation is kept for the windows shown later; the base texts are
    // what those windows carry anyway.
    rows_ = original ? QList<TLangRow>() : rows;
    // Until this first call, eventFilter ignores every Show.
    active_ = true;
}

void TTranslation::applyTo(QObject* form) {
    const QString name = form->objectName();
    for (const TLangRow& r : std::as_const(rows_))
        if (r.form == name) ApplyFormText(form, r.comp.trimmed(), r.typ, r.prop, r.trans.trimmed());
}

bool TTranslation::eventFilter(QObject* watched, QEvent* event) {
    // Always returns false so the Show event still reaches the window.
    if (event->type() != QEvent::Show || !active_) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Extra forms that are not top-level "F_" windows are never handled here.
    if (!w || !w->isWindow() || !IsFormName(w->objectName())) return false;
    // Before the window's own show handler, which may fill its labels with
    // data; a window made after the start-up pass is recorded here.
    if (!recorded_.contains(w->objectName())) recordForm(w);
    applyTo(w);
    // Grids get their columns in that handler: their titles afterwards.
    QPointer<QWidget> guard(w);
    // A zero-delay timer runs once control returns to the event loop, after the window's show
    // handler has filled its grids. Titles are then recorded and only title.* rows are applied
    // again.
    QTimer::singleShot(0, this, [this, guard] {
        if (!guard) return;
        const QString name = guard->objectName();
        for (QObject* o : Components(guard)) {
            auto* v = qobject_cast<QTableView*>(o);
            if (!v) continue;
            QList<TFormText> titles;
            GridTexts(v, titles);
            for (const TFormText& t : titles) RecordLangText(db_, name, t.comp, t.typ, t.prop, t.text);
        }
        for (const TLangRow& r : std::as_const(rows_))
            if (r.form == name && r.prop.startsWith(QLatin1String("title.")))
                ApplyFormText(guard, r.comp.trimmed(), r.typ, r.prop, r.trans.trimmed());
    });
    return false;
}

bool TTranslation::LoadLang(const QString& folder, const QString& code, const MessageTable& messages) {
    const QString name = LanguageFileName(code);
    const QString path = QDir(folder).filePath(name);
    // A missing file only warns and changes nothing.
    if (!QFileInfo::exists(path)) {
        WarningBox(QLatin1Char('"') + name + QStringLiteral("\" ") + messages.text(QStringLiteral("78m")));
        return false;
    }
    TLangFile file;
    QString error;
    int count = 0;
    // The file is read in full before the table changes, and the table is
    // replaced in one transaction: a failure keeps the translation in use.
    if (!ReadLanguageFile(path, file, &error) || !ReplaceTranslation(db_, file.entries, &count, &error)) {
        ErrorBox(QLatin1Char('"') + name + QStringLiteral("\": ") + messages.text(QStringLiteral("82m")) +
                 QStringLiteral("\n") + error);
        return false;
    }
    Translate(false);
    // Lets the windows repaint with the new texts before the modal boxes block.
    QCoreApplication::processEvents();
    InformationBox(code + QLatin1Char(' ') + messages.text(QStringLiteral("81m")));
    // Shows the count set by ReplaceTranslation next to the number of lines read from the file.
    InformationBox(QLatin1Char('"') + name + QStringLiteral("\": ") + messages.text(QStringLiteral("80m")) +
                   QLatin1Char(' ') + QString::number(count) + QLatin1Char('/') + QString::number(file.lineCount));
    return true;
}

bool TTranslation::CreateLanguageFile(const QString& folder, bool current, const MessageTable& messages) {
    // The file is always written under the "XX" code. current is passed on unchanged: the dialog's
    // Create button sends false and its Export button sends true.
    const QString name = LanguageFileName(QStringLiteral("XX"));
    QString error;
    if (!WriteLanguageFile(db_, QDir(folder).filePath(name), current, &error)) {
        ErrorBox(QLatin1Char('"') + name + QStringLiteral("\" ") + messages.text(QStringLiteral("83m")) +
                 QStringLiteral("\n") + error);
        return false;
    }
    InformationBox(QLatin1Char('"') + name + QStringLiteral("\" ") + messages.text(QStringLiteral("79m")));
    return true;
}

}  // namespace merota
