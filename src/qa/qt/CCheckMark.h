#pragma once

#include <QColor>
#include <QWidget>

// A check mark drawn in one colour: the factory windows' lamps (red: done or operated, blue:
// released).
class CCheckMark : public QWidget {
    Q_OBJECT
public:
    explicit CCheckMark(QColor colour, QWidget* parent = nullptr);

    QColor Colour() const { return colour_; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};
