#include "output/print_stream.h"

#include <algorithm>

namespace ui {
namespace {

constexpr std::uint8_t kEsc = 27;
constexpr int kRightEdge = kColumns * kCharWidth;  // 8 inches from the left margin

// What the letter after ESC starts. Parameters are bytes read before the command acts.
enum class Seq : std::uint8_t { Unknown, None, Params, Image, Star, NinePin, Extended, ToNul, UserChars };
struct SeqInfo {
  Seq kind;
  int params;
};

SeqInfo info(std::uint8_t code) {
  switch (code) {
    case '@': case '0': case '1': case '2':
    case '4': case '5': case '6': case '7': case '8': case '9': case '<': case '#': case '=': case '>':
    case 'E': case 'F': case 'G': case 'H': case 'M': case 'O': case 'P': case 'T': case 'g': case 14: case 15:
      return {Seq::None, 0};
    case '3': case 'A': case 'J': case 'j': case 'C': case '-': case 'W': case 'S': case 'U': case 'x':
    case 'k': case 't': case 'R': case 'p': case 's': case 'a': case 'i': case 'r': case 'w': case '!':
    case '%': case 'I': case 'm': case '/': case 'N': case 'Q': case 'l': case ' ': case 25:
      return {Seq::Params, 1};
    case '$': case '\\': case '?': case 'e': case 'f':
      return {Seq::Params, 2};
    case ':':
      return {Seq::Params, 3};
    case 'K': case 'L': case 'Y': case 'Z':
      return {Seq::Image, 2};
    case '*':
      return {Seq::Star, 3};
    case '^':
      return {Seq::NinePin, 3};
    case '(':
      return {Seq::Extended, 3};
    case 'D': case 'B': case 'b':
      return {Seq::ToNul, 0};
    case '&':
      return {Seq::UserChars, 3};
    default:
      return {Seq::Unknown, 0};
  }
}

int image_pitch(std::uint8_t code) {
  switch (code) {
    case 'K': return 12;  // 60 per inch
    case 'L': return 6;   // 120
    case 'Y': return 6;   // 120, double speed
    case 'Z': return 3;   // 240
  }
  return 0;
}

// ESC * m: the 8-pin modes by m, in 1/720 inch per column (80, 72 and 90 per inch for 4, 5, 6).
constexpr int kStarPitch[] = {12, 6, 6, 3, 9, 10, 8};

std::string name_of(std::uint8_t code) {
  std::string s = "ESC ";
  if (code > 32 && code < 127) s += char(code);
  else s += std::to_string(code);
  return s;
}

}  // namespace

void StreamParser::feed(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    switch (state_) {
      case State::Text: {
        // Runs of plain characters go out one command each; the common controls are handled here.
        const auto b = std::uint8_t(bytes[i++]);
        if (b >= 32 && b != 127) {
          out_.command({PrintCommand::Text, b});
        } else {
          switch (b) {
            case '\r': out_.command({PrintCommand::Return}); break;
            case '\n': case 11: out_.command({PrintCommand::LineFeed}); break;  // VT without tabs: a line feed
            case '\f': out_.command({PrintCommand::FormFeed}); break;
            case '\b': out_.command({PrintCommand::Back}); break;
            case '\t': out_.command({PrintCommand::Tab}); break;
            case kEsc: state_ = State::Esc; break;
            default: break;  // the other control bytes print nothing
          }
        }
        break;
      }
      case State::Esc:
        begin(std::uint8_t(bytes[i++]));
        break;
      case State::Params:
        params_[have_++] = std::uint8_t(bytes[i++]);
        if (code_ == 'C' && have_ == 1 && params_[0] == 0) need_ = 2;  // ESC C 0 n: page length in inches
        if (have_ == need_) complete();
        break;
      case State::Image: {
        const std::size_t take = std::size_t(std::min<long>(remaining_, long(n - i)));
        if (pitch_ > 0) out_.command({PrintCommand::Image, pitch_, bytes.substr(i, take)});
        i += take;
        remaining_ -= long(take);
        if (remaining_ == 0) state_ = State::Text;
        break;
      }
      case State::Skip: {
        const std::size_t take = std::size_t(std::min<long>(remaining_, long(n - i)));
        i += take;
        remaining_ -= long(take);
        if (remaining_ == 0) state_ = State::Text;
        break;
      }
      case State::SkipToNul:
        if (bytes[i++] == '\0' || --remaining_ == 0) state_ = State::Text;
        break;
    }
  }
}

void StreamParser::begin(std::uint8_t code) {
  code_ = code;
  have_ = 0;
  const SeqInfo s = info(code);
  switch (s.kind) {
    case Seq::Unknown:
      state_ = State::Text;  // the ESC and this byte are dropped
      return;
    case Seq::ToNul:
      state_ = State::SkipToNul;
      remaining_ = code == 'D' ? 33 : code == 'B' ? 17 : 18;  // tab stops (and the channel of ESC b) and the NUL
      return;
    default:
      need_ = s.params;
      if (need_ == 0) complete();
      else state_ = State::Params;
  }
}

// Acts on a sequence whose parameters are all read.
void StreamParser::complete() {
  state_ = State::Text;
  const int p0 = params_[0];
  auto skip = [this](long count) {
    remaining_ = count;
    if (count > 0) state_ = State::Skip;
  };
  auto image = [this](int pitch, long columns, int bytes_per_column) {
    columns_ = columns;
    pitch_ = pitch;
    remaining_ = columns * bytes_per_column;
    if (remaining_ > 0) state_ = State::Image;
  };
  switch (code_) {
    case '@': out_.command({PrintCommand::Reset}); return;
    case '0': out_.command({PrintCommand::Spacing, 27}); return;
    case '1': out_.command({PrintCommand::Spacing, 21}); return;
    case '2': out_.command({PrintCommand::Spacing, 36}); return;
    case '3': out_.command({PrintCommand::Spacing, p0}); return;
    case 'A': out_.command({PrintCommand::Spacing, 3 * p0}); return;
    case 'J': out_.command({PrintCommand::Feed, p0}); return;
    case 'K': case 'L': case 'Y': case 'Z':
      image(image_pitch(code_), p0 + 256L * params_[1], 1);
      return;
    case '*': {
      const long columns = params_[1] + 256L * params_[2];
      if (p0 < 7) image(kStarPitch[p0], columns, 1);
      else if (p0 >= 32 && p0 < 64) image(0, columns, 3);  // 24-pin modes: skipped
      else if (p0 >= 64) image(0, columns, 6);
      else image(0, columns, 1);
      return;
    }
    case '^':
      image(0, params_[1] + 256L * params_[2], 2);  // 9-pin graphics: two bytes a column, skipped
      return;
    case '(':
      skip(params_[1] + 256L * params_[2]);
      return;
    case '&':  // user-defined characters n to m, each a proportion byte and 11 columns
      skip(params_[2] >= params_[1] ? 12L * (params_[2] - params_[1] + 1) : 0);
      return;
    default:
      return;  // settings that change nothing on the paper here
  }
}

std::string StreamParser::unfinished() const {
  switch (state_) {
    case State::Text: return {};
    case State::Esc: return "an ESC with nothing after it";
    case State::Params: return name_of(code_) + " without all its parameters";
    case State::Image:
      if (pitch_ > 0)
        return name_of(code_) + " graphics, " + std::to_string(remaining_) + " of " + std::to_string(columns_) +
               " columns missing";
      return name_of(code_) + " graphics cut short";
    case State::Skip:
    case State::SkipToNul: return name_of(code_) + " cut short";
  }
  return {};
}

// ---- the printer ----

Printer::Printer(SheetWriter& out, int page_lines, int top)
    : out_(out), length_(std::clamp(page_lines, kMinPageLines, kMaxPageLines) * kLineHeight),
      top_(std::clamp(top, 0, kTopMargin)), y_(top_), dots_(std::size_t(kRightEdge), 0) {}

void Printer::command(const PrintCommand& c) {
  switch (c.kind) {
    case PrintCommand::Text:
      put_char(std::uint8_t(c.value));
      break;
    case PrintCommand::Return:
      x_ = 0;
      break;
    case PrintCommand::LineFeed:
      flush_line();
      x_ = 0;
      move_down(spacing_);
      break;
    case PrintCommand::FormFeed:
      flush_line();
      x_ = 0;
      // Below the top of this sheet's form: on to the next sheet's. Still above it (a line that ran past
      // the last perforation): down to the form's top on this sheet.
      if (y_ >= top_) end_sheet();
      y_ = top_;
      break;
    case PrintCommand::Back:
      x_ = std::max(0, x_ - kCharWidth);
      break;
    case PrintCommand::Tab: {
      const int stop = (x_ / (8 * kCharWidth) + 1) * 8 * kCharWidth;
      if (stop < kRightEdge) x_ = stop;
      break;
    }
    case PrintCommand::Spacing:
      spacing_ = c.value;
      break;
    case PrintCommand::Feed:
      flush_line();
      move_down(c.value);
      break;
    case PrintCommand::Reset:
      spacing_ = kDefaultSpacing;
      break;
    case PrintCommand::Image:
      put_columns(c.value, c.data);
      break;
  }
}

void Printer::put_char(std::uint8_t c) {
  if (x_ + kCharWidth > kRightEdge) {  // the line is full: the printer goes on at the next line
    flush_line();
    x_ = 0;
    move_down(spacing_);
  }
  if (c != ' ' && c != 0xFF) {  // blanks (the space and the no-break space) leave no ink
    keep_whole(kLineHeight);
    const Glyph g{x_, c};
    const auto key = [](const Glyph& g) { return std::uint32_t(g.x) << 8 | g.c; };
    // A line struck over so often that it holds a sheet's worth goes out as it is (the rest of it
    // follows on a new sheet), so the line under the head stays bounded too.
    if (glyphs_.size() >= std::size_t(kSheetMarks)) flush_text();
    if (x_ > rightmost_) {
      glyphs_.push_back(g);
      rightmost_ = x_;
      if (seen_valid_) seen_.insert(key(g));
    } else {  // printing over the line again: each character at a place once
      if (!seen_valid_) {
        for (const Glyph& e : glyphs_) seen_.insert(key(e));
        seen_valid_ = true;
      }
      if (seen_.insert(key(g)).second) glyphs_.push_back(g);
    }
  }
  x_ += kCharWidth;
}

void Printer::put_columns(int pitch, std::string_view columns) {
  for (char b : columns) {
    if (x_ >= kRightEdge) return;  // past the right margin the printer drops the graphics
    if (b != 0) {
      keep_whole(8 * kDotPitch);
      dots_[std::size_t(x_)] |= std::uint8_t(b);
      dots_lo_ = dots_hi_ < dots_lo_ ? x_ : std::min(dots_lo_, x_);
      dots_hi_ = std::max(dots_hi_, x_);
    }
    x_ += pitch;
  }
}

void Printer::flush_line() {
  flush_text();
  flush_image();
}

void Printer::flush_text() {
  if (glyphs_.empty()) return;
  if (!seen_valid_) {
    need_room(glyphs_.size());
    out_.text(y_, glyphs_);  // left to right, once each: one layer
  } else {
    std::stable_sort(glyphs_.begin(), glyphs_.end(), [](const Glyph& a, const Glyph& b) { return a.x < b.x; });
    std::vector<std::vector<Glyph>> layers;
    for (std::size_t i = 0; i < glyphs_.size();) {
      std::size_t j = i;
      for (; j < glyphs_.size() && glyphs_[j].x == glyphs_[i].x; ++j) {
        if (layers.size() <= j - i) layers.emplace_back();
        layers[j - i].push_back(glyphs_[j]);
      }
      i = j;
    }
    for (const auto& layer : layers) {
      need_room(layer.size());
      out_.text(y_, layer);
    }
  }
  sheet_inked_ = ever_inked_ = true;
  glyphs_.clear();
  rightmost_ = -1;
  seen_.clear();
  seen_valid_ = false;
}

void Printer::flush_image() {
  if (dots_hi_ < dots_lo_) return;
  const auto first = dots_.begin() + dots_lo_;
  const std::vector<InkRect> rects =
      ink_of(std::span<const std::uint8_t>(&*first, std::size_t(dots_hi_ - dots_lo_ + 1)), dots_lo_, y_);
  need_room(rects.size());
  out_.ink(rects);
  std::fill(first, dots_.begin() + dots_hi_ + 1, std::uint8_t(0));
  dots_lo_ = 0;
  dots_hi_ = -1;
  sheet_inked_ = ever_inked_ = true;
}

// A line about to print across the sheet's bottom edge goes whole to the top of the next sheet instead, and
// the paper goes on from there, so that nothing printed is cut in two.
void Printer::keep_whole(int height) {
  if (y_ + height <= length_) return;
  flush_line();
  end_sheet();
  y_ = 0;
}

void Printer::move_down(int units) {
  y_ += units;
  while (y_ >= length_) {
    end_sheet();
    y_ -= length_;
  }
}

void Printer::need_sheet() {
  if (sheet_open_) return;
  out_.begin_sheet();
  sheet_open_ = true;
}

// Opens the sheet for `marks` more; a sheet that would pass kSheetMarks with them is written first and
// they go on a new one, the head staying where it is.
void Printer::need_room(std::size_t marks) {
  if (sheet_open_ && marks_ > 0 && marks_ + long(marks) > kSheetMarks) end_sheet();
  need_sheet();
  marks_ += long(marks);
}

void Printer::end_sheet() {
  need_sheet();
  out_.end_sheet();
  ++sheets_;
  sheet_open_ = false;
  sheet_inked_ = false;
  marks_ = 0;
}

void Printer::finish() {
  flush_line();
  if (sheet_open_) end_sheet();
}

std::vector<InkRect> ink_of(std::span<const std::uint8_t> dots, int x_origin, int top) {
  std::vector<int> set;  // the positions with any pin
  for (std::size_t i = 0; i < dots.size(); ++i)
    if (dots[i]) set.push_back(int(i));
  std::vector<InkRect> done, open, next;
  for (int pin = 0; pin < 8; ++pin) {
    const std::uint8_t bit = std::uint8_t(0x80 >> pin);
    const int y = top + pin * kDotPitch;
    next.clear();
    std::size_t o = 0;
    auto add_run = [&](int left, int right) {
      while (o < open.size() && open[o].x < left) done.push_back(open[o++]);
      if (o < open.size() && open[o].x == left && open[o].width == right - left) {
        InkRect r = open[o++];
        r.height += kDotPitch;  // the same run under the one above: one taller rectangle
        next.push_back(r);
      } else {
        next.push_back({left, right - left, y, kDotPitch});
      }
    };
    int left = 0, right = -1;
    for (int i : set) {
      if (!(dots[std::size_t(i)] & bit)) continue;
      const int x = x_origin + i;
      if (right >= left && x <= right) {
        right = std::max(right, x + kDotSize);
      } else {
        if (right >= left) add_run(left, right);
        left = x;
        right = x + kDotSize;
      }
    }
    if (right >= left) add_run(left, right);
    while (o < open.size()) done.push_back(open[o++]);
    open.swap(next);
  }
  done.insert(done.end(), open.begin(), open.end());
  std::sort(done.begin(), done.end(), [](const InkRect& a, const InkRect& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
  return done;
}

}  // namespace ui
