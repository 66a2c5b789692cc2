/*
 * Lays out the report in the constructor and leaves the article text to data binding:
 * RLDBRichText1 names its field, and the source set on Repo supplies the record. Only the caption
 * is written by code, before each detail band, because it combines two fields. The other two band
 * events are connected but change nothing.
 */
#include "reports/repp.h"

#include "reports/caption.h"

namespace pattario {

using namespace report;

TRepF::TRepF(RecordSource& articles) : m_articles(articles) {
  Repo.Name = "Repo";
  Repo.DataSource = &articles;
  Repo.BaseFont = {"Sans", 12, clBlack, 0};

  // A Header band, not a Title band, is what repeats the heading on every page.
  RLBand1 = &Repo.Add({"RLBand1", BandType::Header, 50});
  RLBand1->BeforePrint = [this](Band& sender, bool& printIt) {
    RLBand1BeforePrint(sender, printIt);
  };
  RLLabel1 = &RLBand1->Add({"RLLabel1", ControlKind::Label, 259, 18, 200, 15});
  RLLabel1->Placement = HorizontalPlacement::CentredOnBand;
  RLLabel1->Alignment = TextAlignment::Centre;
  RLLabel1->AutoSize = true;
  RLLabel1->Font = Font{"Sans", 13, clBlack, fsBold};
  RLLabel1->Caption = "Pattario d'Appalto èòàù";

  RLBand2 = &Repo.Add({"RLBand2", BandType::Detail, 53});
  RLBand2->AutoSize = true;
  RLBand2->Font = Font{"Sans", 12, clBlack, 0};
  RLBand2->BeforePrint = [this](Band& sender, bool& printIt) {
    RLBand2BeforePrint(sender, printIt);
  };
  RLBand2->AfterPrint = [this](Band& sender) { RLBand2AfterPrint(sender); };
  RLLabel2 = &RLBand2->Add({"RLLabel2", ControlKind::Label, 50, 0, 598, 35});
  RLLabel2->Alignment = TextAlignment::Centre;
  RLLabel2->Layout = VerticalLayout::Top;
  RLLabel2->Font = Font{"Sans", 13, clBlack, fsBold};
  RLLabel2->Borders.Left = RLLabel2->Borders.Right = true;
  RLLabel2->Borders.Color = clMediumGrey;
  RLLabel2->Borders.Width = 1;
  // Starts at 36, just below the caption's 35, so the side rules of both controls read as one box.
  RLDBRichText1 = &RLBand2->Add({"RLDBRichText1", ControlKind::DataRichText, 50, 36, 597, 17});
  RLDBRichText1->Alignment = TextAlignment::Justify;
  RLDBRichText1->Borders.Left = RLDBRichText1->Borders.Right = true;
  RLDBRichText1->Borders.Color = clMediumGrey;
  RLDBRichText1->Borders.Width = 1;
  RLDBRichText1->DataField = "TestoArti";

  RLBand3 = &Repo.Add({"RLBand3", BandType::Footer, 56});
  RLSystemInfo1 = &RLBand3->Add({"RLSystemInfo1", ControlKind::SystemInfo, 337, 16, 97, 15});
  RLSystemInfo1->Alignment = TextAlignment::Left;
  RLSystemInfo1->AutoSize = true;
  RLSystemInfo1->Font = Font{"Sans", 13, clBlack, 0};
}

// Leaves printIt untouched, so the heading's printing is not affected here.
void TRepF::RLBand1BeforePrint(Band&, bool&) {}

void TRepF::RLBand2BeforePrint(Band&, bool&) {
  // For number 7 and title "Scavi" the caption is "Art. 7.  Scavi".
  RLLabel2->Caption =
      ArticleCaption(m_articles.FieldAsInteger("NumArti"), kRichSeparator,
                              m_articles.FieldAsString("DesArti"));
}

// Nothing to take away: the text is bound to the field, not stored in the control by an event.
void TRepF::RLBand2AfterPrint(Band&) {}

}  // namespace pattario
