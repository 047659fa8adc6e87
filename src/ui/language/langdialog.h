#pragma once
// "Language": import a language file, export the texts for translation or
// the texts in use, and (double click on the label) back to the base texts.

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

#include <functional>

namespace merota {

class TF_Lang : public QDialog {
    Q_OBJECT
public:
    explicit TF_Lang(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* cbLang;
    QPushButton* btImport;
    QPushButton* btCreate;
    QPushButton* btExport;

signals:
    void importRequested(const QString& code);
    void exportRequested(bool current);
    void originalRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// "Version": the product, its version line and the contacts. Each opening
// asks for one check (not each activation: the check's own boxes activate it)
// and says whether one is configured at all: without a host the check is
// skipped, and the window would otherwise say nothing.
class TF_Version : public QDialog {
    Q_OBJECT
public:
    explicit TF_Version(QWidget* parent = nullptr);

    QLabel* lbVersion;
    QLabel* lbCheck;
    // What the window says about the check; the owner holds the settings.
    std::function<QString()> checkDescription;

signals:
    void checkRequested();

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace merota
