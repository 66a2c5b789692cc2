/*
 * Sets up the layout in the constructor and supplies both varying parts of the detail band by
 * code. RLBand2BeforePrint fills the caption and the rich text from the current record, and
 * RLBand2AfterPrint empties the rich text again. The two events must stay paired, because the text
 * is appended rather than assigned.
 */
#include "reports/rep2p.h"

#include "reports/caption.h"

namespace pattario {

using namespace report;

TRep2F::TRep2F(RecordSource& articles) : m_articles(articles) {
  Repo2.Name = "Repo2";
  Repo2.DataSource = &articles;
  Repo2.BaseFont = {"FreeSans", 15, clBlack, 0};

  RLBand1 = &Repo2.Add({"RLBand1", BandType::Title, 58});
  RLLabel1 = &RLBand1->Add({"RLLabel1", ControlKind::Label, 259, 18, 200, 15});
  RLLabel1->Placement = HorizontalPlacement::CentredOnBand;
  RLLabel1->Alignment = TextAlignment::Centre;
  RLLabel1->AutoSize = true;
  RLLabel1->Font = Font{"Sans", 13, clBlack, fsBold};
  RLLabel1->Caption = "Pattario d'Appalto èòàù";

  // Fixed, grown by as much as RLRichText1 grows beyond its design height (layout.h).
  RLBand2 = &Repo2.Add({"RLBand2", BandType::Detail, 53});
  RLBand2->BeforePrint = [this](Band& sender, bool& printIt) {
    RLBand2BeforePrint(sender, printIt);
  };
  RLBand2->AfterPrint = [this](Band& sender) { RLBand2AfterPrint(sender); };
  // Left edge 50 plus half of the width 598 gives the centre line of 349.
  RLLabel2 = &RLBand2->Add({"RLLabel2", ControlKind::Label, 50, 0, 598, 35});
  RLLabel2->Alignment = TextAlignment::Centre;  // keeps its centre line, 349 px
  RLLabel2->AutoSize = true;
  RLLabel2->Font = Font{"Sans", 13, clBlack, fsBold};
  // Top 36 plus height 17 makes 53, the design height of the band, so growth here is growth of the
  // band.
  RLRichText1 = &RLBand2->Add({"RLRichText1", ControlKind::RichText, 50, 36, 598, 17});
  RLRichText1->Alignment = TextAlignment::Justify;
  RLRichText1->Borders.Left = RLRichText1->Borders.Right = true;
  RLRichText1->Borders.Color = clMediumGrey;
  RLRichText1->Borders.Width = 1;

  RLBand3 = &Repo2.Add({"RLBand3", BandType::Footer, 56});
  RLBand3->Borders.Top = true;
  RLBand3->Borders.Color = clBlack;
  RLBand3->Borders.Width = 1;
  RLSystemInfo1 = &RLBand3->Add({"RLSystemInfo1", ControlKind::SystemInfo, 337, 16, 97, 15});
  RLSystemInfo1->Alignment = TextAlignment::Left;
  RLSystemInfo1->AutoSize = true;
  RLSystemInfo1->Font = Font{"Sans", 13, clBlack, 0};
}

void TRep2F::RLBand2BeforePrint(Band&, bool&) {
  RLLabel2->Caption =
      ArticleCaption(m_articles.FieldAsInteger("NumArti"), kRichSeparator,
                              m_articles.FieldAsString("DesArti"));
  // The whole field goes in as one entry, whatever line breaks it holds.
  RLRichText1->Lines.push_back(m_articles.FieldAsString("TestoArti"));
}

// Without this, the next article would print below the text of this one.
void TRep2F::RLBand2AfterPrint(Band&) { RLRichText1->Lines.clear(); }

}  // namespace pattario
