#pragma once
// How the windows' texts map to the rows of tlang, decided once here:
// a window is a top-level widget (or the engine object) whose object name
// starts with "F_"; a component is a named object inside it (not inside
// another window), and its Qt class gives the kind:
//
//   MessageTable                 TValueListEditor  txt.<key>
//   QTableView                   TDBGrid.Columns   title.<column> (shown columns)
//   QAction in a menu            TMenuItem         caption
//   QMenu with a title           TMenuItem         caption (a menu's own items
//                                                  belong to the window too)
//   QAction on a toolbar         TImage            hint
//   QPushButton                  TButton           caption, hint
//   QCheckBox / QRadioButton     TCheckBox / TRadioButton  caption, hint
//   QToolButton with text        TButton           caption, hint
//   QToolButton without text     TShape            hint (when shown)
//   QComboBox                    TComboBox         hint
//   QLabel                       TLabel            caption, hint (when shown)
//   page of a QTabWidget         TTabSheet         caption
//   the window itself            TForm             caption (empty component)
//
// The tables and the file format are db/language.

#include "db/language.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSqlDatabase>
#include <QString>

namespace merota {

class MessageTable;



// One translatable text of a window.
struct TFormText {
    QString comp, typ, prop, text;
};

// The texts of one window, by the table above.
QList<TFormText> CollectFormTexts(QObject* form);

// Sets one text on a window; false when the component or kind is unknown or
// the value is empty.
bool ApplyFormText(QObject* form, const QString& comp, const QString& typ, const QString& prop,
                   const QString& value);

class TTranslation : public QObject {
    Q_OBJECT
public:
    // `extraForms`: windows that are not widgets (the engine and its message table).
    explicit TTranslation(QList<QObject*> extraForms = {}, QObject* parent = nullptr);

    void setDatabase(QSqlDatabase db) { db_ = db; }

    // Every window now: the top-level widgets named "F_…" and the extra forms.
    QList<QObject*> Forms() const;
    QObject* Form(const QString& name) const;

    void WriteTRObj();
    void DeleteOldTR();
    // Applies the base texts (true) or the imported translation (false) to
    // every window; a window made or first shown later gets them when it shows.
    void Translate(bool original);

    // The import and the two exports of the language dialog, with their boxes.
    // `messages`: the table with 78m..81m (the main window's).
    bool LoadLang(const QString& folder, const QString& code, const MessageTable& messages);
    bool CreateLanguageFile(const QString& folder, bool current, const MessageTable& messages);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyTo(QObject* form);
    void recordForm(QObject* form);

    QSqlDatabase db_;
    QList<QPointer<QObject>> extra_;
    QList<TLangRow> rows_;        // the texts in use, applied to windows shown later
    QSet<QString> recorded_;      // windows whose texts are in tlang this run
    bool active_ = false;
};

}  // namespace merota
