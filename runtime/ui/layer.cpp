#include "runtime/ui/layer.hpp"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvo_ui {

Layer::Layer(double width, double height, double scale, Color ground) {
    if (!std::isfinite(width) || !std::isfinite(height) || width <= 0.0 || height <= 0.0) {
        return;
    }
    scale_ = std::isfinite(scale) ? std::clamp(scale, 0.5, 8.0) : 1.0;
    const int w = static_cast<int>(std::ceil(width * scale_));
    const int h = static_cast<int>(std::ceil(height * scale_));
    // A layer larger than any screen is a caller's mistake; it draws nothing rather than
    // holding gigabytes.
    constexpr int kMaxSide = 16384;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        return;
    }
    image_ = std::make_shared<QImage>(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image_->isNull()) {
        image_.reset();
        return;
    }
    image_->setDevicePixelRatio(scale_);
    image_->fill(QColor(ground.r, ground.g, ground.b, ground.a));
    width_ = width;
    height_ = height;
}

void Layer::paint(const std::function<void(Canvas&)>& draw) {
    if (!image_) {
        return;
    }
    QPainter painter(image_.get());
    Canvas canvas(painter);
    draw(canvas);
}

void Layer::draw_on(Canvas& canvas, Point top_left) const {
    if (!image_ || !std::isfinite(top_left.x) || !std::isfinite(top_left.y)) {
        return;
    }
    canvas.painter().drawImage(QPointF(top_left.x, top_left.y), *image_);
}

double device_scale(Canvas& canvas) {
    const QPaintDevice* device = canvas.painter().device();
    return device != nullptr ? device->devicePixelRatioF() : 1.0;
}

}  // namespace orvo_ui
