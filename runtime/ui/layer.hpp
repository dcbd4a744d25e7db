#pragma once
// An offscreen picture drawn once and put on the window in many frames: what did not change
// between frames is copied instead of drawn again. Sizes are logical pixels; a layer keeps the
// device scale it was made for, so that it lands pixel for pixel on a canvas of that scale.

#include <functional>
#include <memory>

#include "runtime/ui/canvas.hpp"
#include "runtime/ui/color.hpp"
#include "runtime/ui/geometry.hpp"

class QImage;

namespace orvo_ui {

class Layer {
  public:
    // An empty layer: drawing it does nothing.
    Layer() = default;
    // width × height logical pixels at `scale` device pixels each, filled with `ground`.
    // Non-finite or negative sizes make an empty layer; the scale is clamped to 0.5..8.
    Layer(double width, double height, double scale, Color ground);

    bool empty() const { return image_ == nullptr; }
    double width() const { return width_; }
    double height() const { return height_; }
    double scale() const { return scale_; }

    // Draws into the layer through a canvas whose origin is the layer's top-left corner.
    void paint(const std::function<void(Canvas&)>& draw);
    // Puts the layer with its top-left corner at `top_left`.
    void draw_on(Canvas& canvas, Point top_left) const;

  private:
    std::shared_ptr<QImage> image_;
    double width_ = 0.0;
    double height_ = 0.0;
    double scale_ = 1.0;
};

// Device pixels per logical pixel of the surface the canvas draws on.
double device_scale(Canvas& canvas);

}  // namespace orvo_ui
