#pragma once
// The fonts a piece of paint code draws its texts in: a paint device whose
// engine records the font of every text item and draws nothing, so a test
// can check that painted texts follow the application's font.
#include <QFont>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <functional>

namespace painted_fonts {

class RecordingEngine : public QPaintEngine
{
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { fonts << item.font(); }
    Type type() const override { return QPaintEngine::User; }

    QList<QFont> fonts;
};

class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &mEngine; }
    QList<QFont> fonts() const { return mEngine.fonts; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 265;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }

private:
    mutable RecordingEngine mEngine;
};

// A font's size in pixels at 96 dots per inch, as asked for (before the
// font database picks a face).
inline qreal pixelsOf(const QFont &font)
{
    return font.pointSizeF() > 0 ? font.pointSizeF() * 96 / 72 : font.pixelSize();
}

// The sizes in pixels of the texts paint draws, in order.
inline QList<qreal> textPixelSizes(const std::function<void(QPainter *)> &paint)
{
    RecordingDevice device;
    {
        QPainter painter(&device);
        paint(&painter);
    }
    QList<qreal> sizes;
    for (const QFont &font : device.fonts())
        sizes << pixelsOf(font);
    return sizes;
}

} // namespace painted_fonts
