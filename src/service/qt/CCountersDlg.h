#pragma once

#include <QDialog>
#include <vector>

#include "service/CCountersLogic.h"

class QLineEdit;
class QSpinBox;
struct CToolContext;

// "Counter": shows the total count and sets it; the administrator also sets the second
// counter. Nothing in this window reports a command error.
class CCountersDlg : public QDialog {
    Q_OBJECT
public:
    CCountersDlg(const CToolContext& context, QWidget* parent = nullptr);

    QSpinBox* TotalCountBox() const { return totalCount_; }
    QLineEdit* SecondCounterBox() const { return secondCounter_; }

private:
    void Refresh();
    // The spin box's text as typed (empty stays empty, so an empty box writes nothing).
    static QString BoxText(QSpinBox* box);

    CCountersLogic logic_;
    QSpinBox* totalCount_ = nullptr;
    QLineEdit* secondCounter_ = nullptr;
};
