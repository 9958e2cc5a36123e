#pragma once

#include <QWidget>

// A round result lamp: green when lit, grey otherwise, drawn rather than loaded so that it
// scales with the window's font.
class CCheckLamp : public QWidget {
    Q_OBJECT
public:
    explicit CCheckLamp(QWidget* parent = nullptr);

    void SetLit(bool lit);
    bool Lit() const { return lit_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool lit_ = false;
};
