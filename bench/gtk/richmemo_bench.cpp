// The editor with a large article: loading its RTF into RichMemo and reading the RTF back
// (goal: under 50 ms each for 200 KB), and the two halves of each, the model <-> buffer
// conversion. Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gtk/richmemo.h"
#include "platform/rtf/rtf.h"

namespace pattario {
namespace {

TFontParams Font(TFontStyles style = 0, TColor color = 0, int size = 11) {
  TFontParams font;
  font.Name = "FreeSans";
  font.Size = size;
  font.Style = style;
  font.Color = color;
  return font;
}

// An article of about 200 KB in the export form: paragraphs of tender text with accents and
// the euro sign, a bold number, an italic reference, a coloured amount, every alignment, and
// an empty line after every tenth paragraph.
RichText LargeArticle() {
  const std::string sentences[] = {
      "L'appaltatore è tenuto a eseguire i lavori a perfetta regola d'arte.",
      "L'importo complessivo è di € 1.250.000,00 (più IVA), città di Modena.",
      "Perché le opere siano collaudate, la Direzione dei Lavori verificherà.",
  };
  RichText article;
  for (int i = 0; i < 700; ++i) {
    Paragraph p;
    p.Alignment = static_cast<TParaAlignment>(i % 4);
    p.Runs = {{"Art. " + std::to_string(i + 1) + " ", Font(fsBold)},
              {sentences[i % 3] + " ", Font()},
              {"(vedi capitolato)", Font(fsItalic)},
              {" " + sentences[(i + 1) % 3] + " Importo € " + std::to_string(1000 + i) + ",00.",
               Font(0, 0x0000C0)}};
    p.BreakFont = Font();
    article.Paragraphs.push_back(p);
    if (i % 10 == 9) {
      Paragraph empty;
      empty.BreakFont = Font(0, 0, 10);
      article.Paragraphs.push_back(empty);
    }
  }
  article.Paragraphs.back().BreakFont = RtfDefaultFont();
  return article;
}

// The editor as the main window has it: shown, FreeSans at 13 pixels.
struct Editor {
  Gtk::Window window;
  RichMemo memo;
  Editor() {
    memo.SetDefaultFont(Pango::FontDescription("FreeSans 13px"));
    window.add(memo);
    window.set_default_size(800, 600);
    window.show_all();
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
  }
};

void SetCounters(benchmark::State& state, const std::string& rtf) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
  state.counters["rtf_bytes"] = static_cast<double>(rtf.size());
}

void BM_SetRtf(benchmark::State& state) {
  Editor editor;
  const std::string rtf = WriteRtf(LargeArticle());
  for (auto _ : state) editor.memo.SetRtf(rtf);
  if (editor.memo.Rtf() != rtf) state.SkipWithError("the article did not come back");
  SetCounters(state, rtf);
}

void BM_Rtf(benchmark::State& state) {
  Editor editor;
  const std::string rtf = WriteRtf(LargeArticle());
  editor.memo.SetRtf(rtf);
  for (auto _ : state) benchmark::DoNotOptimize(editor.memo.Rtf());
  SetCounters(state, rtf);
}

void BM_SetRichText(benchmark::State& state) {
  Editor editor;
  const RichText article = LargeArticle();
  for (auto _ : state) editor.memo.SetRichText(article);
  SetCounters(state, WriteRtf(article));
}

void BM_GetRichText(benchmark::State& state) {
  Editor editor;
  const RichText article = LargeArticle();
  editor.memo.SetRichText(article);
  for (auto _ : state) benchmark::DoNotOptimize(editor.memo.GetRichText());
  SetCounters(state, WriteRtf(article));
}

// Loading and then letting the view lay the whole text out, as the user waits for it.
void BM_SetRtfAndLayOut(benchmark::State& state) {
  Editor editor;
  const std::string rtf = WriteRtf(LargeArticle());
  for (auto _ : state) {
    editor.memo.SetRtf(rtf);
    while (Gtk::Main::events_pending()) Gtk::Main::iteration(false);
  }
  SetCounters(state, rtf);
}

BENCHMARK(BM_SetRtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rtf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRichText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetRichText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRtfAndLayOut)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pattario

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "richmemo_bench needs a display: run it under xvfb-run -a\n");
    return 1;
  }
  Gtk::Main kit(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
