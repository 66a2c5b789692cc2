// Undo in the editor with a large article (about 200 KB of RTF, 770 paragraphs): what a typed
// word costs with its history step, taking it back and putting it back, and the same for a
// command over the whole text (the largest step there is). Needs a display: run under
// xvfb-run.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <string>

#include "platform/gtk/richmemo.h"
#include "platform/rtf/rtf.h"
#include "tests/support/benchdocs.h"
#include "tests/support/benchgtk.h"

namespace pattario {
namespace {

using testing::BenchLargeArticle;

TFontParams Font(TFontStyles style = 0, TColor color = 0) { return testing::BenchFont(style, color); }

// The editor holding the large article.
struct Editor : testing::BenchEditor {
  Editor() {
    memo.SetRichText(BenchLargeArticle());
    testing::BenchSettle();
  }
  // As GtkTextView types: one user action per character.
  void Type(const std::string& word) {
    auto buffer = memo.Buffer();
    for (char c : word) {
      buffer->begin_user_action();
      buffer->insert_interactive_at_cursor(std::string(1, c));
      buffer->end_user_action();
    }
  }
};

// A word of 8 letters typed in the middle of the text, then taken back.
void BM_TypeWordThenUndo(benchmark::State& state) {
  Editor editor;
  for (auto _ : state) {
    editor.memo.SetSelStart(60000);
    editor.Type("capitolo");
    editor.memo.Undo();
  }
  if (editor.memo.GetRichText() != BenchLargeArticle()) state.SkipWithError("not taken back");
}

void BM_UndoRedoOfAWord(benchmark::State& state) {
  Editor editor;
  editor.memo.SetSelStart(60000);
  editor.Type("capitolo");
  for (auto _ : state) {
    editor.memo.Undo();
    editor.memo.Redo();
  }
}

// Bold over the whole text: a step holding the whole article twice.
void BM_FormatAllThenUndo(benchmark::State& state) {
  Editor editor;
  for (auto _ : state) {
    editor.memo.SetTextAttributes(0, editor.memo.CharCount(), Font(fsBold));
    editor.memo.Undo();
  }
  if (editor.memo.GetRichText() != BenchLargeArticle()) state.SkipWithError("not taken back");
}

BENCHMARK(BM_TypeWordThenUndo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoRedoOfAWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatAllThenUndo)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pattario

int main(int argc, char** argv) {
  return pattario::testing::RunToolkitBenchmarks(argc, argv, "richmemo_undo_bench");
}
