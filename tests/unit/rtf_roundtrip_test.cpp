// Round trips: documents survive writing and reading; what the writer makes of any text is
// stable after one pass; appending to a document equals reading its export with the text after.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/files.h"
#include "tests/support/documents.h"

namespace {

using namespace pattario;
using namespace pattario::testing;

// Checks that RichText and its RTF form agree in both directions. The documents built here go
// through WriteRtf and ReadRtf and must come back equal, while foreign texts are first read and
// only then held to that rule. The same documents serve as starting points for AppendRtf, whose
// result must match reading the export with the piece joined to its end. The append test also
// takes the third document by its index as a piece, so their order matters.
std::vector<RichText> Documents() {
  const TFontParams title = Font("Liberation Sans", 14, fsBold, 0x800000);
  return {
      Doc({}),
      Doc({Para({}), Para({})}),
      Doc({Para({{"Art. 1   Oggetto dell'appalto", title}}, kFreeSans10, paCenter),
           Para({{"L'appalto ha per oggetto i lavori di ", kFreeSans10},
                 {"manutenzione", Font("FreeSans", 10, fsItalic)},
                 {" della citt\u00e0 di Bari, perch\u00e9 \u00e8 \u201cnecessario\u201d.", kFreeSans10}},
                kFreeSans10, paJustify),
           Para({{" ", kArial10}}, kFreeSans11),
           Para({{"Importo: 1.000 \u20ac {IVA} \\ esclusa\tfine", Font("DejaVu Serif", 12, fsUnderline)},
                 {"2", WithScript(Font("DejaVu Serif", 12), TVScriptPos::vpSuperScript)},
                 {"evid.", WithBackground(Font("DejaVu Serif", 12, fsStrikeOut), 0x00FFFF)}},
                Font("DejaVu Serif", 12), paRight),
           Para({{"\U0001F600 \u00c8 \u00f3", kFreeSans10}})}),
  };
}

TEST(RtfRoundTripTest, ReadingTheExportGivesTheDocumentBack) {
  for (const RichText& document : Documents()) EXPECT_EQ(ReadRtf(WriteRtf(document)), document);
}

std::vector<std::string> ForeignTexts() {
  std::vector<std::string> texts = {
      "{\\rtf1 \\qc a\\par b\\line c\\qj}",
      "{\\rtf1{\\fonttbl{\\f0 A;}{\\f1 B;}}{\\colortbl;\\red1\\green2\\blue3;}\\f1\\fs21\\b\\cf1 x\\par\\cb1 y}tail",
      "plain\ntext\r\n\xe8",
      "{\\rtf1 {\\b {\\i deep}}\\uc1\\u8364\\'80 \\u-10179\\u-8704 \\u55357 x}",
  };
  // The iterator does not go down into subfolders, so the files in rtf/fuzz are not taken here.
  for (const auto& entry : std::filesystem::directory_iterator(std::string(PATTARIO_FIXTURES) + "/rtf"))
    if (entry.is_regular_file() && entry.path().extension() == ".rtf")
      texts.push_back(pattario::testing::ReadFile(entry.path()));
  return texts;
}

TEST(RtfRoundTripTest, WritingWhatWasReadIsStableAfterOnePass) {
  for (const std::string& text : ForeignTexts()) {
    // The foreign text itself is never compared, since reading may drop what the model cannot
    // hold; stability is asked only from the first model on.
    const RichText first = ReadRtf(text);
    const std::string written = WriteRtf(first);
    EXPECT_EQ(ReadRtf(written), first) << text.substr(0, 80);
    EXPECT_EQ(WriteRtf(ReadRtf(written)), written) << text.substr(0, 80);
  }
}

TEST(RtfRoundTripTest, AppendingEqualsReadingTheExportWithTheTextAfterIt) {
  const std::vector<std::string> pieces = {
      "\\f0\\fs22\\ulnone \\pard\\qc\\li0\\sl200\\slmult1 Art. 7   Oneri {x}\\f0\\fs20 \\par ",
      WriteRtf(Documents()[2]) + "\\f0\\fs20 \\par ",
      "\\f1\\cf1\\cb2 font and colour numbers of the export\\par\\f9 unknown",
      "{\\rtf1\\uc1 \\u224 x} citt\\u224  di}} stray",
      "",
  };
  for (const RichText& start : Documents()) {
    for (const std::string& piece : pieces) {
      RichText appended = start;
      // The model holds fonts and colours by value, not by table number. For \f1, \cf1 or \cb2 in
      // a piece to mean the same on both sides, AppendRtf must resolve them as WriteRtf would have
      // numbered them for this start.
      AppendRtf(appended, piece);
      EXPECT_EQ(appended, ReadRtf(WriteRtf(start) + piece)) << piece;
    }
  }
}

TEST(RtfRoundTripTest, AssemblyByAppendingGrowsOneDocument) {
  RichText document = ReadRtf("");
  for (int number = 1; number <= 3; ++number) {
    // Each piece ends in \par, so the next one begins in a fresh paragraph.
    AppendRtf(document, "\\f0\\fs22\\ulnone \\pard\\qc\\li0\\sl200\\slmult1 Art. " + std::to_string(number) +
                            "   Titolo\\f0\\fs20 \\par ");
    AppendRtf(document, WriteRtf(Doc({Para({{"Testo " + std::to_string(number), kArial10}})})) +
                            "\\f0\\fs20 \\par ");
  }
  EXPECT_EQ(PlainLines(document), (std::vector<std::string>{"Art. 1   Titolo", "Testo 1", "Art. 2   Titolo",
                                                            "Testo 2", "Art. 3   Titolo", "Testo 3"}));
}

TEST(RtfRoundTripTest, NormalizeGivesTheReadersForm) {
  RichText document;
  // The explicit length 3 keeps the leading NUL in the string; Normalize must remove it and the \r
  // and leave "c". The empty run goes too.
  document.Paragraphs.push_back(
      Para({{"", kArial10}, {"a", kArial10}, {"b\xe8", kArial10}, {std::string("\0c\r", 3), kFreeSans10}}));
  // Left in place, this colour would keep "a" from joining the next run, although both look the
  // same.
  document.Paragraphs[0].Runs[1].Font.BkColor = 0x123;  // no background: the colour means nothing
  Normalize(document);
  EXPECT_EQ(document, Doc({Para({{"ab\u00e8", kArial10}, {"c", kFreeSans10}})}));
  EXPECT_EQ(ReadRtf(WriteRtf(document)), document);
}

}  // namespace
