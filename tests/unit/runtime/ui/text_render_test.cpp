#include "runtime/ui/text_render.hpp"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/qt_app.hpp"

namespace {

using orvo_ui::Canvas;
using orvo_ui::Color;
using orvo_ui::text_render::TextRenderer;

class TextRenderTest : public ::testing::Test {
  protected:
    void SetUp() override { test_support::ensure_qt_app(); }
};

// Count of pixels in `area` that differ from the ground colour.
int inked(const QImage& img, QRect area) {
    const QRgb ground = img.pixel(0, 0);
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += img.pixel(x, y) != ground ? 1 : 0;
        }
    }
    return n;
}

TEST_F(TextRenderTest, BothFamiliesResolveToDejaVu) {
    TextRenderer text;
    EXPECT_EQ(text.resolved_ui_family(), "DejaVu Sans");
    EXPECT_EQ(text.resolved_mono_family(), "DejaVu Sans Mono");
}

TEST_F(TextRenderTest, MeasureGrowsWithTextSizeWeightAndScale) {
    TextRenderer text;
    const double w13 = text.measure("Connect", 13);
    EXPECT_GT(w13, 30.0);
    EXPECT_LT(w13, 70.0);
    EXPECT_GT(text.measure("Connect", 26), 1.8 * w13);
    EXPECT_GT(text.measure_weighted("Connect", 13), w13);
    EXPECT_GT(text.measure("Connections", 13), w13);
    EXPECT_EQ(text.measure("", 13), 0.0);
    // A fractional size lies between its neighbours.
    EXPECT_GT(text.measure("Needs access", 11.5), text.measure("Needs access", 11));
    EXPECT_LT(text.measure("Needs access", 11.5), text.measure("Needs access", 12));

    EXPECT_DOUBLE_EQ(text.line_height(16), 20.0);
    text.set_text_scale(1.5);
    EXPECT_DOUBLE_EQ(text.line_height(16), 30.0);
    EXPECT_NEAR(text.measure("Connect", 13), text.measure("Connect", 19.5) / 1.5, 0.01);
    text.set_text_scale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(text.text_scale(), 1.5);
    text.set_text_scale(100.0);
    EXPECT_DOUBLE_EQ(text.text_scale(), 4.0);
}

TEST_F(TextRenderTest, BaselineSitsInsideTheLineBox) {
    TextRenderer text;
    for (double size : {11.0, 13.0, 22.0}) {
        EXPECT_GT(text.ascent(size), 0.7 * size) << size;
        EXPECT_LT(text.ascent(size), text.line_height(size)) << size;
    }
}

TEST_F(TextRenderTest, ElideCutsAtCharactersAndEndsWithEllipsis) {
    TextRenderer text;
    const std::string name = "\xC3\xA9t\xC3\xA9-production-database-01";  // "été-…"
    EXPECT_EQ(text.elide(name, 13, 1000), name);
    const std::string cut = text.elide(name, 13, 60);
    EXPECT_LE(text.measure(cut, 13), 60.0);
    EXPECT_EQ(cut.substr(cut.size() - 3), "\xE2\x80\xA6");
    EXPECT_EQ(cut.rfind("\xC3\xA9t\xC3\xA9", 0), 0u);
    EXPECT_EQ(text.elide(name, 13, 0.5), "");
}

TEST_F(TextRenderTest, DrawnTextInksPixelsInsideItsLineBoxOnly) {
    TextRenderer text;
    QImage img(200, 40, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x0F, 0x11, 0x15));
    const double width = text.measure("Remote Machines", 14);
    {
        QPainter painter(&img);
        Canvas canvas(painter);
        text.draw_text(canvas, "Remote Machines", {10, 10}, 14, Color::hex(0xE6E9EF));
    }
    const int line_bottom = static_cast<int>(10 + text.line_height(14));
    EXPECT_GT(inked(img, QRect(10, 10, static_cast<int>(width), line_bottom - 10)), 100);
    EXPECT_EQ(inked(img, QRect(0, 0, 200, 9)), 0);
    EXPECT_EQ(inked(img, QRect(0, line_bottom + 1, 200, 40 - line_bottom - 1)), 0);
    EXPECT_EQ(inked(img, QRect(static_cast<int>(10 + width) + 2, 0, 20, 40)), 0);
}

// Where the caret stands before each code point of `text` laid out as one whole line: what the
// stops must agree with, however the renderer finds them.
std::vector<double> whole_line_stops(const std::string& text, int pixel_size) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixel_size);
    font.setKerning(true);
    const QString s = QString::fromStdString(text);
    QTextLayout layout(s, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    std::vector<double> stops;
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i < s.size() && i > 0 && s[i].isLowSurrogate()) {
            continue;
        }
        stops.push_back(line.cursorToX(static_cast<int>(i)));
    }
    return stops;
}

std::string repeated(std::string_view unit, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += unit;
    }
    return out;
}

TEST_F(TextRenderTest, CaretStopsAgreeWithTheWholeLineEverywhere) {
    struct Case {
        const char* name;
        std::string text;
    };
    // Long enough to cross the pieces the stops are found in, at every offset.
    const Case cases[] = {
        {"empty", ""},
        {"one letter", "W"},
        {"kerning pairs throughout", repeated("AVAToWaYo", 41)},
        {"words and spaces", repeated("host-42.example.internal ~/.ssh/id ", 13)},
        {"combining marks", repeated("e\xCC\x81"
                                     "a\xCC\x88\xCC\x81",
                                     70)},
        {"outside the basic plane", repeated("\xF0\x9D\x90\x80x", 90)},
        {"wide characters from a fallback font", repeated("\xE6\x97\xA5\xE6\x9C\xAC"
                                                          "ab",
                                                          60)},
    };
    TextRenderer text;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> want = whole_line_stops(c.text, 14);
        const std::vector<double> got = text.caret_stops(c.text, 14);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            ASSERT_NEAR(got[i], want[i], 0.01) << "stop " << i;
        }
        EXPECT_NEAR(got.back(), text.measure(c.text, 14), 0.01);
    }
}

TEST_F(TextRenderTest, CaretStopsFollowSizeAndTextScale) {
    TextRenderer text;
    const std::string line = repeated("Needs access, AVAToWa ", 10);
    for (double scale : {1.0, 1.5}) {
        text.set_text_scale(scale);
        for (double size : {11.0, 13.5, 16.0}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " size " << size);
            const std::vector<double> stops = text.caret_stops(line, size);
            ASSERT_EQ(stops.size(), line.size() + 1);
            EXPECT_EQ(stops.front(), 0.0);
            EXPECT_NEAR(stops[8], text.measure("Needs ac", size), 0.01);
            EXPECT_NEAR(stops.back(), text.measure(line, size), 0.01);
            EXPECT_TRUE(std::is_sorted(stops.begin(), stops.end()));
        }
    }
}

TEST_F(TextRenderTest, CellsLandOnTheGridIncludingFallbackGlyphs) {
    TextRenderer text;
    const auto m = text.mono_metrics(14);
    EXPECT_NEAR(m.advance, 8.4, 0.1);
    QImage img(200, 30, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x0B, 0x0D, 0x11));
    // "A", blank, CJK (not in the monospace font), blank, "B".
    const std::u32string cells = U"A \u65E5 B";
    {
        QPainter painter(&img);
        Canvas canvas(painter);
        text.draw_cells(canvas, cells, {0, 0}, 14, 21, 10.0, Color::hex(0xE6E9EF), false);
    }
    EXPECT_GT(inked(img, QRect(0, 0, 10, 21)), 5);    // A
    EXPECT_EQ(inked(img, QRect(11, 0, 8, 21)), 0);    // blank cell
    EXPECT_GT(inked(img, QRect(20, 0, 14, 21)), 5);   // fallback glyph in cell 2
    EXPECT_GT(inked(img, QRect(40, 0, 10, 21)), 5);   // B at 4 × 10
    EXPECT_EQ(inked(img, QRect(52, 0, 140, 30)), 0);  // nothing past the run
}

// Many runs in one call draw exactly what drawing each run on its own draws, wherever the runs
// lie, whatever they hold: ASCII from the table, other characters the font has, fallback glyphs.
TEST_F(TextRenderTest, RunsDrawnTogetherMatchRunsDrawnOneByOne) {
    TextRenderer text;
    struct Case {
        const char* name;
        std::vector<std::pair<std::u32string, orvo_ui::Point>> runs;
        bool bold;
    };
    const Case cases[] = {
        {"runs on several rows",
         {{U"ls -la", {16, 16}}, {U"total 48", {16, 37}}, {U"~/src", {100.8, 58}}},
         false},
        {"bold runs side by side on one row", {{U"abc", {16, 16}}, {U"XYZ", {41.2, 16}}}, true},
        {"non-ASCII and fallback glyphs",
         {{U"é → ✓", {16, 16}}, {U"\u65E5\u672C", {16, 37}}},
         false},
        {"blank runs and empty runs draw nothing", {{U"   ", {16, 16}}, {U"", {30, 30}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = [&](bool together) {
            QImage img(240, 90, QImage::Format_ARGB32_Premultiplied);
            img.fill(QColor(0x0B, 0x0D, 0x11));
            QPainter painter(&img);
            Canvas canvas(painter);
            const Color color = Color::hex(0x3FB950);
            if (together) {
                std::vector<orvo_ui::text_render::CellRun> runs;
                for (const auto& [cells, at] : c.runs) {
                    runs.push_back({cells, at});
                }
                text.draw_cell_runs(canvas, runs, 14, 21, 8.4, color, c.bold);
            } else {
                for (const auto& [cells, at] : c.runs) {
                    text.draw_cells(canvas, cells, at, 14, 21, 8.4, color, c.bold);
                }
            }
            painter.end();
            return img;
        };
        const QImage together = render(true);
        EXPECT_EQ(together, render(false));
        const bool blank = std::string_view(c.name).starts_with("blank");
        EXPECT_EQ(inked(together, together.rect()) == 0, blank);
    }
}

}  // namespace
