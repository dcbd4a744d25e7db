// Drawing the connection form: the title, the protocol selector, the RDP notice, the device
// picker, the text fields, the authentication selector or the Orvo card, and the footer. Every
// control registers the message it sends. A form taller than the window scrolls as a whole.

#include <algorithm>

#include "app/form_layout.hpp"
#include "app/list_layout.hpp"
#include "app/paint_kit.hpp"
#include "app/remote_app.hpp"
#include "platform.hpp"

namespace remote {
namespace {

using orvo_ui::Point;
using orvo_ui::Rect;
using orvo_ui::text_render::Weight;
using orvo_ui::widget::toggle_group::ToggleGroup;
using paint_kit::DrawContext;

constexpr double kDeviceDotRadius = 4.0;
constexpr double kDeviceEndpointColumn = 160.0;  // from the card's right edge
constexpr double kDeviceNameLeft = 30.0;
constexpr double kOrvoCardAlpha = 0.1;
constexpr double kRdpFillAlpha = 0.12;
constexpr double kRdpEdgeAlpha = 0.75;
// Room kept below the footer at the end of the scroll range, and around a field scrolled into
// view (above it, its label).
constexpr double kFormBottomMargin = 24.0;
constexpr double kFormRevealAbove = 28.0;
constexpr double kFormRevealBelow = 16.0;

// An endpoint id as cards and rows show it: its first 12 characters and "…" when longer.
std::string short_endpoint(std::string_view id) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < id.size(); ++i) {
        if ((static_cast<unsigned char>(id[i]) & 0xC0) == 0x80)
            continue;  // continuation byte
        if (chars == 12)
            return std::string(id.substr(0, i)) + "…";
        ++chars;
    }
    return std::string(id);
}

std::optional<std::size_t> segment_under(const std::vector<Rect>& segments, Point pointer) {
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].contains(pointer))
            return i;
    }
    return std::nullopt;
}

// A segmented control whose segments each send their own message.
void selector(DrawContext& ctx, Rect rect, std::vector<std::string> labels,
              std::optional<std::size_t> selected, const std::vector<ShellMessage>& messages,
              bool focused) {
    const auto segments = ToggleGroup::segment_rects(rect, labels.size());
    ToggleGroup(std::move(labels))
        .selected(selected)
        .hovered(segment_under(segments, ctx.chrome.pointer))
        .focused(focused)
        .paint(ctx.canvas, ctx.text, ctx.colors, rect);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        paint_kit::region(ctx, segments[i], messages[i]);
    }
}

void protocol_selector(DrawContext& ctx, Rect rect, ConnectionKind kind, bool focused) {
    std::vector<std::string> labels;
    std::vector<ShellMessage> messages;
    std::optional<std::size_t> selected;
    for (ConnectionKind k : kOfferedKinds) {
        if (k == kind)
            selected = labels.size();
        labels.emplace_back(kind_document_text(k));
        messages.emplace_back(msg::SetKind{k});
    }
    selector(ctx, rect, std::move(labels), selected, messages, focused);
}

void auth_selector(DrawContext& ctx, Rect rect, ConnectionKind kind, AuthMethod auth,
                   bool focused) {
    std::vector<std::string> labels;
    std::vector<ShellMessage> messages;
    std::optional<std::size_t> selected;
    for (AuthMethod a : allowed_auth_methods(kind)) {
        if (a == auth)
            selected = labels.size();
        labels.emplace_back(auth_label(a));
        messages.emplace_back(msg::SetAuth{a});
    }
    selector(ctx, rect, std::move(labels), selected, messages, focused);
}

void lines(DrawContext& ctx, const std::vector<std::string>& texts, Point at, double size,
           orvo_ui::Color color) {
    for (const auto& line : texts) {
        ctx.text.draw_text(ctx.canvas, line, at, size, color);
        at.y += ctx.text.line_height(size);
    }
}

void rdp_notice(DrawContext& ctx, const FormLayout& layout) {
    const Rect card = *layout.rdp_notice;
    const auto tint = ctx.colors.busy;
    orvo_ui::surface::card(ctx.canvas, card, ctx.colors, tint.with_alpha(kRdpFillAlpha));
    orvo_ui::surface::edge_on_with(ctx.canvas, card, tint.with_alpha(kRdpEdgeAlpha),
                                   orvo_ui::surface::kCardRadius, 1.0);
    ctx.text.draw_text_weighted(ctx.canvas, kRdpNoticeTitle, Point{card.left + 12, card.top + 9},
                                kRdpNoticeTitleSize, ctx.colors.text);
    lines(ctx, layout.rdp_lines, Point{card.left + 12, card.top + 29}, kRdpNoticeLineSize,
          ctx.colors.text);
}

void device_card(DrawContext& ctx, Rect card, const DeviceEntry& device, bool selected,
                 std::size_t index) {
    orvo_ui::surface::card(ctx.canvas, card, ctx.colors,
                           ctx.hovered(card) ? ctx.colors.lift : ctx.colors.surface);
    if (selected) {
        orvo_ui::surface::edge_on(ctx.canvas, card, ctx.colors);
    } else if (ctx.hovered(card)) {
        orvo_ui::surface::edge_hover(ctx.canvas, card, ctx.colors);
    }
    const double mid = (card.top + card.bottom) / 2.0;
    ctx.canvas.fill_circle(Point{card.left + 16, mid}, kDeviceDotRadius,
                           device.online ? ctx.colors.online : ctx.colors.text_muted);
    const double column = std::max(card.left + kDeviceNameLeft, card.right - kDeviceEndpointColumn);
    paint_kit::draw_fitted(
        ctx, device.name, Point{card.left + kDeviceNameLeft, mid - ctx.text.line_height(13) / 2},
        13, ctx.colors.text, column - 12 - (card.left + kDeviceNameLeft), Weight::Weighted);
    paint_kit::draw_fitted(ctx, short_endpoint(device.endpoint_id),
                           Point{column, mid - ctx.text.line_height(12) / 2}, 12,
                           ctx.colors.text_muted, card.right - 12 - column);
    paint_kit::region(ctx, card, msg::PickDevice{index});
}

void orvo_auth_card(DrawContext& ctx, const FormLayout& layout) {
    const Rect card = layout.auth;
    orvo_ui::surface::card(ctx.canvas, card, ctx.colors,
                           ctx.colors.accent.with_alpha(kOrvoCardAlpha));
    const double height =
        ctx.text.line_height(kFormMessageSize) * static_cast<double>(layout.auth_lines.size());
    lines(ctx, layout.auth_lines, Point{card.left + 12, card.top + (card.height() - height) / 2},
          kFormMessageSize, ctx.colors.text);
}

}  // namespace

void RemoteApp::paint_form(paint_kit::DrawContext& ctx, Rect content) {
    const auto* view = std::get_if<AppView::Form>(&model.view.value);
    if (view == nullptr) {
        return;
    }
    const FormState& form = model.form;
    const auto shown = visible_problems(validate_form(form), model.touch);
    const FormLayout layout = scrolled_form_layout(ctx, content, form_message(shown));
    ctx.text.draw_text_weighted(ctx.canvas, view->mode.edit ? "Edit connection" : "New connection",
                                layout.title_at, kFormTitleSize, ctx.colors.text);
    // What is scrolled out of the window cannot be clicked.
    ctx.region_clip = content;

    for (const auto& label : layout.labels) {
        ctx.text.draw_text_weighted(ctx.canvas, label.text, label.at, kFormLabelSize,
                                    ctx.colors.text_muted);
    }
    protocol_selector(ctx, layout.protocol, form.kind,
                      model.focused_choice == FormChoice::Protocol);
    if (layout.rdp_notice) {
        rdp_notice(ctx, layout);
    }
    for (std::size_t i = 0; i < layout.devices.size(); ++i) {
        const DeviceEntry& device = model.devices[i];
        device_card(ctx, layout.devices[i], device, device.endpoint_id == form.host, i);
    }
    for (FieldId field : kAllFields) {
        if (const auto& rect = layout.field(field)) {
            auto& widget = input(field);
            widget.apply_layout_external(*rect);
            widget.draw(ctx.canvas, ctx.text, ctx.colors);
            paint_kit::region(ctx, *rect, msg::FocusField{field});
        }
    }
    if (form.kind == ConnectionKind::Orvo) {
        orvo_auth_card(ctx, layout);
    } else {
        auth_selector(ctx, layout.auth, form.kind, form.auth,
                      model.focused_choice == FormChoice::Authentication);
    }
    lines(ctx, layout.message_lines, layout.message_at, kFormMessageSize,
          shown.empty() ? ctx.colors.text_muted : ctx.colors.error);
    if (layout.del) {
        paint_kit::button(ctx, *layout.del, "Delete", paint_kit::ButtonLook::Secondary,
                          msg::RequestDelete{*view->mode.edit});
    }
    paint_kit::button(ctx, layout.cancel, "Cancel", paint_kit::ButtonLook::Secondary,
                      msg::CancelForm{});
    paint_kit::button(ctx, layout.save, "Save", paint_kit::ButtonLook::Primary, msg::SaveForm{});
    ctx.region_clip.reset();
}

FormLayout RemoteApp::scrolled_form_layout(const paint_kit::DrawContext& ctx, Rect content,
                                           const std::string& message) {
    const auto* view = std::get_if<AppView::Form>(&model.view.value);
    const bool editing = view != nullptr && view->mode.edit.has_value();
    const auto lay_out = [&](double scroll) {
        return layout_form(
            ctx.text,
            Rect{content.left, content.top - scroll, content.right, content.bottom - scroll},
            model.form, editing, model.devices.size(), message);
    };
    // The scroll range ends with the footer clear of the window's bottom and of the banner.
    const FormLayout whole = lay_out(0.0);
    const double viewport = std::max(0.0, content.height() - chrome.bottom_room);
    chrome.form_scroll_max =
        std::max(0.0, whole.column.bottom + kFormBottomMargin - content.top - viewport);
    if (std::exchange(chrome.reveal_focus, false)) {
        std::optional<orvo_ui::Rect> focused;
        if (model.focused_field) {
            focused = whole.field(*model.focused_field);
        } else if (model.focused_choice) {
            focused = *model.focused_choice == FormChoice::Protocol ? whole.protocol : whole.auth;
        }
        if (focused) {
            // The control with its label above it.
            chrome.form_scroll =
                scroll_to_show(chrome.form_scroll, focused->top - content.top - kFormRevealAbove,
                               focused->bottom - content.top + kFormRevealBelow, viewport);
        }
    }
    chrome.form_scroll = clamp_scroll(chrome.form_scroll, chrome.form_scroll_max);
    return chrome.form_scroll == 0.0 ? whole : lay_out(chrome.form_scroll);
}

}  // namespace remote
