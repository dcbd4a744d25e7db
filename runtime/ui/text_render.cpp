#include "runtime/ui/text_render.hpp"

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "runtime/ui/fonts.hpp"

namespace orvo_ui::text_render {

// One font at one size. Qt fonts take whole pixel sizes, so a fractional size is drawn from
// the nearest whole size scaled by `scale`; measuring applies the same factor.
struct TextRenderer::Face {
    QFont font;
    QFontMetricsF metrics{QFont()};
    double scale = 1.0;
    QRawFont raw;  // monospace faces only: the cell fast path
    // The glyph of each ASCII character in `raw`, 0 where it has none: terminal text is mostly
    // ASCII, and a table beats asking the font for every cell.
    std::array<quint32, 128> ascii_glyphs{};
};

namespace {

constexpr double kLineHeightFactor = 1.25;
constexpr double kMinScale = 0.5;
constexpr double kMaxScale = 4.0;
constexpr double kMinPixelSize = 1.0;
constexpr double kMaxPixelSize = 512.0;
constexpr std::size_t kMaxFaces = 256;

QString qt_string(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

QColor to_qcolor(Color c) {
    return QColor(c.r, c.g, c.b, c.a);
}

double clamp_size(double size) {
    if (!std::isfinite(size)) {
        return kMinPixelSize;
    }
    return std::clamp(size, kMinPixelSize, kMaxPixelSize);
}

}  // namespace

TextRenderer::TextRenderer() {
    fonts::ensure_loaded();
}

TextRenderer::~TextRenderer() = default;

void TextRenderer::set_text_scale(double scale) {
    if (!std::isfinite(scale)) {
        return;
    }
    text_scale_ = std::clamp(scale, kMinScale, kMaxScale);
}

const TextRenderer::Face& TextRenderer::face(bool mono, bool weighted, double pixel_size) const {
    const double size = clamp_size(pixel_size);
    const FaceKey key{mono, weighted, std::llround(size * 64.0)};
    auto it = faces_.find(key);
    if (it != faces_.end()) {
        return *it->second;
    }
    if (faces_.size() >= kMaxFaces) {
        faces_.clear();  // a text scale that keeps changing must not grow the cache forever
    }
    auto f = std::make_unique<Face>();
    const double whole = std::max(1.0, std::round(size));
    f->font = QFont(qt_string(mono ? fonts::kMonoFamily : fonts::kUiFamily));
    f->font.setPixelSize(static_cast<int>(whole));
    f->font.setWeight(weighted ? QFont::DemiBold : QFont::Normal);
    f->font.setStyleHint(mono ? QFont::Monospace : QFont::SansSerif);
    f->font.setKerning(!mono);
    f->metrics = QFontMetricsF(f->font);
    f->scale = size / whole;
    if (mono) {
        f->raw = QRawFont::fromFont(f->font);
        if (f->raw.isValid()) {
            f->raw.setPixelSize(size);
            for (char16_t c = 0x21; c < 0x7F; ++c) {
                if (!f->raw.supportsCharacter(QChar(c))) {
                    continue;
                }
                const QChar qc(c);
                quint32 glyph = 0;
                int count = 1;
                if (f->raw.glyphIndexesForChars(&qc, 1, &glyph, &count) && count == 1) {
                    f->ascii_glyphs[c] = glyph;
                }
            }
        }
    }
    return *faces_.emplace(key, std::move(f)).first->second;
}

double TextRenderer::measure(std::string_view text, double size) const {
    return measure_with(text, size, Weight::Regular);
}

double TextRenderer::measure_weighted(std::string_view text, double size) const {
    return measure_with(text, size, Weight::Weighted);
}

double TextRenderer::measure_with(std::string_view text, double size, Weight weight) const {
    if (text.empty()) {
        return 0.0;
    }
    const Face& f = face(false, weight == Weight::Weighted, size * text_scale_);
    return f.metrics.horizontalAdvance(qt_string(text)) * f.scale;
}

void TextRenderer::draw_text(Canvas& canvas, std::string_view text, Point top_left, double size,
                             Color color) const {
    draw_with(canvas, text, top_left, size, color, Weight::Regular);
}

void TextRenderer::draw_text_weighted(Canvas& canvas, std::string_view text, Point top_left,
                                      double size, Color color) const {
    draw_with(canvas, text, top_left, size, color, Weight::Weighted);
}

void TextRenderer::draw_with(Canvas& canvas, std::string_view text, Point top_left, double size,
                             Color color, Weight weight) const {
    if (text.empty() || color.a == 0 || !std::isfinite(top_left.x) || !std::isfinite(top_left.y)) {
        return;
    }
    const double baseline = top_left.y + ascent(size, weight);
    const Face& f = face(false, weight == Weight::Weighted, size * text_scale_);
    QPainter& p = canvas.painter();
    p.save();
    p.setFont(f.font);
    p.setPen(to_qcolor(color));
    p.translate(top_left.x, baseline);
    if (f.scale != 1.0) {
        p.scale(f.scale, f.scale);
    }
    p.drawText(QPointF(0.0, 0.0), qt_string(text));
    p.restore();
}

double TextRenderer::line_height(double size) const {
    return kLineHeightFactor * clamp_size(size * text_scale_);
}

double TextRenderer::ascent(double size, Weight weight) const {
    const Face& f = face(false, weight == Weight::Weighted, size * text_scale_);
    const double font_ascent = f.metrics.ascent() * f.scale;
    const double font_height = (f.metrics.ascent() + f.metrics.descent()) * f.scale;
    return (line_height(size) - font_height) / 2.0 + font_ascent;
}

std::string TextRenderer::elide(std::string_view text, double size, double max_width,
                                Weight weight) const {
    if (measure_with(text, size, weight) <= max_width) {
        return std::string(text);
    }
    const Face& f = face(false, weight == Weight::Weighted, size * text_scale_);
    const QString elided =
        f.metrics.elidedText(qt_string(text), Qt::ElideRight, std::max(0.0, max_width / f.scale));
    return elided.toStdString();
}

CellMetrics TextRenderer::mono_metrics(double size) const {
    const Face& f = face(true, false, size);
    CellMetrics m;
    m.advance = f.metrics.horizontalAdvance(QChar(u'M')) * f.scale;
    m.line_height = kLineHeightFactor * clamp_size(size);
    const double font_height = (f.metrics.ascent() + f.metrics.descent()) * f.scale;
    m.ascent = (m.line_height - font_height) / 2.0 + f.metrics.ascent() * f.scale;
    return m;
}

void TextRenderer::draw_cells(Canvas& canvas, std::u32string_view cells, Point top_left,
                              double size, double line_height, double advance, Color color,
                              bool bold) const {
    const CellRun run{cells, top_left};
    draw_cell_runs(canvas, std::span<const CellRun>(&run, 1), size, line_height, advance, color,
                   bold);
}

namespace {

// The raw font's glyph for a cell, 0 when the cell must be drawn with the fallback font.
quint32 cell_glyph(const QRawFont& raw, const std::array<quint32, 128>& ascii, char32_t c) {
    if (c < ascii.size()) {
        return ascii[c];
    }
    if (!raw.isValid() || c >= 0x10000 || !raw.supportsCharacter(static_cast<uint>(c))) {
        return 0;
    }
    const QChar qc(static_cast<char16_t>(c));
    quint32 glyph = 0;
    int count = 1;
    if (!raw.glyphIndexesForChars(&qc, 1, &glyph, &count) || count != 1) {
        return 0;
    }
    return glyph;
}

bool finite_point(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

void TextRenderer::draw_cell_runs(Canvas& canvas, std::span<const CellRun> runs, double size,
                                  double line_height, double advance, Color color,
                                  bool bold) const {
    draw_cell_runs(canvas, runs, size, line_height, advance, color, CellStyle{bold, false});
}

void TextRenderer::draw_cell_runs(Canvas& canvas, std::span<const CellRun> runs, double size,
                                  double line_height, double advance, Color color,
                                  CellStyle style) const {
    const bool bold = style.bold;
    // The shear x' = x - k·y leans glyphs right above their baseline; each glyph's position is
    // moved by k·y beforehand so that its baseline stays where the grid puts it.
    constexpr double kSlant = 0.2;
    const double slant = style.italic ? kSlant : 0.0;
    if (runs.empty() || color.a == 0 || !std::isfinite(advance) || !std::isfinite(line_height)) {
        return;
    }
    const Face& f = face(true, bold, size);
    const double font_height = (f.metrics.ascent() + f.metrics.descent()) * f.scale;
    const double baseline = (line_height - font_height) / 2.0 + f.metrics.ascent() * f.scale;

    std::size_t total = 0;
    for (const CellRun& run : runs) {
        total += run.cells.size();
    }
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(static_cast<qsizetype>(total));
    positions.reserve(static_cast<qsizetype>(total));
    struct Fallback {
        char32_t c;
        QPointF at;
    };
    std::vector<Fallback> fallback;  // cells the raw font cannot draw
    for (const CellRun& run : runs) {
        if (!finite_point(run.top_left)) {
            continue;
        }
        const double y = run.top_left.y + baseline;
        for (std::size_t i = 0; i < run.cells.size(); ++i) {
            const char32_t c = run.cells[i];
            if (c == U' ' || c == U'\0') {
                continue;
            }
            const QPointF at(run.top_left.x + static_cast<double>(i) * advance + slant * y, y);
            const quint32 glyph = cell_glyph(f.raw, f.ascii_glyphs, c);
            if (glyph == 0) {
                fallback.push_back({c, at});
                continue;
            }
            glyphs.push_back(glyph);
            positions.push_back(at);
        }
    }
    if (glyphs.empty() && fallback.empty()) {
        return;
    }

    QPainter& p = canvas.painter();
    p.save();
    p.setPen(to_qcolor(color));
    if (slant != 0.0) {
        p.setTransform(QTransform(1.0, 0.0, -slant, 1.0, 0.0, 0.0), true);
    }
    if (!glyphs.empty()) {
        QGlyphRun glyph_run;
        glyph_run.setRawFont(f.raw);
        glyph_run.setGlyphIndexes(std::move(glyphs));
        glyph_run.setPositions(std::move(positions));
        p.drawGlyphRun(QPointF(0.0, 0.0), glyph_run);
    }
    if (!fallback.empty()) {
        p.setFont(f.font);
        for (const Fallback& cell : fallback) {
            const QString s = QString::fromUcs4(&cell.c, 1);
            p.save();
            p.translate(cell.at);
            if (f.scale != 1.0) {
                p.scale(f.scale, f.scale);
            }
            p.drawText(QPointF(0.0, 0.0), s);
            p.restore();
        }
    }
    p.restore();
}

std::string TextRenderer::resolved_ui_family() const {
    return QFontInfo(face(false, false, 14.0).font).family().toStdString();
}

std::string TextRenderer::resolved_mono_family() const {
    return QFontInfo(face(true, false, 14.0).font).family().toStdString();
}

}  // namespace orvo_ui::text_render
