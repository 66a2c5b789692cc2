// pattario-cli publish OUT.pdf|OUT.rtf [--title T] [--subject S] [--author A] [--keywords K]
// [--strict]:
// the tender document published from every article, as the main window's "Pubblica PDF/A…"
// publishes it; the options stand in for the stored document properties for this run.
#include <cctype>
#include <iostream>

#include "publish/properties.h"
#include "publish/publication.h"
#include "store/articlestore.h"
#include "tools/cli.h"

namespace pattario::cli {

namespace {

// Compares the end of `text`, lower-cased, with `end`, which must itself be in lower case: for
// "Gara.PDF" and ".pdf" the tail starts at 8 - 4 = 4 and matches. The length test comes first
// because the unsigned subtraction would wrap for a shorter text. The cast to unsigned char is
// needed because std::tolower is undefined for negative values, which bytes of accented letters
// can be.
bool EndsWith(const std::string& text, std::string_view end) {
  if (text.size() < end.size()) return false;
  std::string tail = text.substr(text.size() - end.size());
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == end;
}

int RunPublish(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("indicare un solo file di uscita (.pdf o .rtf)");
  const std::string& out = args.positional.front();
  const bool rtf = EndsWith(out, ".rtf");
  // The extension alone chooses the format, and a wrong one is refused before the database is
  // opened.
  if (!rtf && !EndsWith(out, ".pdf"))
    throw UsageError("il file di uscita deve terminare in .pdf o .rtf: " + out);

  ArticleStore store(args.db);
  // Called before the output is written, so the warnings come first and `--strict` can stop the
  // run with no file made.
  WarnBeforeOutput(store, args);
  // Filled by position: title, subject, author, keywords must stay in the order DocumentProperties
  // expects.
  DocumentProperties overrides{args.Option("--title"), args.Option("--subject"),
                               args.Option("--author"), args.Option("--keywords")};
  PublishOptions options;
  options.Properties =
      OverriddenProperties(ReadDocumentProperties(store.ZConnection1), overrides);
  const std::optional<PublishResult> result =
      rtf ? PublishRtf(store.ZConnection1, store.ZTable1, out, options)
          : PublishPdf(store.ZConnection1, store.ZTable1, out, options);
  std::cout << "Pubblicati " << result->Articles << " articoli in \u00ab" << out << "\u00bb";
  // Pages are counted only for PDF; an RTF file is divided into pages by the program that opens
  // it.
  if (!rtf) std::cout << " (" << result->Pages << (result->Pages == 1 ? " pagina" : " pagine") << ")";
  std::cout << "\n";
  return 0;
}

const Registrar kPublish({
    "publish",
    "publish OUT.pdf|OUT.rtf [--title T] [--subject S] [--author A] [--keywords K] [--strict]",
    "pubblica il documento d'appalto: PDF/A con frontespizio, indice, segnalibri e numeri di "
    "pagina, o RTF strutturato (titoli come intestazioni) per lo scambio; avvisa degli articoli "
    "con numero ripetuto o mancante, titolo o testo vuoto, e con --strict in tal caso non "
    "pubblica (esce con 1)",
    {"--strict"},
    RunPublish,
    {"--title", "--subject", "--author", "--keywords"},
});

}  // namespace

}  // namespace pattario::cli
