#pragma once

#include <QColor>
#include <QWidget>

// A check mark drawn in one colour: blue for an input seen released, red for one seen
// operated in the factory sensor check.
class CSensorCheckMark : public QWidget {
    Q_OBJECT
public:
    explicit CSensorCheckMark(QColor colour, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};
