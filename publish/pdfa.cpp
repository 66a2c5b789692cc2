/*
 * Completes a PDF written by cairo as PDF/A-2b by copying its bytes unchanged and appending an
 * incremental update. WritePdfA drives the work: qpdf parses the mapped file to find the catalog,
 * the trailer and the annotations, while IncrementalUpdate writes the added and changed objects as
 * text and records the byte offset of each. The info dictionary and the XMP packet are both made
 * from the same PdfaStamp, so the two descriptions of the document agree. Finish comes last,
 * because its cross-reference section covers the objects begun before it and links back to the
 * file's own table.
 */
#include "publish/pdfa.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/file/fileerror.h"
#include "platform/rtf/codepages.h"
#include "platform/text/quoted.h"

namespace pattario {

namespace {

constexpr const char* kCreator = "Pattario";
constexpr const char* kProducer = "Pattario (cairo, qpdf)";
// The Print bit of an annotation's /F entry. It is used as the whole value, so that setting it
// also clears the bits that hide an annotation.
constexpr int kPrintFlag = 4;

// Works byte by byte on text already brought to UTF-8, so characters of several bytes pass through
// whole. The cast to unsigned char matters: where char is signed those bytes are negative and
// would be dropped as control characters.
std::string XmlEscaped(std::string_view text) {
  std::string out;
  for (char c : rtf::Utf8OrCp1252(text)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML 1.0 admits no control character but tab, line feed and carriage return.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') out += c;
    }
  }
  return out;
}

// "2026-12-16T21:22:52Z" and "D:20261216212252Z": the same instant, in UTC, both ways.
std::string XmpDate(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string PdfDate(std::time_t time) {
  std::tm utc{};
  gmtime_r(&time, &utc);
  char text[32];
  std::strftime(text, sizeof text, "D:%Y%m%d%H%M%SZ", &utc);
  return text;
}

std::string ReadProfile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  if (!file.good() && !file.eof())
    throw std::runtime_error("Impossibile leggere il profilo colore " + Quoted(path));
  if (bytes.empty())
    throw std::runtime_error("Il profilo colore sRGB " + Quoted(path) +
                             " non \u00e8 installato (pacchetto icc-profiles-free)");
  return bytes;
}

// A file mapped into memory for reading, for as long as the object lives.
class FileMapping {
 public:
  // The mapping bypasses the FILE's buffer and its position: the whole file is seen, but only what
  // has been flushed to it. The size is checked first because mmap refuses a length of zero. When
  // the constructor throws, the destructor does not run, so munmap never receives MAP_FAILED.
  explicit FileMapping(std::FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || status.st_size <= 0)
      throw std::runtime_error("Il PDF composto \u00e8 vuoto o illeggibile");
    m_size = static_cast<std::size_t>(status.st_size);
    m_data = mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fileno(file), 0);
    if (m_data == MAP_FAILED)
      throw std::runtime_error("Impossibile leggere il PDF composto: " +
                               FileErrorCause(errno, FileOperation::Read));
  }
  ~FileMapping() { munmap(m_data, m_size); }
  FileMapping(const FileMapping&) = delete;
  FileMapping& operator=(const FileMapping&) = delete;

  unsigned char* Data() const { return static_cast<unsigned char*>(m_data); }
  std::size_t Size() const { return m_size; }

 private:
  void* m_data = nullptr;
  std::size_t m_size = 0;
};

QPDFObjectHandle Name(const char* name) { return QPDFObjectHandle::newName(name); }
// newUnicodeString expects UTF-8 and chooses the PDF string encoding itself, hence the conversion
// first.
QPDFObjectHandle Text(const std::string& text) {
  return QPDFObjectHandle::newUnicodeString(rtf::Utf8OrCp1252(text));
}

// Empty properties are left out instead of being written as empty strings, as XmpPacket does too.
// The dictionary stays a direct object: WritePdfA writes out its text under a number of the
// update.
QPDFObjectHandle InfoDictionary(const PdfaStamp& stamp) {
  QPDFObjectHandle info = QPDFObjectHandle::newDictionary();
  const DocumentProperties& properties = stamp.Properties;
  if (!properties.Title.empty()) info.replaceKey("/Title", Text(properties.Title));
  if (!properties.Subject.empty()) info.replaceKey("/Subject", Text(properties.Subject));
  if (!properties.Author.empty()) info.replaceKey("/Author", Text(properties.Author));
  if (!properties.Keywords.empty()) info.replaceKey("/Keywords", Text(properties.Keywords));
  info.replaceKey("/Creator", Text(kCreator));
  info.replaceKey("/Producer", Text(kProducer));
  info.replaceKey("/CreationDate", QPDFObjectHandle::newString(PdfDate(stamp.Created)));
  info.replaceKey("/ModDate", QPDFObjectHandle::newString(PdfDate(stamp.Created)));
  return info;
}

// Lacks /DestOutputProfile, which WritePdfA adds through WithKeys once the profile's stream has a
// number.
QPDFObjectHandle OutputIntent() {
  QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
  intent.replaceKey("/Type", Name("/OutputIntent"));
  intent.replaceKey("/S", Name("/GTS_PDFA1"));
  intent.replaceKey("/OutputConditionIdentifier", Text("sRGB IEC61966-2.1"));
  intent.replaceKey("/Info", Text("sRGB IEC61966-2.1"));
  return intent;
}

// A dictionary's text with some keys set to values given as text (references to objects that
// only the update holds, which qpdf would read as null).
std::string WithKeys(QPDFObjectHandle dictionary,
                     const std::vector<std::pair<std::string, std::string>>& keys) {
  // Keys to be replaced are skipped in the copy and appended afterwards, so none appears twice: a
  // catalog that already has /Lang ends with the new one only. Indirect values are copied as
  // references such as "12 0 R", not as their contents, and names go through Name so that special
  // characters are escaped again.
  std::string text = "<<";
  for (const std::string& key : dictionary.getKeys()) {
    bool replaced = false;
    for (const auto& [name, value] : keys) replaced = replaced || name == key;
    if (!replaced) text += " " + Name(key.c_str()).unparse() + " " + dictionary.getKey(key).unparse();
  }
  for (const auto& [name, value] : keys) text += " " + name + " " + value;
  return text + " >>";
}

}  // namespace

std::string XmpPacket(const PdfaStamp& stamp, const std::string& producer) {
  const DocumentProperties& properties = stamp.Properties;
  const std::string date = XmpDate(stamp.Created);
  std::string xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\"\n"
      " xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"\n"
      " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
      " xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
      "<pdfaid:part>2</pdfaid:part>\n"
      "<pdfaid:conformance>B</pdfaid:conformance>\n";
  // Title and description are language alternatives in XMP, so even a single text needs the list
  // and its "x-default" entry. An empty value adds nothing.
  auto alternative = [&](const char* element, const std::string& value) {
    if (value.empty()) return;
    xmp += std::string("<") + element + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
           XmlEscaped(value) + "</rdf:li></rdf:Alt></" + element + ">\n";
  };
  alternative("dc:title", properties.Title);
  alternative("dc:description", properties.Subject);
  // XMP holds creators as an ordered list; the Author property goes in as one item, even if it
  // names several people.
  if (!properties.Author.empty())
    xmp += "<dc:creator><rdf:Seq><rdf:li>" + XmlEscaped(properties.Author) +
           "</rdf:li></rdf:Seq></dc:creator>\n";
  if (!properties.Keywords.empty())
    xmp += "<pdf:Keywords>" + XmlEscaped(properties.Keywords) + "</pdf:Keywords>\n";
  xmp += "<pdf:Producer>" + XmlEscaped(producer) + "</pdf:Producer>\n";
  xmp += std::string("<xmp:CreatorTool>") + kCreator + "</xmp:CreatorTool>\n";
  xmp += "<xmp:CreateDate>" + date + "</xmp:CreateDate>\n";
  xmp += "<xmp:ModifyDate>" + date + "</xmp:ModifyDate>\n";
  xmp +=
      "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?>";
  return xmp;
}

namespace {

// The offset of the cross-reference section the file's last "startxref" names, or -1.
long long LastXrefOffset(std::string_view bytes) {
  // Searched from the end because each incremental update appends its own "startxref", and the
  // last one is in force. In "startxref", line feed, "1234", line feed, "%%EOF" the scan skips the
  // 9 letters and the line feed and returns 1234.
  const std::size_t at = bytes.rfind("startxref");
  if (at == std::string_view::npos) return -1;
  std::size_t i = at + 9;
  while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\r' || bytes[i] == '\n')) ++i;
  long long offset = 0;
  bool digits = false;
  for (; i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i, digits = true)
    offset = offset * 10 + (bytes[i] - '0');
  // No digits, or an offset at or beyond the end of the file, gives -1, so the caller can index
  // the bytes with any other result.
  return digits && offset < static_cast<long long>(bytes.size()) ? offset : -1;
}

// Two 64-bit multiplicative hashes (FNV-1a and a variant), hex: a file identifier that changes
// whenever the bytes do.
std::string Fingerprint(std::string_view first, std::string_view second) {
  // Both hashes run over the two inputs as one sequence, so the same PDF with other metadata gets
  // another identifier. No clock or random value enters here: equal inputs give an equal
  // identifier.
  std::uint64_t a = 1469598103934665603ULL, b = 1099511628211ULL * 7919ULL;
  auto feed = [&](std::string_view bytes) {
    for (unsigned char c : bytes) {
      a = (a ^ c) * 1099511628211ULL;
      b = (b ^ c) * 0x100000001b3ULL + 0x9e3779b97f4a7c15ULL;
    }
  };
  feed(first);
  feed(second);
  // Two values of 16 digits each, and the terminating zero.
  char hex[33];
  std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return hex;
}

std::string HexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  // The bytes are taken as unsigned so that the shift gives an index from 0 to 15: the byte 0xAB
  // becomes "ab".
  for (unsigned char c : bytes) {
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// Objects appended after the file's end, then the cross-reference section that names them and
// a trailer pointing back to the file's own (an incremental update: the pages cairo wrote are
// copied as they are, never parsed into memory).
class IncrementalUpdate {
 public:
  // `offset` is the position in the output where the first appended byte will land. `size` is the
  // file's /Size, one more than its highest object number and so the first free one; it is raised
  // to at least 1 because number 0 belongs to the free list. `write` is kept by reference and must
  // outlive the update.
  IncrementalUpdate(long long offset, int size, const std::function<void(std::string_view)>& write)
      : m_offset(offset), m_next(std::max(size, 1)), m_write(write) {}

  // A number for an object of the update, after every number the file uses.
  int NewNumber() { return m_next++; }

  void WriteObject(int number, const std::string& body) {
    Begin(number, 0);
    Emit(body + "\nendobj\n");
  }
  // `dictionary` without its closing ">>": the length is added here.
  void WriteStream(int number, const std::string& dictionary, std::string_view data) {
    Begin(number, 0);
    // The length counts the data alone: the line feed written before "endstream" is not part of
    // it.
    Emit(dictionary + " /Length " + std::to_string(data.size()) + " >>\nstream\n");
    Emit(data);
    Emit("\nendstream\nendobj\n");
  }
  // An object of the file, written again as it now stands.
  void Rewrite(QPDFObjectHandle object) {
    // Number and generation are kept, so references already in the file lead to the new version.
    // unparseResolved gives the object's contents, where unparse would give only its reference.
    const QPDFObjGen id = object.getObjGen();
    Begin(id.getObj(), id.getGen());
    Emit(object.unparseResolved() + "\nendobj\n");
  }

  // The cross-reference section and the trailer; `trailer` gets /Size and /Prev here.
  void Finish(std::vector<std::pair<std::string, std::string>> trailer, long long previous) {
    // Taken before anything is emitted, since Emit moves m_offset on and "startxref" must name the
    // section's first byte.
    const long long xref = m_offset;
    std::string section = "xref\n";
    // Consecutive numbers share one subsection, headed by the first number and the count: objects
    // 3, 10, 11 and 12 give "3 1" with one line and "10 3" with three. The map's ascending order
    // makes one pass enough.
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
      auto end = entry;
      int next = entry->first;
      while (end != m_entries.end() && end->first == next) ++end, ++next;
      section += std::to_string(entry->first) + " " + std::to_string(next - entry->first) + "\n";
      for (; entry != end; ++entry) {
        // An entry must be exactly 20 bytes, because readers find the n-th by multiplication: 10
        // digits of offset, a blank, 5 of generation, a blank, "n", carriage return and line feed.
        char line[24];
        std::snprintf(line, sizeof line, "%010lld %05d n\r\n", entry->second.first,
                      entry->second.second);
        section += line;
      }
    }
    const int last = m_entries.empty() ? 0 : m_entries.rbegin()->first;
    // One more than the highest number in use, counting rewritten objects as well as new ones: a
    // file with /Size 40 and four new objects, 40 to 43, gives 44.
    trailer.emplace_back("/Size", std::to_string(std::max(m_next, last + 1)));
    // Readers look up objects missing from this section in the previous one, which is how the
    // untouched pages are still found.
    trailer.emplace_back("/Prev", std::to_string(previous));
    section += "trailer\n" + WithKeys(QPDFObjectHandle::newDictionary(), trailer) +
               "\nstartxref\n" + std::to_string(xref) +
               "\n%%EOF\n";
    Emit(section);
  }

 private:
  void Begin(int number, int generation) {
    // Recorded before the header is emitted, because the entry must point at the object's number.
    // A number begun twice keeps its latest offset.
    m_entries[number] = {m_offset, generation};
    Emit(std::to_string(number) + " " + std::to_string(generation) + " obj\n");
  }
  void Emit(std::string_view bytes) {
    // The appended output passes through here alone; bytes sent to `write` directly after
    // construction would shift the offsets recorded later.
    m_write(bytes);
    m_offset += static_cast<long long>(bytes.size());
  }

  long long m_offset;
  int m_next;
  const std::function<void(std::string_view)>& m_write;
  std::map<int, std::pair<long long, int>> m_entries;
};

// Sets the print flag on every annotation of every page; returns the objects that changed
// (an annotation of its own, or the page or array that holds it directly).
std::vector<QPDFObjectHandle> PrintFlagsSet(QPDF& pdf) {
  std::vector<QPDFObjectHandle> changed;
  // A page or array holding several direct annotations is noted once, so it is written once.
  std::set<QPDFObjGen> seen;
  auto note = [&](QPDFObjectHandle object) {
    if (seen.insert(object.getObjGen()).second) changed.push_back(object);
  };
  for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    QPDFObjectHandle pageObject = page.getObjectHandle();
    QPDFObjectHandle annotations = pageObject.getKey("/Annots");
    if (!annotations.isArray()) continue;
    for (QPDFObjectHandle annotation : annotations.aitems()) {
      if (!annotation.isDictionary()) continue;
      QPDFObjectHandle flags = annotation.getKey("/F");
      // An annotation is left alone only when its flags are exactly the print flag; any other
      // value is replaced, so 6 (print and hidden) becomes 4.
      if (flags.isInteger() && flags.getIntValue() == kPrintFlag) continue;
      annotation.replaceKey("/F", QPDFObjectHandle::newInteger(kPrintFlag));
      // Only an indirect object can be rewritten on its own. A direct annotation exists inside its
      // holder, and the handle shares the object with it, so the change shows when the array or
      // the page is written out.
      if (annotation.isIndirect())
        note(annotation);
      else if (annotations.isIndirect())
        note(annotations);
      else
        note(pageObject);
    }
  }
  return changed;
}

}  // namespace

void WritePdfA(std::FILE* file, const PdfaStamp& stamp,
               const std::function<void(std::string_view)>& write) {
  try {
    // Read through a mapping: qpdf reading the file itself seeks before every object.
    const FileMapping mapped(file);
    const std::string_view original(reinterpret_cast<const char*>(mapped.Data()), mapped.Size());
    const long long previous = LastXrefOffset(original);
    // Only a classic table is accepted, since the appended section is one too and names it as its
    // predecessor. A cross-reference stream would begin with an object number here instead.
    if (previous < 0 || original.substr(previous, 4) != "xref")
      throw std::runtime_error(
          "Impossibile completare il PDF/A: la tabella dei riferimenti del PDF composto non "
          "\u00e8 leggibile");
    // The buffer refers to the mapped memory without copying it, and qpdf reads objects from it on
    // demand. The order of declaration matters: mapping, buffer and pdf are destroyed in reverse.
    Buffer bytes(mapped.Data(), mapped.Size());
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processInputSource(std::make_shared<BufferInputSource>("pubblicazione", &bytes));
    QPDFObjectHandle root = pdf.getRoot();
    const int size = pdf.getTrailer().getKey("/Size").isInteger()
                         ? static_cast<int>(pdf.getTrailer().getKey("/Size").getIntValue())
                         : 0;
    // The profile, the packet and the changed annotations are settled before the first call of
    // `write`, so an unreadable profile or a damaged page tree fails with no output begun.
    const std::string profile = ReadProfile(stamp.IccProfilePath);
    const std::string xmp = XmpPacket(stamp, kProducer);
    const std::vector<QPDFObjectHandle> annotations = PrintFlagsSet(pdf);

    // The file as cairo wrote it, then what it lacks. The new objects are written as text with
    // numbers of their own: qpdf's making of a new object reads every object of the file.
    write(original);
    long long offset = static_cast<long long>(original.size());
    // The first new object must start on a line of its own, and the added byte has to be counted:
    // after 5000 bytes without a final line feed it starts at offset 5001.
    if (original.back() != '\n') {
      write("\n");
      ++offset;
    }
    IncrementalUpdate update(offset, size, write);
    auto reference = [](int number) { return std::to_string(number) + " 0 R"; };
    // Numbers are handed out in the order of use: the profile's is needed by the output intent,
    // and the metadata's and the intent's by the catalog below.
    const int info = update.NewNumber();
    update.WriteObject(info, InfoDictionary(stamp).unparse());
    const int metadata = update.NewNumber();
    update.WriteStream(metadata, "<< /Type /Metadata /Subtype /XML", xmp);
    const int icc = update.NewNumber();
    // /N is the number of colour components of the profile, three for RGB.
    update.WriteStream(icc, "<< /N 3", profile);
    const int intent = update.NewNumber();
    update.WriteObject(intent, WithKeys(OutputIntent(), {{"/DestOutputProfile", reference(icc)}}));

    std::vector<std::pair<std::string, std::string>> catalog{
        {"/Metadata", reference(metadata)},
        {"/OutputIntents", "[ " + reference(intent) + " ]"},
        {"/Lang", Text(stamp.Language).unparse()}};
    // The document is declared as tagged only when it has a structure tree to back that up.
    if (root.hasKey("/StructTreeRoot")) catalog.emplace_back("/MarkInfo", "<< /Marked true >>");
    // The catalog is written under its old number, so this version supersedes the one in the file.
    // Its other entries, the page tree among them, are carried over by WithKeys.
    update.WriteObject(root.getObjectID(), WithKeys(root, catalog));
    for (const QPDFObjectHandle& changed : annotations) update.Rewrite(changed);

    // The identifier keeps the file's first half if cairo gave one; the second changes with
    // every update.
    const std::string changed = Fingerprint(original, xmp);
    // Without an identifier from the file both halves are the same, as in a document that has not
    // been updated yet.
    std::string first = changed;
    QPDFObjectHandle id = pdf.getTrailer().getKey("/ID");
    if (id.isArray() && id.getArrayNItems() == 2 && id.getArrayItem(0).isString())
      first = HexOf(id.getArrayItem(0).getStringValue());
    // Readers start from the newest trailer, so it names the catalog again even though its number
    // has not changed.
    std::vector<std::pair<std::string, std::string>> trailer{
        {"/Root", reference(root.getObjectID())},
        {"/Info", reference(info)},
        {"/ID", "[ <" + first + "> <" + changed + "> ]"}};
    update.Finish(trailer, previous);
  } catch (const QPDFExc& e) {
    // Only qpdf's own errors need the prefix; the others thrown above already carry a message for
    // the user and pass through unchanged.
    throw std::runtime_error(std::string("Impossibile completare il PDF/A: ") + e.what());
  }
}

}  // namespace pattario
