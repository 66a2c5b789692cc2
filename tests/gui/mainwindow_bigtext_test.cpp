// An article too large for the editor: moving onto it says so, the editor holds nothing of it,
// and no move, post or command of the window changes its stored text.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/pattariop.h"
#include "platform/gtk/errormessage.h"
#include "platform/rtf/rtf.h"
#include "tests/support/mainwindow_fixture.h"

namespace pattario {
namespace {

using testing::MainWindowTest;
using testing::Plain;
using testing::Rtf;

// An RTF text of exactly `bytes` bytes.
std::string RtfOfSize(const std::string& word, std::size_t bytes) {
  const std::size_t frame = Rtf("").size();
  std::string body;
  while (body.size() + word.size() + 1 + frame <= bytes) body += word + " ";
  body.append(bytes - frame - body.size(), 'x');
  return Rtf(body);
}

class TooLargeArticleTest : public MainWindowTest {
 protected:
  void SetUp() override {
    Open({{1, "Primo", Rtf("testo uno"), Rtf("memo uno"), 1, "Capo"},
          {2, "Grande", m_largeTesto, m_largeMemo, 1, "Capo"},
          {3, "Terzo", Rtf("testo tre"), Rtf("memo tre"), 1, "Capo"}});
    window->SetEditorTextLimit(4096);
    Press(nbPrior);  // onto the large article, from the last one
  }
  void ExpectStoredTextUnchanged() {
    EXPECT_EQ(*db->Column(2, "testomemo"), m_largeMemo);
    EXPECT_EQ(*db->Column(2, "TestoArti"), m_largeTesto);
  }
  const std::string m_largeMemo = RtfOfSize("memo", 10240);
  const std::string m_largeTesto = RtfOfSize("testo", 9000);
};

TEST_F(TooLargeArticleTest, MovingOntoItNamesTheArticleAndItsSize) {
  ASSERT_EQ(window->DBEdit3.get_text(), "2");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "L'articolo n. 2 \u00e8 troppo grande per l'editor (10 KB; il limite \u00e8 4 KB): il testo "
            "resta nel database senza modifiche.");
  EXPECT_TRUE(window->EditorLeftOut());
  EXPECT_EQ(window->RichMemo1.CharCount(), 0);
  EXPECT_FALSE(window->RichMemo1.View().get_editable());
  EXPECT_FALSE(window->HasPendingChanges());
  // The bound memos show the record as ever.
  EXPECT_EQ(window->DBMemo2.Text(), m_largeMemo);
}

// Whatever the user does on the article, it leaves by every way the window has, and comes back.
TEST_F(TooLargeArticleTest, NothingOfTheEditorReachesItsRecord) {
  const std::vector<std::pair<std::string, std::function<void()>>> attempts = {
      {"typing", [&] {
         // As the view types: refused where the view is not editable.
         window->RichMemo1.Buffer()->insert_interactive_at_cursor("nuovo", window->RichMemo1.View().get_editable());
       }},
      {"alignment command", [&] { window->RichMemo1.SetParaAlignment(0, 0, paCenter); }},
      {"RTF to DBMemo", [&] { Click(window->btnRTFtoMemo); }},
      {"Fortes text", [&] { Click(window->Button5); }},
      {"edit and post", [&] {
         Press(nbEdit);
         window->RichMemo1.SetParaAlignment(0, 0, paRight);
         window->DBEdit2.SetText("Grande rivisto");
         Press(nbPost);
       }},
  };
  for (const auto& [name, attempt] : attempts) {
    SCOPED_TRACE(name);
    attempt();
    testing::RunPendingEvents();
    EXPECT_EQ(Plain(window->RichMemo1), "");
    EXPECT_FALSE(window->HasPendingChanges());
    for (TNavigateBtn away : {nbNext, nbFirst, nbLast}) {
      Press(away);
      EXPECT_FALSE(window->EditorLeftOut());
      EXPECT_TRUE(window->RichMemo1.View().get_editable());
      ExpectStoredTextUnchanged();
      Press(nbFirst);
      Press(nbNext);
      ASSERT_EQ(window->DBEdit3.get_text(), "2");
      EXPECT_TRUE(window->EditorLeftOut());
    }
  }
  ExpectStoredTextUnchanged();
  EXPECT_EQ(*db->Column(2, "DesArti"), "Grande rivisto");
  // Each arrival said so once, and so did the edit and post buttons, which reload the editor.
  EXPECT_EQ(errors.size(), 1u + attempts.size() * 3 + 2);
}

TEST_F(TooLargeArticleTest, ArticlesWithinTheLimitOpenAsBefore) {
  Press(nbNext);
  EXPECT_EQ(Plain(window->RichMemo1), "memo tre");
  testing::TypeAtEnd(window->RichMemo1, " e altro");
  Press(nbFirst);
  EXPECT_EQ(PlainLines(ReadRtf(*db->Column(3, "testomemo"))), std::vector<std::string>{"memo tre e altro"});
  EXPECT_EQ(Plain(window->RichMemo1), "memo uno");
  EXPECT_EQ(errors.size(), 1u);
  window->SetEditorTextLimit(TPattarioF::kEditorTextLimit);
  Press(nbNext);
  EXPECT_FALSE(window->EditorLeftOut());
  EXPECT_EQ(Plain(window->RichMemo1).substr(0, 15), "memo memo memo ");
  EXPECT_EQ(errors.size(), 1u);
}

// A paragraph of more changes of format than the editor takes is left out the same way; a
// paragraph of many runs that the reader joins (equal formats) is no such paragraph.
TEST_F(MainWindowTest, AParagraphOfTooManyFormatChangesStaysOutOfTheEditor) {
  std::string alternating = "{\\rtf1\\ansi{\\fonttbl{\\f0 FreeSans;}}\\f0\\fs22 ";
  std::string equal = alternating;
  for (int i = 0; i < 40; ++i) {
    alternating += "{\\b a}{\\b0 b}";
    equal += "{\\b0 a}{\\b0 b}";
  }
  alternating += "}";
  equal += "}";
  Open({{1, "Alterni", Rtf("testo uno"), alternating, 1, "Capo"},
        {2, "Uguali", Rtf("testo due"), equal, 1, "Capo"}});
  window->SetEditorRunsLimit(50);
  Press(nbFirst);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0],
            "L'articolo n. 1 ha un paragrafo con troppi cambi di formato per l'editor (80; il limite "
            "\u00e8 50): il testo resta nel database senza modifiche.");
  EXPECT_TRUE(window->EditorLeftOut());
  EXPECT_EQ(window->RichMemo1.CharCount(), 0);
  Press(nbNext);
  EXPECT_FALSE(window->EditorLeftOut());
  EXPECT_EQ(Plain(window->RichMemo1).substr(0, 4), "abab");
  Press(nbFirst);
  Press(nbEdit);
  Press(nbPost);
  EXPECT_EQ(*db->Column(1, "testomemo"), alternating);
  EXPECT_EQ(*db->Column(1, "TestoArti"), Rtf("testo uno"));
}

// A text of more paragraphs, runs or characters than the view lays out in about a second is
// left out whole, as it is read: the message gives the count and the limit, the record keeps
// its text. A text within every limit opens.
TEST_F(MainWindowTest, ATextTooCostlyToLayOutStaysOutOfTheEditor) {
  std::string runs = "{\\rtf1\\ansi{\\fonttbl{\\f0 FreeSans;}}\\f0\\fs22 ";
  for (int p = 0; p < 3; ++p) {
    for (int i = 0; i < 15; ++i) runs += "{\\b a}{\\b0 b}";
    runs += "\\par ";
  }
  runs += "}";
  const std::string paragraphs = Rtf("uno\\par due\\par tre\\par quattro\\par cinque\\par sei");
  const std::string characters = Rtf(std::string(120, 'x'));
  Open({{1, "Formati", Rtf("t"), runs, 1, "Capo"},
        {2, "Paragrafi", Rtf("t"), paragraphs, 1, "Capo"},
        {3, "Caratteri", Rtf("t"), characters, 1, "Capo"},
        {4, "Breve", Rtf("t"), Rtf("breve\\par testo"), 1, "Capo"}});
  window->SetEditorModelLimits({5, 50, 100});
  const std::vector<std::string> said = {
      "L'articolo n. 1 \u00e8 troppo grande per l'editor (90 cambi di formato; il limite \u00e8 50): il testo "
      "resta nel database senza modifiche.",
      "L'articolo n. 2 \u00e8 troppo grande per l'editor (6 paragrafi; il limite \u00e8 5): il testo resta nel "
      "database senza modifiche.",
      "L'articolo n. 3 \u00e8 troppo grande per l'editor (120 caratteri; il limite \u00e8 100): il testo resta "
      "nel database senza modifiche.",
  };
  Press(nbFirst);
  for (std::size_t i = 0; i < said.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(errors.size(), i + 1);
    EXPECT_EQ(errors[i], said[i]);
    EXPECT_TRUE(window->EditorLeftOut());
    EXPECT_EQ(window->RichMemo1.CharCount(), 0);
    Press(nbNext);
  }
  EXPECT_EQ(errors.size(), said.size());
  EXPECT_FALSE(window->EditorLeftOut());
  EXPECT_EQ(Plain(window->RichMemo1), "breve\ntesto");
  EXPECT_EQ(*db->Column(1, "testomemo"), runs);
  EXPECT_EQ(*db->Column(2, "testomemo"), paragraphs);
}

// Out of memory in a handler is said in words, never by the class's name, and the window goes on.
TEST_F(MainWindowTest, OutOfMemoryInAHandlerIsSaidInWords) {
  Open(testing::ThreeArticles());
  RunInErrorFunnel([] { throw std::bad_alloc(); });
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("Memoria insufficiente: l'operazione \u00e8 stata interrotta"), std::string::npos)
      << errors[0];
  EXPECT_EQ(errors[0].find("bad_alloc"), std::string::npos);
  Press(nbFirst);
  EXPECT_EQ(window->ZTable1.RecNo(), 1);
  EXPECT_FALSE(window->EditorLeftOut());
}

}  // namespace
}  // namespace pattario
