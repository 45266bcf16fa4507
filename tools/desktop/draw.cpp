/*
 * Renders a snapshot of the desktop model (its windows, their controls and its open menus and
 * message boxes) into a PNG image with cairo. Snapshot is the entry point: it sizes the surface to
 * the whole screen or to one window's outer frame, then has Window draw each window and,
 * recursively, its children. Each control's look comes from a JSON state string that Window parses
 * and dispatches by its "kind" field. The open modals are drawn afterwards, on top. LetGoOfFonts
 * releases cairo's and fontconfig's static data once drawing is done.
 */
#include "draw.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "zel/json.h"
#include "zel/text.h"

namespace zel::picture {
namespace {

using desktop::DesktopView;
using desktop::FindView;
using desktop::ModalView;
using desktop::WindowView;
using json::Value;

// What the controls' states say in Windows' numbers.
constexpr int64_t kButtonChecked = 0x01, kButtonPressed = 0x02, kButtonEnabled = 0x04, kButtonHidden = 0x08;
// Toolbar button style bits. The values overlap the state bits above, so they must be tested only
// against a button's "style" field.
constexpr int64_t kButtonSeparator = 0x01, kButtonDropDown = 0x08, kButtonWholeDropDown = 0x80;
constexpr int64_t kDrawDropDownArrows = 0x01;
constexpr uint32_t kListStyle = 0x1000;  // a toolbar's TBSTYLE_LIST
constexpr int64_t kRowSelected = 0x02;
constexpr uint32_t kDefaultPushButton = 0x01, kStaticCenter = 0x01, kStaticRight = 0x02;

// Width taken off a button's right side for its arrow, both for whole drop-downs and for split
// ones.
constexpr int kArrowWidth = 14;  // the drop-down part of a toolbar button
constexpr double kFontSize = 12;

constexpr uint32_t kWhite = 0xffffff, kBlack = 0x000000, kGrayText = 0x6d6d6d, kDesktop = 0x3a6ea5;
constexpr uint32_t kHighlight = 0x0078d7, kCaption = 0x0078d7, kBorder = 0x828790;

// Edges of an axis-aligned rectangle in device units: left, top, right and bottom. Width and
// height are derived from them, so a box with r < l has a negative width.
struct Box {
  double l, t, r, b;
  double w() const { return r - l; }
  double h() const { return b - t; }
};

Box BoxOf(const RECT& r) { return {double(r.left), double(r.top), double(r.right), double(r.bottom)}; }

// A state's [l,t,r,b] in the control's client area, on the screen.
std::optional<Box> PartBox(const Value& rect, const WindowView& control) {
  // A rect that is not exactly four numbers yields no box, and callers skip that part.
  if (rect.items.size() != 4) return std::nullopt;
  // The offsets in the state are client coordinates, so they are shifted by the control's screen
  // rect. For example, a control at (100,50) with part [2,3,24,25] gives the box
  // (102,53)-(124,75).
  double x = control.rect.left, y = control.rect.top;
  return Box{x + rect[0].Int(), y + rect[1].Int(), x + rect[2].Int(), y + rect[3].Int()};
}

// Splits 0xRRGGBB into three bytes scaled to cairo's 0..1 channel range.
void Color(cairo_t* cr, uint32_t rgb, double alpha = 1) {
  cairo_set_source_rgba(cr, (rgb >> 16 & 0xff) / 255.0, (rgb >> 8 & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

// Accepts only "#rrggbb" strings of exactly seven characters, with hex digits in either case.
// Anything else yields nullopt, so callers fall back to a default colour.
std::optional<uint32_t> ParseColor(const Value& v) {
  if (v.kind != Value::kString || v.text.size() != 7 || v.text[0] != '#') return std::nullopt;
  uint32_t rgb = 0;
  for (char c : v.text.substr(1)) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    // Each hex digit adds four bits, so six digits fill exactly the 24 bits of an RGB value.
    rgb = rgb << 4 | static_cast<uint32_t>(digit);
  }
  return rgb;
}

void Fill(cairo_t* cr, const Box& b, uint32_t rgb) {
  Color(cr, rgb);
  cairo_rectangle(cr, b.l, b.t, b.w(), b.h());
  cairo_fill(cr);
}

// A one-pixel line just inside the box.
void Outline(cairo_t* cr, const Box& b, uint32_t rgb) {
  Color(cr, rgb);
  cairo_set_line_width(cr, 1);
  // The half-pixel inset centres the 1-pixel stroke on the box's outermost pixel row and column,
  // so the line lands crisply inside the box and not across its edge.
  cairo_rectangle(cr, b.l + 0.5, b.t + 0.5, b.w() - 1, b.h() - 1);
  cairo_stroke(cr);
}

void Line(cairo_t* cr, double x0, double y0, double x1, double y1, uint32_t rgb) {
  Color(cr, rgb);
  cairo_set_line_width(cr, 1);
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

// A label's text as shown: "&x" underlines x (not drawn), "&&" is one "&".
std::string Shown(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The character after any '&' is kept and the '&' itself is dropped, so "&&" keeps the second
    // '&'. A '&' at the very end has nothing after it and is kept.
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

double TextWidth(cairo_t* cr, const std::string& text) {
  cairo_text_extents_t e;
  cairo_text_extents(cr, text.c_str(), &e);
  // The advance, not the ink width, so trailing spaces count and right-aligned text ends where the
  // next glyph would start.
  return e.x_advance;
}

enum class Align { kLeft, kCenter, kRight };

// One line of text in the box, clipped to it, centred vertically.
void Text(cairo_t* cr, const std::string& text, const Box& box, uint32_t rgb, Align align = Align::kLeft) {
  // Empty text or a box with no area draws nothing. Label relies on this to skip blank lines.
  if (text.empty() || box.w() <= 0 || box.h() <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, box.l, box.t, box.w(), box.h());
  cairo_clip(cr);
  cairo_font_extents_t fe;
  cairo_font_extents(cr, &fe);
  double width = TextWidth(cr, text);
  double x = align == Align::kLeft ? box.l : align == Align::kCenter ? box.l + (box.w() - width) / 2 : box.r - width;
  // Places the baseline so that the font's ascent-to-descent span is centred in the box height.
  double y = box.t + (box.h() + fe.ascent - fe.descent) / 2;
  Color(cr, rgb);
  // Rounding to whole pixels keeps glyphs from being blurred across pixel boundaries.
  cairo_move_to(cr, std::round(x), std::round(y));
  cairo_show_text(cr, text.c_str());
  cairo_restore(cr);
}

// A small triangle pointing down, centred on (x, y).
void DownArrow(cairo_t* cr, double x, double y, uint32_t rgb) {
  Color(cr, rgb);
  cairo_move_to(cr, x - 3.5, y - 2);
  cairo_line_to(cr, x + 3.5, y - 2);
  cairo_line_to(cr, x, y + 2);
  cairo_close_path(cr);
  cairo_fill(cr);
}

// Decodes base64 text, ignoring every character outside the 64-symbol alphabet, so '=' padding and
// line breaks are simply skipped.
std::vector<uint8_t> Base64(std::string_view text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z' ? c - 'A' : c >= 'a' && c <= 'z' ? c - 'a' + 26 : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+' ? 62 : c == '/' ? 63 : -1;
    if (v < 0) continue;  // padding, line ends
    // Six bits are added per symbol, and a byte is emitted whenever at least eight are pending.
    // Bits above the pending count are shifted out of the 32-bit accumulator or cut off by the
    // byte cast, so they never leak into later bytes. Four symbols give 24 bits and so three
    // bytes.
    bits = bits << 6 | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  return out;
}

// Lets a unique_ptr own a cairo surface and destroy it when the pointer goes.
struct SurfaceFree {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

// An image list's pictures side by side, as cairo paints them (alpha premultiplied).
struct Strip {
  // One image surface holding count pictures of cx by cy pixels each, laid left to right.
  Surface surface;
  int cx = 0, cy = 0, count = 0;
};

std::optional<Strip> StripOf(const Value& list) {
  Strip strip;
  strip.cx = static_cast<int>(list["cx"].Int());
  strip.cy = static_cast<int>(list["cy"].Int());
  strip.count = static_cast<int>(list["count"].Int());
  // Rejects empty or oversized lists: each picture is at most 4096 pixels on a side, and the whole
  // strip is at most 2^20 pixels wide.
  if (strip.cx <= 0 || strip.cy <= 0 || strip.count <= 0 || strip.cx > 4096 || strip.cy > 4096 ||
      static_cast<int64_t>(strip.cx) * strip.count > 1 << 20)
    return std::nullopt;
  std::vector<uint8_t> argb = Base64(list["argb"].text);
  int width = strip.cx * strip.count;
  // The decoded data must hold exactly four bytes for each pixel of the strip, or the list is not
  // drawn.
  if (argb.size() != static_cast<size_t>(width) * strip.cy * 4) return std::nullopt;
  strip.surface.reset(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, strip.cy));
  cairo_surface_t* s = strip.surface.get();
  // Flush before touching the pixel memory directly, and mark it dirty afterwards, as cairo
  // requires for direct access to image data.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < strip.cy; ++y) {
    // Rows are addressed through the surface's stride, which can be wider than width * 4.
    auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &argb[(static_cast<size_t>(y) * width + x) * 4];
      // Each source pixel is four bytes in the order alpha, red, green, blue. Colours are
      // multiplied by alpha, because CAIRO_FORMAT_ARGB32 stores premultiplied values. For example,
      // alpha 128 and red 255 store red as 128.
      uint32_t a = p[0];
      auto pre = [a](uint8_t c) { return static_cast<uint32_t>(c) * a / 255; };
      row[x] = a << 24 | pre(p[1]) << 16 | pre(p[2]) << 8 | pre(p[3]);
    }
  }
  cairo_surface_mark_dirty(s);
  return strip;
}

void Picture(cairo_t* cr, const Strip& strip, int index, double x, double y, double alpha) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, strip.cx, strip.cy);
  cairo_clip(cr);
  // Shifts the strip left by index pictures, so the wanted one lands at (x, y). The clip above
  // hides its neighbours.
  cairo_set_source_surface(cr, strip.surface.get(), x - double(index) * strip.cx, y);
  cairo_paint_with_alpha(cr, alpha);
  cairo_restore(cr);
}

// ---- the controls ----

void Toolbar(cairo_t* cr, const WindowView& w, const Value& s) {
  // The face colour fills the whole toolbar first, and buttons are drawn over it.
  Fill(cr, BoxOf(w.rect), kFaceColor);
  std::optional<Strip> strip;
  // A toolbar with no usable image list still draws its buttons, with text only.
  if (s["imagelist"].kind == Value::kObject) strip = StripOf(s["imagelist"]);
  bool arrows = (s["extendedStyle"].Int() & kDrawDropDownArrows) != 0;
  for (const Value& button : s["buttons"].items) {
    std::optional<Box> box = PartBox(button["rect"], w);
    int64_t state = button["state"].Int(), style = button["style"].Int();
    // Hidden buttons and buttons without a valid rect take no space in the picture.
    if (!box || (state & kButtonHidden)) continue;
    if (style & kButtonSeparator) {
      // Flooring the midpoint and adding 0.5 puts the 1-pixel separator line on a single pixel
      // column.
      double x = std::floor((box->l + box->r) / 2) + 0.5;
      Line(cr, x, box->t + 2, x, box->b - 2, 0xa0a0a0);
      continue;
    }
    // A button looks disabled if either it or the toolbar as a whole is disabled.
    bool enabled = (state & kButtonEnabled) && w.enabled;
    if (state & kButtonPressed) {
      Fill(cr, *box, 0xcce4f7);
      Outline(cr, *box, 0x005499);
    } else if (state & kButtonChecked) {
      Fill(cr, *box, 0xcce8ff);
      Outline(cr, *box, 0x99d1ff);
    }
    // A whole drop-down always shows its arrow. A plain drop-down shows a split arrow only when
    // the toolbar's extended style asks for drop-down arrows, and otherwise it is drawn like an
    // ordinary button.
    bool whole = style & kButtonWholeDropDown, split = !whole && (style & kButtonDropDown) && arrows;
    Box content = *box;
    uint32_t ink = enabled ? kBlack : kGrayText;
    if (whole || split) {
      content.r -= kArrowWidth;
      if (split) {
        double x = content.r + 0.5;
        // The divider between a split button's face and its arrow takes the pressed outline colour
        // while the button is pressed or checked.
        Line(cr, x, box->t + 3, x, box->b - 3, (state & (kButtonPressed | kButtonChecked)) ? 0x005499 : 0xc8c8c8);
      }
      DownArrow(cr, content.r + kArrowWidth / 2.0, (box->t + box->b) / 2, ink);
    }
    std::string text = Shown(button["text"].text);
    // A button without an "image" field reads as -1, so it gets no picture.
    int64_t image = button["image"].Int(-1);
    // The label area starts as the whole content box less small margins. The picture, when drawn,
    // then narrows it from the left or from the top.
    Box label{content.l + 2, content.t, content.r - 2, content.b - 1};
    if (strip && image >= 0 && image < strip->count) {
      // The picture in the middle, its text under it; with TBSTYLE_LIST at the left, the
      // text right of it.
      bool beside = (w.style & kListStyle) && !text.empty();
      double x = beside ? content.l + 4 : std::floor(content.l + (content.w() - strip->cx) / 2);
      // Without text, or with text beside it, the picture is centred vertically. With text under
      // it, it sits 3 pixels below the top.
      double y = text.empty() || beside ? std::floor(content.t + (content.h() - strip->cy) / 2) : content.t + 3;
      // Disabled buttons show their picture at 35% opacity instead of in a grey version.
      Picture(cr, *strip, static_cast<int>(image), x, y, enabled ? 1 : 0.35);
      if (beside) label.l = x + strip->cx + 2;
      else label.t = y + strip->cy + 1;
    }
    // List-style toolbars left-align their text, and the others centre it.
    Text(cr, text, label, ink, (w.style & kListStyle) ? Align::kLeft : Align::kCenter);
  }
}

// Column edges of a list: the widths its state gives, else equal shares of the width.
std::vector<double> Columns(const Value& s, const Box& area) {
  // At least one column, so a list without headers still gets one column spanning the width.
  size_t n = std::max<size_t>(1, s["columns"].items.size());
  std::vector<double> edges{area.l};
  const Value& widths = s["columnWidths"];
  for (size_t i = 0; i < n; ++i)
    edges.push_back(widths.items.size() == n ? edges.back() + widths[i].Int() : area.l + area.w() * (i + 1) / n);
  return edges;
}

// A white control with a border (a list, a tree): what `inside` draws stays inside it.
void WhiteControl(cairo_t* cr, const Box& area, const std::function<void()>& inside) {
  Fill(cr, area, kWhite);
  // Clipping keeps the contents from painting over the border, which is drawn last on top of them.
  cairo_save(cr);
  cairo_rectangle(cr, area.l, area.t, area.w(), area.h());
  cairo_clip(cr);
  inside();
  cairo_restore(cr);
  Outline(cr, area, kBorder);
}

void ListInside(cairo_t* cr, const WindowView& w, const Value& s, const Box& area) {
  std::vector<double> edges = Columns(s, area);
  const Value& rows = s["rows"];
  // The header fills the band above the first row.
  double headerBottom = rows.items.empty() ? area.t + 20 : PartBox(rows[0]["rect"], w).value_or(area).t;
  // A header is drawn only if the list has columns and the band is at least 10 pixels tall.
  if (!s["columns"].items.empty() && headerBottom - area.t >= 10) {
    Fill(cr, {area.l, area.t, area.r, headerBottom}, kFaceColor);
    Line(cr, area.l, headerBottom - 0.5, area.r, headerBottom - 0.5, 0xd5d5d5);
    for (size_t i = 0; i < s["columns"].items.size(); ++i) {
      Text(cr, Shown(s["columns"][i].text), {edges[i] + 6, area.t, edges[i + 1] - 2, headerBottom}, kBlack);
      Line(cr, edges[i + 1] - 0.5, area.t + 2, edges[i + 1] - 0.5, headerBottom - 2, 0xd5d5d5);
    }
  }
  for (const Value& row : rows.items) {
    std::optional<Box> box = PartBox(row["rect"], w);
    // Rows that end above the header's bottom or start below the control are scrolled out of view
    // and are skipped.
    if (!box || box->b <= headerBottom || box->t >= area.b) continue;
    bool selected = row["state"].Int() & kRowSelected;
    if (selected) Fill(cr, *box, kHighlight);
    // Extra texts beyond the known columns are dropped.
    for (size_t i = 0; i < row["texts"].items.size() && i + 1 < edges.size(); ++i)
      Text(cr, row["texts"][i].text, {edges[i] + 6, box->t, edges[i + 1] - 2, box->b}, selected ? kWhite : kBlack);
  }
}

void List(cairo_t* cr, const WindowView& w, const Value& s) {
  Box area = BoxOf(w.rect);
  WhiteControl(cr, area, [&] { ListInside(cr, w, s, area); });
}

void TreeItems(cairo_t* cr, const WindowView& w, const Value& items) {
  for (const Value& item : items.items) {
    std::optional<Box> box = PartBox(item["rect"], w);
    if (!box) continue;
    // "selected" counts only as a real boolean, so any other value means not selected.
    bool selected = item["selected"].kind == Value::kBool && item["selected"].boolean;
    // A missing or non-boolean "expanded" counts as expanded, so children are shown unless the
    // state says otherwise.
    bool expanded = item["expanded"].kind != Value::kBool || item["expanded"].boolean;
    if (selected) Fill(cr, *box, kHighlight);
    Text(cr, item["text"].text, {box->l + 2, box->t, box->r, box->b}, selected ? kWhite : kBlack);
    if (!item["children"].items.empty()) {
      // The button that opens and closes the branch, left of the text.
      double cx = std::floor(box->l - 9) + 0.5, cy = std::floor((box->t + box->b) / 2) + 0.5;
      Outline(cr, {cx - 4.5, cy - 4.5, cx + 5.5, cy + 5.5}, 0x919191);
      Line(cr, cx - 2, cy, cx + 3, cy, kBlack);
      // The vertical stroke turns the minus into a plus when the branch is collapsed.
      if (!expanded) Line(cr, cx + 0.5, cy - 2.5, cx + 0.5, cy + 2.5, kBlack);
      // Children carry their own rects, so the recursion does no indenting. Collapsed branches are
      // not visited at all.
      if (expanded) TreeItems(cr, w, item["children"]);
    }
  }
}

void Tree(cairo_t* cr, const WindowView& w, const Value& s) {
  WhiteControl(cr, BoxOf(w.rect), [&] { TreeItems(cr, w, s["items"]); });
}

void Progress(cairo_t* cr, const WindowView& w, const Value& s) {
  Box area = BoxOf(w.rect);
  Fill(cr, area, 0xe6e6e6);
  Outline(cr, area, 0xbcbcbc);
  // The position is clamped into the range, so out-of-range values draw as empty or full.
  int64_t lo = s["range"][0].Int(), hi = s["range"][1].Int(), pos = std::clamp(s["pos"].Int(), lo, hi);
  Box inner{area.l + 1, area.t + 1, area.r - 1, area.b - 1};
  // An empty or inverted range, or a bar with no inner width, leaves just the trough.
  if (hi <= lo || inner.w() <= 0) return;
  // The fill is the position's share of the inner width, rounded down. With range [0,100],
  // position 50 and inner width 98, 49 pixels are filled.
  double filled = std::floor(inner.w() * static_cast<double>(pos - lo) / static_cast<double>(hi - lo));
  Fill(cr, {inner.l, inner.t, inner.l + filled, inner.b}, ParseColor(s["barColor"]).value_or(kBarColor));
}

void PushButton(cairo_t* cr, const WindowView& w, const Value& s) {
  Box area = BoxOf(w.rect);
  // The low four style bits equal to kDefaultPushButton also mark the default button, as does the
  // state's "default" flag.
  bool pushed = s["pushed"].boolean, isDefault = s["default"].boolean || (w.style & 0x0f) == kDefaultPushButton;
  Fill(cr, area, pushed ? 0xcce4f7 : 0xe1e1e1);
  Outline(cr, area, pushed ? 0x005499 : isDefault ? kHighlight : 0xadadad);
  Text(cr, Shown(s["text"].text), {area.l + 4, area.t, area.r - 4, area.b}, w.enabled ? kBlack : kGrayText,
       Align::kCenter);
}

// A check box or radio button: its mark at the left, its text beside it.
void CheckButton(cairo_t* cr, const WindowView& w, const Value& s) {
  Box area = BoxOf(w.rect);
  // A 13-pixel mark, centred vertically and 1 pixel in from the left edge.
  double size = 13, top = area.t + (area.b - area.t - size) / 2;
  Box mark{area.l + 1, top, area.l + 1 + size, top + size};
  int64_t checked = s["checked"].Int();
  bool radio = s["check"].text == "radio";
  uint32_t ink = w.enabled ? kBlack : kGrayText;
  if (radio) {
    cairo_arc(cr, mark.l + size / 2, mark.t + size / 2, size / 2 - 0.5, 0, 2 * 3.14159265358979);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0x33 / 255.0, 0x33 / 255.0, 0x33 / 255.0);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // Only a checked value of exactly 1 fills a radio button. Other values leave it empty.
    if (checked == 1) {
      cairo_arc(cr, mark.l + size / 2, mark.t + size / 2, size / 4, 0, 2 * 3.14159265358979);
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_fill(cr);
    }
  } else {
    Fill(cr, mark, 0xffffff);
    Outline(cr, mark, 0x333333);
    if (checked == 1) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_set_line_width(cr, 2);
      cairo_move_to(cr, mark.l + 3, mark.t + size / 2);
      cairo_line_to(cr, mark.l + size / 2 - 1, mark.b - 3);
      cairo_line_to(cr, mark.r - 3, mark.t + 3);
      cairo_stroke(cr);
    } else if (checked == 2) {
      Fill(cr, {mark.l + 3, mark.t + 3, mark.r - 3, mark.b - 3}, 0x333333);
    }
  }
  Text(cr, Shown(s["text"].text), {mark.r + 5, area.t, area.r, area.b}, ink, Align::kLeft);
}

void Label(cairo_t* cr, const WindowView& w, const Value& s) {
  Box area = BoxOf(w.rect);
  if (auto background = ParseColor(s["background"])) Fill(cr, area, *background);
  // The state's colour applies only while the control is enabled. A disabled label is always grey.
  uint32_t ink = w.enabled ? ParseColor(s["color"]).value_or(kBlack) : kGrayText;
  const std::string& named = s["align"].text;
  uint32_t type = w.style & 0x0f;
  // An explicit "align" in the state wins. The style's low bits are consulted only when it is
  // absent.
  Align align = named == "center" || (named.empty() && type == kStaticCenter)  ? Align::kCenter
                : named == "right" || (named.empty() && type == kStaticRight) ? Align::kRight
                                                                               : Align::kLeft;
  // Lines as the text breaks them, from the top.
  constexpr uint32_t kNoPrefix = 0x80;
  // With kNoPrefix in the style, ampersands are shown as written.
  std::string text = (w.style & kNoPrefix) ? s["text"].text : Shown(s["text"].text);
  double lineHeight = kFontSize + 3, y = area.t;
  // Each '\n' starts a new line of fixed height. A trailing '\r' is dropped, so "\r\n" endings
  // work too. Lines that start below the bottom are not drawn, and the last one drawn is cut at
  // the bottom edge.
  for (size_t start = 0; start <= text.size() && y < area.b;) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Text(cr, line, {area.l, y, area.r, std::min(area.b, y + lineHeight)}, ink, align);
    y += lineHeight;
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// The Customize Toolbar dialog: the available buttons at the left, the toolbar's own at
// the right, each list's selection (the active list's highlighted), and between them the
// dialog's buttons (drawn with the open box that carries them, CustomizeButtons).
struct CustomizeLayout {
  Box available, buttons, current;
};

CustomizeLayout LayoutOf(const WindowView& w) {
  Box area = BoxOf(w.rect);
  // Each list gets half of what is left after 20 pixels of outer margin and a 100-pixel button
  // column, but never less than 60 pixels. For a width of 520, each list is 200 pixels, and the
  // button column is the 84 pixels between them, 8 pixels from each list.
  double width = std::max(60.0, (area.w() - 20 - 100) / 2);
  return {{area.l + 10, area.t + 26, area.l + 10 + width, area.b - 10},
          {area.l + 18 + width, area.t + 26, area.r - 18 - width, area.b - 10},
          {area.r - 10 - width, area.t + 26, area.r - 10, area.b - 10}};
}

void CustomizeList(cairo_t* cr, const Box& box, const std::string& title, const Value& entries, int64_t selection,
                   bool active) {
  constexpr double kEntry = 20;
  // The title sits in the 20 pixels above the list box, which the layout leaves free by starting
  // 26 pixels down.
  Text(cr, title, {box.l, box.t - 20, box.r, box.t - 2}, kBlack);
  WhiteControl(cr, box, [&] {
    double y = box.t + 1;
    for (size_t i = 0; i < entries.items.size(); ++i, y += kEntry) {
      bool selected = static_cast<int64_t>(i) == selection;
      Box row{box.l + 1, y, box.r - 1, y + kEntry};
      // The selected entry is highlighted in full only in the active list. The other list shows it
      // in light grey.
      if (selected) Fill(cr, row, active ? kHighlight : 0xd9d9d9);
      std::string text = entries[i]["text"].text;
      // An entry with command 0 and no text is shown as "Separator". The last such entry stays
      // blank, since the list's final entry is left unnamed.
      if (entries[i]["command"].Int() == 0 && text.empty()) text = i + 1 == entries.items.size() ? "" : "Separator";
      Text(cr, text, {row.l + 6, row.t, row.r - 2, row.b}, selected && active ? kWhite : kBlack);
    }
  });
}

void Customize(cairo_t* cr, const WindowView& w, const Value& s) {
  CustomizeLayout layout = LayoutOf(w);
  bool current = s["active"].text == "current";
  // A selection that is absent reads as -1, which matches no entry.
  CustomizeList(cr, layout.available, "Available toolbar buttons:", s["available"], s["availableSelection"].Int(-1),
                !current);
  CustomizeList(cr, layout.current, "Current toolbar buttons:", s["current"], s["currentSelection"].Int(-1), current);
}

void PushButtonFace(cairo_t* cr, const Box& box, const std::string& text, bool enabled) {
  Fill(cr, box, 0xe1e1e1);
  Outline(cr, box, 0xadadad);
  Text(cr, Shown(text), {box.l + 2, box.t, box.r - 2, box.b}, enabled ? kBlack : kGrayText, Align::kCenter);
}

void CustomizeButtons(cairo_t* cr, const WindowView& w, const ModalView& m) {
  // The buttons of the modal that the dialog waits on go down the middle column, each 23 pixels
  // tall, spaced 29 pixels apart.
  Box column = LayoutOf(w).buttons;
  double y = column.t;
  for (const auto& item : m.items) {
    PushButtonFace(cr, {column.l, y, column.r, y + 23}, ToUtf8(item.text), item.enabled);
    y += 29;
  }
}

// ---- windows ----

bool Captioned(const WindowView& w) { return !(w.style & WS_CHILD) && (w.style & WS_CAPTION) == WS_CAPTION; }

// The window with its frame, when it has one.
Box Outer(const WindowView& w) {
  Box box = BoxOf(w.rect);
  // Only top-level windows with a full caption grow by the frame and caption band around their
  // client rect.
  if (Captioned(w)) box = {box.l - kFrame, box.t - kCaptionHeight - kFrame, box.r + kFrame, box.b + kFrame};
  return box;
}

void Frame(cairo_t* cr, const WindowView& w) {
  Box outer = Outer(w), client = BoxOf(w.rect);
  // Everything outside the client rect, caption included, starts in the frame colour, and the
  // caption bar is then painted over its band.
  Fill(cr, outer, 0x646464);
  Box bar{client.l, client.t - kCaptionHeight, client.r, client.t};
  Fill(cr, bar, w.enabled ? kCaption : 0x99c9ef);
  cairo_save(cr);
  // The bold title face is set between save and restore, so the normal face chosen in Snapshot
  // comes back afterwards.
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  // The title stops 30 pixels short of the right end, leaving room for the close cross.
  Text(cr, ToUtf8(w.text), {bar.l + 8, bar.t, bar.r - 30, bar.b}, kWhite);
  cairo_restore(cr);
  if (w.style & WS_SYSMENU) {
    double x = bar.r - 15, y = bar.t + kCaptionHeight / 2.0;
    Line(cr, x - 4, y - 4, x + 4, y + 4, kWhite);
    Line(cr, x - 4, y + 4, x + 4, y - 4, kWhite);
  }
}

void Window(cairo_t* cr, const WindowView& w) {
  if (!w.visible) return;
  // Child controls have no frame or face fill of their own beyond what their state draws.
  bool top = !(w.style & WS_CHILD);
  if (top && Captioned(w)) Frame(cr, w);
  if (top) Fill(cr, BoxOf(w.rect), kFaceColor);
  std::optional<Value> state;
  // The state string is the body of a JSON object without its braces, so they are added here. An
  // empty state or one that fails to parse draws no control.
  if (w.state && !w.state->empty()) state = json::Parse("{" + *w.state + "}");
  if (state) {
    const std::string& kind = (*state)["kind"].text;
    if (kind == "toolbar") Toolbar(cr, w, *state);
    else if (kind == "listview") List(cr, w, *state);
    else if (kind == "treeview") Tree(cr, w, *state);
    else if (kind == "progress") Progress(cr, w, *state);
    else if (kind == "button" && !(*state)["check"].IsNull()) CheckButton(cr, w, *state);
    else if (kind == "button") PushButton(cr, w, *state);
    else if (kind == "static") Label(cr, w, *state);
    else if (kind == "customize") Customize(cr, w, *state);
  }
  // Children over their parent, the lowest first.
  cairo_save(cr);
  cairo_rectangle(cr, w.rect.left, w.rect.top, w.rect.right - w.rect.left, w.rect.bottom - w.rect.top);
  // Children are clipped to their parent's client rect.
  cairo_clip(cr);
  // Walking from the end draws the first child last, so it ends up on top.
  for (auto c = w.children.rbegin(); c != w.children.rend(); ++c) Window(cr, *c);
  cairo_restore(cr);
}

// ---- the open menus and boxes ----

void Menu(cairo_t* cr, const ModalView& m) {
  constexpr double kItem = 22, kSeparator = 7;
  // The first pass measures: the menu is at least 120 pixels wide, and its height is 4 pixels of
  // margin plus each item's row height.
  double width = 120, height = 4;
  for (const auto& item : m.items) {
    std::string text = Shown(ToUtf8(item.text));
    size_t tab = text.find('\t');
    // Text after a tab is the shortcut. It adds its own width plus a 24-pixel gap to the item's
    // width.
    double keys = tab == std::string::npos ? 0 : TextWidth(cr, text.substr(tab + 1)) + 24;
    width = std::max(width, TextWidth(cr, text.substr(0, tab)) + keys + 48);
    height += item.separator ? kSeparator : kItem;
  }
  // The menu opens with its top-left corner at the modal's point, and is not moved to fit the
  // screen.
  Box box{double(m.point.x), double(m.point.y), m.point.x + width, m.point.y + height};
  Fill(cr, box, 0xf2f2f2);
  Outline(cr, box, 0x979797);
  // The second pass draws the items, starting 2 pixels in, which matches the 4 pixels of margin
  // added to the height.
  double y = box.t + 2;
  for (const auto& item : m.items) {
    if (item.separator) {
      Line(cr, box.l + 28, std::floor(y + kSeparator / 2) + 0.5, box.r - 2, std::floor(y + kSeparator / 2) + 0.5,
           0xd7d7d7);
      y += kSeparator;
      continue;
    }
    std::string text = Shown(ToUtf8(item.text));
    std::string keys;
    if (size_t tab = text.find('\t'); tab != std::string::npos) {
      keys = text.substr(tab + 1);
      text.resize(tab);
    }
    uint32_t ink = item.enabled ? kBlack : kGrayText;
    if (item.checked) Text(cr, "\u2713", {box.l + 8, y, box.l + 26, y + kItem}, ink);
    Text(cr, text, {box.l + 28, y, box.r - 8, y + kItem}, ink);
    // The shortcut goes in the same row as the item text, right-aligned against a 12-pixel margin.
    Text(cr, keys, {box.l + 28, y, box.r - 12, y + kItem}, ink, Align::kRight);
    y += kItem;
  }
}

void DrawBox(cairo_t* cr, const ModalView& m, const DesktopView& view, const Box& screen) {
  constexpr double kButtonWidth = 75, kButtonHeight = 23, kBand = 42;
  std::vector<std::string> lines;
  std::string text = ToUtf8(m.text);
  // Splits the message on '\n'. A trailing newline yields a final empty line that still takes
  // height.
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The box is at least 240 pixels wide, wide enough for its buttons, and 50 pixels wider than its
  // longest line.
  double width = std::max(240.0, m.items.size() * (kButtonWidth + 10) + 20);
  for (const std::string& line : lines) width = std::max(width, TextWidth(cr, line) + 50);
  double height = kCaptionHeight + 24 + lines.size() * (kFontSize + 4) + kBand;
  // Centred on the owner's window, else on the screen.
  const WindowView* owner = FindView(view.windows, m.owner);
  Box around = owner ? BoxOf(owner->rect) : screen;
  // Floored so the box starts on whole pixels.
  double l = std::floor((around.l + around.r - width) / 2), t = std::floor((around.t + around.b - height) / 2);
  Box box{l, t, l + width, t + height};
  Fill(cr, box, 0x646464);
  Box bar{box.l + 1, box.t + 1, box.r - 1, box.t + kCaptionHeight};
  Fill(cr, bar, kCaption);
  Text(cr, ToUtf8(m.caption), {bar.l + 8, bar.t, bar.r - 8, bar.b}, kWhite);
  Fill(cr, {box.l + 1, bar.b, box.r - 1, box.b - kBand}, kWhite);
  Fill(cr, {box.l + 1, box.b - kBand, box.r - 1, box.b - 1}, kFaceColor);
  double y = bar.b + 12;
  for (const std::string& line : lines) {
    Text(cr, line, {box.l + 24, y, box.r - 12, y + kFontSize + 4}, kBlack);
    y += kFontSize + 4;
  }
  // Buttons are right-aligned, 8 pixels apart and 10 pixels from the right edge. With two buttons
  // and a right edge at 300, they span 132 to 207 and 215 to 290.
  double x = box.r - 10 - m.items.size() * (kButtonWidth + 8) + 8;
  for (const auto& item : m.items) {
    Box button{x, box.b - kBand + (kBand - kButtonHeight) / 2, x + kButtonWidth, 0};
    button.b = button.t + kButtonHeight;
    PushButtonFace(cr, button, ToUtf8(item.text), item.enabled);
    x += kButtonWidth + 8;
  }
}

bool Within(const std::vector<WindowView>& windows, HWND hwnd) { return FindView(windows, hwnd) != nullptr; }

// The visible customisation dialog with that caption, if one is open.
const WindowView* CustomizeDialog(const std::vector<WindowView>& windows, const std::u16string& caption) {
  for (const WindowView& w : windows) {
    if (!w.visible || w.text != caption || !w.state) continue;
    // Matches by caption, and then requires the window's parsed state to be of kind "customize".
    if (auto state = json::Parse("{" + *w.state + "}"); state && (*state)["kind"].text == "customize") return &w;
  }
  return nullptr;
}

}  // namespace

void Snapshot(const DesktopView& view, HWND only, int screenWidth, int screenHeight, const std::string& path) {
  // With a window named, only it and what it owns are drawn. An unknown handle is an error, not an
  // empty picture.
  const WindowView* window = only ? FindView(view.windows, only) : nullptr;
  if (only && !window) throw std::runtime_error("no such window");
  Box screen{0, 0, double(screenWidth), double(screenHeight)};
  // A single window is cut to its outer frame, or else the whole screen is drawn.
  Box area = window ? Outer(*window) : screen;
  // The size is truncated to whole pixels, and is at least 1 by 1, since cairo needs a non-empty
  // surface.
  int width = std::max(1, static_cast<int>(area.w())), height = std::max(1, static_cast<int>(area.h()));
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
  cairo_t* cr = cairo_create(surface.get());
  // Shifts the origin so that screen coordinates can be used throughout: the area's top-left
  // becomes pixel (0,0).
  cairo_translate(cr, -area.l, -area.t);
  // Every drawing call after this uses this face and size unless it sets its own.
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, kFontSize);
  Fill(cr, area, kDesktop);
  if (window) {
    WindowView shown = *window;
    shown.visible = true;  // a window asked for by name is drawn even when hidden
    Window(cr, shown);
  } else {
    // Drawn from the end of the list, so the first window is drawn last and ends up topmost.
    for (auto w = view.windows.rbegin(); w != view.windows.rend(); ++w) Window(cr, *w);
  }
  // The open menus and boxes over everything, the latest on top; a window's own picture
  // shows those it owns.
  for (auto m = view.modals.rbegin(); m != view.modals.rend(); ++m) {
    // A dialog that waits as a box does is drawn as itself, with the box's buttons.
    const WindowView* dialog = m->menu ? nullptr : CustomizeDialog(view.windows, m->caption);
    if (dialog) {
      if (!window || Within({*window}, dialog->hwnd)) CustomizeButtons(cr, *dialog, *m);
      continue;
    }
    // In a single-window picture, modals owned by other windows are left out.
    if (window && !Within({*window}, m->owner)) continue;
    if (m->menu) Menu(cr, *m);
    else DrawBox(cr, *m, view, screen);
  }
  // The context is destroyed and the surface flushed before writing, so every pending drawing
  // reaches the image data.
  cairo_destroy(cr);
  cairo_surface_flush(surface.get());
  if (cairo_surface_write_to_png(surface.get(), path.c_str()) != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path);
}

// Frees cairo's and fontconfig's caches and static state. This is only valid once every cairo
// surface and context is gone, for example after the last Snapshot has returned.
void LetGoOfFonts() {
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace zel::picture
