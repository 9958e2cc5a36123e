#pragma once

#include <QAbstractScrollArea>
#include <QImage>

// The preview of a scanned sheet: the image scaled by a zoom step (0: the whole sheet in
// view, up to one image pixel per screen pixel) and moved by the two scroll bars, which
// always show (range 0..0 while there is nothing to scroll).
class CPreviewView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CPreviewView(QWidget* parent = nullptr);

    // An image file (a null image clears the view); false when it cannot be read.
    bool Load(const QString& file);
    // An image already in memory (a drawn picture); a null image clears the view.
    void Show(QImage image);
    void Clear();
    const QImage& Image() const { return image_; }
    void SetZoom(int step);
    int Zoom() const { return zoom_; }
    // Screen pixels per image pixel now.
    double Scale() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateScrollBars();
    // The image at the current scale, made again only when the scale or the image changed.
    const QImage& Scaled();

    QImage image_;
    QImage scaled_;
    double scaledAt_ = 0.0;
    int zoom_ = 0;
};
