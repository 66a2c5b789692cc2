#pragma once
// What a PDF written by cairo still needs to be PDF/A-2b, added without re-rendering (so the
// structure tree, the outline, the links and the page labels cairo wrote stay as they are):
// the Info dictionary and an equal XMP packet naming PDF/A-2 conformance B, an OutputIntent
// with the installed sRGB profile, /Lang, /MarkInfo for a tagged file, the print flag on every
// annotation, and the file identifier in the trailer.
#include <ctime>
#include <string>
#include <string_view>

#include "publish/properties.h"

namespace pattario {

// Debian's icc-profiles-free.
inline constexpr const char* kSrgbProfilePath = "/usr/share/color/icc/sRGB.icc";

struct PdfaStamp {
  DocumentProperties Properties;
  std::time_t Created = 0;
  std::string Language = "it-IT";
  std::string IccProfilePath = kSrgbProfilePath;
};

// The file `pdf` made PDF/A-2b. Throws std::runtime_error in Italian when the profile cannot be
// read or the PDF cannot be rewritten.
std::string MakePdfA(std::string_view pdf, const PdfaStamp& stamp);

// The XMP packet of those properties, as MakePdfA puts it into the file.
std::string XmpPacket(const PdfaStamp& stamp, const std::string& producer);

}  // namespace pattario
