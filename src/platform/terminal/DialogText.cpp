/*
 * Turns dialog content into plain terminal text: captions become labels and mnemonic keys, prose
 * is wrapped, a footer's link is spelled out, and progress becomes a bar of characters. The
 * functions keep no state and hand back new strings, so writing them out is left to the caller.
 * Lengths are counted in bytes throughout.
 */
#include "platform/terminal/DialogText.h"

#include <algorithm>

namespace tarnwell {

namespace {

constexpr int kWidestBar = 30;
constexpr int kNarrowestBar = 10;
// Left beside the bar for the percentage and the longest usual time text.
constexpr int kBesideBar = 56;

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string UnescapeEntities(std::string text) {
  struct Entity {
    const char* name;
    char value;
  };
  // &amp; last, so that "&amp;lt;" stays "&lt;".
  for (const Entity& e : {Entity{"&quot;", '"'}, Entity{"&lt;", '<'}, Entity{"&gt;", '>'}, Entity{"&amp;", '&'}}) {
    const std::string name = e.name;
    // The search resumes after the character just put in, so nothing is unescaped twice:
    // "&amp;amp;" becomes "&amp;".
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
      text.replace(at, name.size(), 1, e.value);
    }
  }
  return text;
}

}  // namespace

std::string ButtonLabel(const std::string& caption) {
  std::string label;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // A lone "&" at the very end marks nothing and is kept.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;  // "&&" is a literal "&"
    label += caption[i];
  }
  return Trimmed(label);
}

char MnemonicKey(const std::string& caption) {
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    // Both characters of a pair are passed over, or the second would make 'd' the key of "R&&D".
    if (caption[i + 1] == '&') {
      ++i;
      continue;
    }
    const char c = caption[i + 1];
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return '\0';
}

std::string Wrapped(const std::string& text, std::optional<int> columns, const std::string& indent) {
  if (!columns) return text + "\n";
  // The last column stays free: writing into it wraps some terminals early.
  const auto width = static_cast<std::size_t>(std::max(*columns - 1, 1));
  // Leading blanks indent the first line and stay.
  std::size_t at = std::min(text.find_first_not_of(' '), text.size());
  std::string out = text.substr(0, at);
  std::size_t lineLength = at;
  bool lineHasWord = false;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    // Of two blanks in a row the second gives an empty word, which keeps the spacing within a
    // line.
    const std::string word = text.substr(at, end - at);
    // The 1 is the joining blank: at 11 columns the width is 10, so "hello brave" (5 + 1 + 5)
    // breaks. A word wider than the line is never split.
    if (lineHasWord && lineLength + 1 + word.size() > width) {
      out += "\n" + indent;
      lineLength = indent.size();
    } else if (lineHasWord) {
      out += ' ';
      ++lineLength;
    }
    out += word;
    lineLength += word.size();
    lineHasWord = true;
    at = end + 1;
  }
  return out + "\n";
}

std::string PlainFooter(const std::string& footer) {
  const std::string open = "<a href=\"";
  const auto start = footer.find(open);
  if (start == std::string::npos) return footer;
  const auto targetEnd = footer.find("\">", start + open.size());
  const auto close = footer.find("</a>", targetEnd);
  // A missing target end also leaves close at npos, so one check after both searches is enough.
  if (targetEnd == std::string::npos || close == std::string::npos) return footer;
  const std::string target = UnescapeEntities(footer.substr(start + open.size(), targetEnd - start - open.size()));
  const std::string text = footer.substr(targetEnd + 2, close - targetEnd - 2);
  return footer.substr(0, start) + text + " (" + target + ")" + footer.substr(close + 4);
}

std::string ProgressLine(int position, int minimum, int maximum, const std::string& lines, int columns) {
  // At least 1, so an empty or reversed range cannot divide by zero; the wider type keeps the
  // subtraction from overflowing.
  const long long span = std::max(1LL, static_cast<long long>(maximum) - minimum);
  const long long done = std::clamp(static_cast<long long>(position) - minimum, 0LL, span);
  const long long percent = done * 100 / span;

  std::string text = lines;
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::string figure = std::to_string(percent) + "%";
  // Padded to four characters, "  7%" to "100%", so the text after it stays put.
  figure.insert(0, 4 - std::min<std::size_t>(4, figure.size()), ' ');
  // The width depends on the terminal only, so that the bar keeps its size.
  const int width = std::clamp(columns - kBesideBar, kNarrowestBar, kWidestBar);
  // Rounded down: at 80 columns the bar is 24 wide, and 45 of 100 fills 10.
  const auto filled = static_cast<std::size_t>(done * width / span);
  return "[" + std::string(filled, '#') + std::string(static_cast<std::size_t>(width) - filled, '-') + "] " + figure +
         "  " + text;
}

}  // namespace tarnwell
