/*
 * Supplies the built-in help as one Markdown page and a dialog that shows it. Text returns the
 * whole page as a single string, and the constructor renders that string in a text browser above a
 * Close button. The dialog keeps no state of its own beyond its child widgets, and it closes
 * through the button box's rejected signal.
 */
#include "ui/main/helppage.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace merota {

// QTextBrowser::setMarkdown turns the headings, lists and the key table into rich text. The table
// must keep its "|---|---|" separator row, or its rows are shown as plain text.
QString THelpPage::Text() {
    return QStringLiteral(
        "# Working with the chart\n\n"
        "**Start** (menu Scheduling, \"Start ...\") reads the source data and places every job on its own, "
        "without capacity limits. Bring jobs into the plan with \"Scheduling sequences ...\": mark rows and "
        "press \"OK - Schedule\"; conflicts are then resolved by pushing operations later.\n\n"
        "## Reading the chart\n\n"
        "- One row per machine of a workplace; conflict rows (\"xxxxx\") follow their workplace.\n"
        "- Click a bar to select its operation: its job is highlighted and repeated in the strip under "
        "the scale. Click another bar of the same job to clear the selection.\n"
        "- The horizontal scroll bar's hint shows the view's date, the plan's span and the range it scrolls over.\n"
        "- \"Highlight non-working time\" (View menu and the Start dialog) frames the time a machine does not work.\n"
        "- \"Days filter\" in the Start dialog shows only the chosen days and their working hours.\n\n"
        "## Moving operations\n\n"
        "- Drag a selected bar sideways and confirm to give it a new start (right) or stop (left).\n"
        "- \"In front of\" / \"behind the marked task\": press the command, then click the bar to move against.\n"
        "- The gap commands close gaps from the left or right; the one-task versions select the previous or "
        "next operation afterwards, so pressing again walks the job.\n"
        "- Every change is one step of the history: Ctrl+Z goes back, Ctrl+Y forward.\n\n"
        "## Keys\n\n"
        "| key | does |\n|---|---|\n"
        "| Ctrl+F | find a job by its name or number |\n"
        "| F3 | the next job that matches |\n"
        "| Left / Right | previous / next operation of the selected job |\n"
        "| Page Up / Page Down | one page of rows |\n"
        "| wheel, Shift+wheel | rows, time |\n"
        "| Ctrl+wheel | zoom around the pointer |\n"
        "| Esc | drop an armed move or a drag |\n\n"
        "The command-line tool and the data set-up are described in README.md beside the program.\n");
}

// The object names, the dialog's "F_Help" and the browser's "HelpText", are what the active window
// name provider and object lookups see.
THelpPage::THelpPage(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("F_Help"));
    setWindowTitle(QStringLiteral("Help"));
    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("HelpText"));
    text->setMarkdown(Text());
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // A Close button has the reject role, so rejected is the signal it emits; close then hides the
    // dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
    // This is only the starting size of 640 by 600 pixels; the layout lets the user resize the
    // dialog freely.
    resize(640, 600);
}

}  // namespace merota
