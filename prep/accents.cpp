#include "prep/accents.h"

namespace pattario::prep {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Walks the text left to right and hands every backslash that starts a control word or
// control symbol to `atBackslash`, which either consumes a match (returns the bytes used) or
// declines (returns 0). An escaped backslash "\\" is copied as a whole, so the second
// backslash of the pair is never taken for the start of a control word.
template <typename Matcher>
std::string Scan(std::string_view text, Matcher atBackslash) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    // Copy the stretch up to the next backslash in one step.
    std::size_t next = text.find('\\', i);
    if (next == std::string_view::npos) next = n;
    out.append(text.substr(i, next - i));
    i = next;
    if (i >= n) break;
    if (std::size_t used = atBackslash(text, i, out)) {
      i += used;
    } else if (i + 1 < n && text[i + 1] == '\\') {
      out.append("\\\\");
      i += 2;
    } else {
      out.push_back('\\');
      ++i;
    }
  }
  return out;
}

}  // namespace

std::size_t FirstU232Position(std::string_view testomemo) {
  std::size_t at = testomemo.find("\\u232");
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string ReplaceAccentEscape(std::string_view text, const AccentRow& row) {
  return Scan(text, [&row](std::string_view t, std::size_t i, std::string& out) -> std::size_t {
    if (t.compare(i, row.escape.size(), row.escape) != 0) return 0;
    std::size_t end = i + row.escape.size();
    if (end < t.size() && IsDigit(t[end])) return 0;  // a longer number: another escape
    out.append(row.letter);
    if (end < t.size() && t[end] == ' ') ++end;  // the escape's delimiting blank goes with it
    return end - i;
  });
}

std::string RemoveEmptyLineSequence(std::string_view text) {
  return Scan(text, [](std::string_view t, std::size_t i, std::string&) -> std::size_t {
    return t.compare(i, kEmptyLineSequence.size(), kEmptyLineSequence) == 0
               ? kEmptyLineSequence.size()
               : 0;
  });
}

namespace {

// One pass of steps 3 and 4: the seven stages in order.
std::vector<std::string> Pass(const std::string& input) {
  std::vector<std::string> stages;
  stages.reserve(kAccentTable.size() + 1);
  const std::string* current = &input;
  for (const AccentRow& row : kAccentTable) {
    stages.push_back(ReplaceAccentEscape(*current, row));
    current = &stages.back();
  }
  stages.push_back(RemoveEmptyLineSequence(*current));
  return stages;
}

}  // namespace

std::vector<std::string> AdaptTestoArtiStages(std::string_view testoArti) {
  std::vector<std::string> stages;
  std::string current(testoArti);
  for (;;) {
    std::vector<std::string> pass = Pass(current);
    // Every replacement and every removal shortens the text, so a pass that changed
    // something ends shorter than it began: equal means nothing was changed.
    bool changed = pass.back() != current;
    if (stages.empty() || changed)
      for (auto& stage : pass) stages.push_back(std::move(stage));
    if (!changed) break;
    current = stages.back();
  }
  return stages;
}

std::string AdaptTestoArti(std::string_view testoArti) {
  return AdaptTestoArtiStages(testoArti).back();
}

std::string AdaptTestomemo(std::string_view testomemo) { return std::string(testomemo); }

}  // namespace pattario::prep
