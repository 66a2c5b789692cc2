#pragma once
// The report window TRepF and its layout Repo, the rich-text report: a heading
// on every page, one detail band per article with its caption in a ruled box and TestoArti
// rendered as RTF, and a footer with the page number. Never shown; toolkit-free.
#include "platform/report/report.h"

namespace pattario {

class TRepF {
 public:
  // articles: the main window's Datasource1 over ZTable1. Not owned.
  explicit TRepF(report::RecordSource& articles);
  TRepF(const TRepF&) = delete;
  TRepF& operator=(const TRepF&) = delete;

  report::Report Repo;
  report::Band* RLBand1;  // header
  report::Band* RLBand2;  // detail
  report::Band* RLBand3;  // footer
  report::Control* RLLabel1;
  report::Control* RLLabel2;
  report::Control* RLDBRichText1;
  report::Control* RLSystemInfo1;

  void RLBand1BeforePrint(report::Band& Sender, bool& PrintIt);
  void RLBand2BeforePrint(report::Band& Sender, bool& PrintIt);
  void RLBand2AfterPrint(report::Band& Sender);

 private:
  report::RecordSource& m_articles;
};

}  // namespace pattario
