// The rich-text report Repo over 1,000 articles of about 2 KB of RTF each: preparing all pages
// (with the peak memory of the process), painting one page, and, in the same run, LibreOffice
// converting an RTF document of the same articles to PDF, as a ratio to our own RTF-to-PDF.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/report/export.h"
#include "platform/report/report.h"
#include "platform/rtf/rtf.h"
#include "reports/repp.h"
#include "tests/support/tempdir.h"

namespace {

using namespace pattario;

constexpr int kArticles = 1000;

// Articles in memory, read as a record set would give them.
class Articles : public report::RecordSource {
 public:
  struct Row {
    std::int64_t number;
    std::string title;
    std::string body;
  };
  explicit Articles(std::vector<Row> rows) : m_rows(std::move(rows)) {}
  void First() override { m_index = 0; }
  void Next() override { ++m_index; }
  bool Eof() const override { return m_index >= m_rows.size(); }
  std::string FieldAsString(std::string_view field) const override {
    const Row& row = m_rows[m_index];
    if (field == "NumArti") return std::to_string(row.number);
    if (field == "DesArti") return row.title;
    return row.body;
  }
  int RecordCount() const override { return static_cast<int>(m_rows.size()); }

 private:
  std::vector<Row> m_rows;
  std::size_t m_index = 0;
};

// An article body of about 2 KB in the editor's export form: paragraphs of contract prose with
// accented letters, a bold heading run and a justified paragraph.
std::string ArticleBody(int number) {
  const char* sentences[] = {
      "L'appaltatore è tenuto a eseguire le opere a perfetta regola d'arte, secondo le "
      "prescrizioni del presente capitolato e le indicazioni della direzione dei lavori. ",
      "Le quantità indicate nell'elenco prezzi hanno valore puramente indicativo; "
      "il corrispettivo è determinato a misura, al netto del ribasso d'asta. ",
      "Qualora la stazione appaltante ritenga necessarie varianti, l'importo potrà variare "
      "entro il quinto d'obbligo, così come previsto dalla normativa vigente. ",
  };
  RichText text;
  for (int p = 0; p < 4; ++p) {
    Paragraph paragraph;
    paragraph.Alignment = p == 0 ? paLeft : paJustify;
    TFontParams plain{"Sans", 10};
    TFontParams bold = plain;
    bold.Style = fsBold;
    if (p == 0) {
      paragraph.Runs.push_back({"Comma " + std::to_string(number) + ".", bold});
    } else {
      std::string prose;
      for (int s = 0; s < 3; ++s) prose += sentences[(number + p + s) % 3];
      paragraph.Runs.push_back({prose, plain});
    }
    text.Paragraphs.push_back(std::move(paragraph));
  }
  return WriteRtf(text);
}

Articles MakeArticles() {
  std::vector<Articles::Row> rows;
  for (int i = 1; i <= kArticles; ++i)
    rows.push_back({i, "Oggetto dell'articolo numero " + std::to_string(i), ArticleBody(i)});
  return Articles(std::move(rows));
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

void BM_RepoPrepareAllPages(benchmark::State& state) {
  Articles articles = MakeArticles();
  TRepF window(articles);
  std::size_t pages = 0;
  for (auto _ : state) {
    auto prepared = window.Repo.Prepare();
    pages = prepared->Pages.size();
    benchmark::DoNotOptimize(prepared);
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages_per_s"] = benchmark::Counter(
      static_cast<double>(pages) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_RepoPrepareAllPages)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PaintPage(benchmark::State& state) {
  Articles articles = MakeArticles();
  TRepF window(articles);
  auto prepared = window.Repo.Prepare();
  const report::Page& page = prepared->Pages.at(prepared->Pages.size() / 2);
  // The screen at 100 % (an image surface) or a PDF page.
  bool pdf = state.range(0) == 1;
  cairo_surface_t* surface =
      pdf ? cairo_pdf_surface_create("/dev/null", 595.28, 841.89)
          : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(page.Width),
                                       static_cast<int>(page.Height));
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    cairo_save(cr);
    if (pdf) cairo_scale(cr, report::kPointsPerPixel, report::kPointsPerPixel);
    report::PaintPage(page, cr);
    cairo_restore(cr);
    if (pdf) cairo_show_page(cr);
    cairo_surface_flush(surface);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  state.SetLabel(pdf ? "pdf" : "screen");
}
BENCHMARK(BM_PaintPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int RunProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Both sides start from RTF of the same articles and end with a PDF: ours prepares Repo and
// writes the PDF, LibreOffice converts the report's RTF export (start-up included).
void BM_LibreOfficeRatio(benchmark::State& state) {
  Articles articles = MakeArticles();
  TRepF window(articles);
  const pattario::testing::TempDir temp("report-bench");
  const std::filesystem::path& folder = temp.Path();
  std::string rtf = (folder / "articoli.rtf").string();
  report::ExportRtf(*window.Repo.Prepare(), rtf);
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    report::ExportPdf(*window.Repo.Prepare(), (folder / "ours.pdf").string());
    double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    int status = RunProgram({"soffice", "--headless",
                             "-env:UserInstallation=file://" + (folder / "profile").string(),
                             "--convert-to", "pdf", "--outdir", folder.string(), rtf});
    double theirs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (status != 0) {
      state.SkipWithError("soffice failed or is not installed");
      break;
    }
    state.counters["ours_s"] = ours;
    state.counters["libreoffice_s"] = theirs;
    state.counters["ratio"] = theirs / ours;
  }
}
BENCHMARK(BM_LibreOfficeRatio)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
