#pragma once
// What a PDF written by cairo still needs to be PDF/A-2b, added without re-rendering (so the
// structure tree, the outline, the links and the page labels cairo wrote stay as they are):
// the Info dictionary and an equal XMP packet naming PDF/A-2 conformance B, an OutputIntent
// with the installed sRGB profile, /Lang, /MarkInfo for a tagged file, the print flag on every
// annotation, and the file identifier in the trailer.
#include <cstdio>
#include <ctime>
#include <functional>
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

// The PDF that cairo wrote into `pdf` (a seekable file, read as it is needed) made PDF/A-2b,
// handed piece by piece to `write`: cairo's bytes as they are, then an incremental update
// with the objects above and a cross-reference section for them, so that only the catalog,
// the page tree and the annotations are ever parsed.
// Throws std::runtime_error in Italian when the profile cannot be read or the PDF cannot be
// rewritten; an exception of `write` propagates.
void WritePdfA(std::FILE* pdf, const PdfaStamp& stamp,
               const std::function<void(std::string_view)>& write);

// The XMP packet of those properties, as MakePdfA puts it into the file.
std::string XmpPacket(const PdfaStamp& stamp, const std::string& producer);

}  // namespace pattario
