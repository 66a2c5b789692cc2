/*
 * Builds the layout once, in the constructor, and changes only the article caption while printing.
 * The text reaches its memo through the data source and a field name, whereas the caption joins
 * two fields and is therefore set by RLBand2BeforePrint. Both read the same record source, so they
 * belong to the same article.
 */
#include "reports/qrpattariop.h"

#include "reports/caption.h"

namespace pattario {

using namespace report;

TQRPattarioF::TQRPattarioF(RecordSource& articles) : m_articles(articles) {
  StCap.Name = "StCap";
  StCap.DataSource = &articles;
  StCap.BaseFont = {"Arial", 16, clBlack, 0};
  // The handlers capture this, so the window must stay at its address while StCap can still print.
  StCap.BeforePrint = [this](Report& sender, bool& printIt) { StCapBeforePrint(sender, printIt); };

  RLBand1 = &StCap.Add({"RLBand1", BandType::Title, 50});
  RLLabel1 = &RLBand1->Add({"RLLabel1", ControlKind::Label, 275, 18, 168, 19});
  RLLabel1->Placement = HorizontalPlacement::CentredOnBand;
  RLLabel1->Alignment = TextAlignment::Centre;
  RLLabel1->AutoSize = true;
  RLLabel1->Font = Font{"Arial", 16, clBlack, fsBold};
  RLLabel1->Caption = "Pattario d'Appalto";

  RLBand2 = &StCap.Add({"RLBand2", BandType::Detail, 120});
  RLBand2->AutoSize = true;
  RLBand2->InnerMargins = {10, 10, 10, 10};
  RLBand2->BeforePrint = [this](Band& sender, bool& printIt) {
    RLBand2BeforePrint(sender, printIt);
  };
  RLLabel3 = &RLBand2->Add({"RLLabel3", ControlKind::Label, 38, 8, 642, 17});
  RLLabel3->Placement = HorizontalPlacement::BetweenInnerMargins;
  RLLabel3->Alignment = TextAlignment::Centre;
  RLLabel3->Layout = VerticalLayout::Centre;
  RLLabel3->Font = Font{"Arial", 14, clBlack, fsBold};
  RLDBMemo1 = &RLBand2->Add({"RLDBMemo1", ControlKind::DataMemo, 38, 40, 642, 19});
  RLDBMemo1->Placement = HorizontalPlacement::BetweenInnerMargins;
  RLDBMemo1->Alignment = TextAlignment::Justify;
  // Bound by field name, the memo needs no code in the band event.
  RLDBMemo1->DataField = "testomemo";

  RLBand3 = &StCap.Add({"RLBand3", BandType::Footer, 68});
  RLBand3->Borders.Top = true;
  RLBand3->Borders.Color = clBlack;
  RLBand3->Borders.Width = 1;
  RLSystemInfo1 = &RLBand3->Add({"RLSystemInfo1", ControlKind::SystemInfo, 0, 16, 718, 19});
  RLSystemInfo1->Placement = HorizontalPlacement::BetweenInnerMargins;
  RLSystemInfo1->Alignment = TextAlignment::Centre;
}

// Leaves printIt as it came.
void TQRPattarioF::StCapBeforePrint(Report&, bool&) {}

void TQRPattarioF::RLBand2BeforePrint(Band&, bool&) {
  // With number 12 and title "Scavi" the plain separator gives "Art. 12  Scavi".
  RLLabel3->Caption =
      ArticleCaption(m_articles.FieldAsInteger("NumArti"), kPlainSeparator,
                              m_articles.FieldAsString("DesArti"));
}

}  // namespace pattario
