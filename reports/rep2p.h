#pragma once
// The report window TRep2F and its layout Repo2, the code-filled rich-text report:
// a title, one detail band per article whose caption and body (TestoArti, handed to the
// rich-text control RLRichText1 before the band prints and taken away after) are set by code,
// and a footer with the page number. Never shown; toolkit-free.
#include "platform/report/report.h"

namespace pattario {

class TRep2F {
 public:
  // articles: the main window's Datasource1 over ZTable1. Not owned.
  explicit TRep2F(report::RecordSource& articles);
  TRep2F(const TRep2F&) = delete;
  TRep2F& operator=(const TRep2F&) = delete;

  report::Report Repo2;
  report::Band* RLBand1;  // title
  report::Band* RLBand2;  // detail
  report::Band* RLBand3;  // footer
  report::Control* RLLabel1;
  report::Control* RLLabel2;
  report::Control* RLRichText1;
  report::Control* RLSystemInfo1;

  void RLBand2BeforePrint(report::Band& Sender, bool& PrintIt);
  void RLBand2AfterPrint(report::Band& Sender);

 private:
  report::RecordSource& m_articles;
};

}  // namespace pattario
