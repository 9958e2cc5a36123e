#pragma once

#include <QString>
#include <QWidget>

// A text in large bold letters at the top left, on a transparent background: the final
// verdict of a checker run, readable from a step away.
class CTextStatic : public QWidget {
    Q_OBJECT
public:
    explicit CTextStatic(QWidget* parent = nullptr);

    void SetText(const QString& text);
    const QString& Text() const { return text_; }

    QSize sizeHint() const override;
    // Two lines of the large letters always fit: the verdict must not be cut.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont BigFont() const;

    QString text_;
};
