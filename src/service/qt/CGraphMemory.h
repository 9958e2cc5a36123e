#pragma once

#include <QImage>
#include <QWidget>

// The plain strip under the enlarged graph: a back buffer in the button-face colour of its
// own size, copied to the screen when painted.
class CGraphMemory : public QWidget {
    Q_OBJECT
public:
    explicit CGraphMemory(QWidget* parent = nullptr);

    QImage BackBuffer() const { return buffer_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fill();

    QImage buffer_;
};
