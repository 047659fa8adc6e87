#pragma once
// TF_Group, "Groups  for capacity chart": names a group of workplaces (with
// an optional human capacity) whose summed demand the capacity chart draws.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace merota {

class TF_JobUnit;

// What the capacity chart draws: "(" title ")" and "[row]" per workplace row
// (empty: every row), setting time only, and the human capacity lines.
struct TChartRequest {
    QString fChartWP;
    bool fChartSettingTime = true;
    QString fChartHumanCapacity;
};

class TF_Group : public QDialog {
    Q_OBJECT
public:
    explicit TF_Group(TF_JobUnit* engine, QWidget* parent = nullptr);

    // Fills the group list when it is empty and loads the first group (or "empty_group").
    void Init();
    // Loads group pName: its workplaces into the inner list, the others outside.
    void Load(const QString& pName);
    // "OK": stores the group and asks for its chart; false (nothing asked) when
    // the group has no member or no name.
    bool Save();
    // The list text of workplace row wpi.
    QString EntryText(int wpi) const;

    QComboBox* ComboBox1;
    QCheckBox* cbSetTime;
    QListWidget* ListBox1;  // outside the group
    QListWidget* ListBox2;  // in the group
    QPushButton* btAdd;
    QPushButton* btRemove;
    QPushButton* btAddAll;
    QPushButton* btRemoveAll;
    QLineEdit* edHumanCapacity;
    QPushButton* btOK;

    TChartRequest fRequest;  // the last group asked for

signals:
    // The chart window closes and shows again with this group.
    void chartRequested(const TChartRequest& request);

private:
    void move(QListWidget* from, QListWidget* to, bool all);
    void deleteGroup();
    QListWidgetItem* item(int wpi) const;

    TF_JobUnit* engine_;
};

}  // namespace merota
