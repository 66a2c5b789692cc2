#include "publish/pdfa.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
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
constexpr int kPrintFlag = 4;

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

// QPDFWriter's output, handed on as it comes.
class Sink : public Pipeline {
 public:
  explicit Sink(const std::function<void(std::string_view)>& write)
      : Pipeline("pubblicazione", nullptr), m_write(write) {}
  void write(unsigned char const* data, size_t length) override {
    m_write({reinterpret_cast<const char*>(data), length});
  }
  void finish() override {}

 private:
  const std::function<void(std::string_view)>& m_write;
};

QPDFObjectHandle Name(const char* name) { return QPDFObjectHandle::newName(name); }
QPDFObjectHandle Text(const std::string& text) {
  return QPDFObjectHandle::newUnicodeString(rtf::Utf8OrCp1252(text));
}

QPDFObjectHandle InfoDictionary(QPDF& pdf, const PdfaStamp& stamp) {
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
  return pdf.makeIndirectObject(info);
}

QPDFObjectHandle OutputIntent(QPDF& pdf, const PdfaStamp& stamp) {
  QPDFObjectHandle profile = pdf.newStream(ReadProfile(stamp.IccProfilePath));
  profile.getDict().replaceKey("/N", QPDFObjectHandle::newInteger(3));
  QPDFObjectHandle intent = QPDFObjectHandle::newDictionary();
  intent.replaceKey("/Type", Name("/OutputIntent"));
  intent.replaceKey("/S", Name("/GTS_PDFA1"));
  intent.replaceKey("/OutputConditionIdentifier", Text("sRGB IEC61966-2.1"));
  intent.replaceKey("/Info", Text("sRGB IEC61966-2.1"));
  intent.replaceKey("/DestOutputProfile", profile);
  return pdf.makeIndirectObject(intent);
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
  auto alternative = [&](const char* element, const std::string& value) {
    if (value.empty()) return;
    xmp += std::string("<") + element + "><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
           XmlEscaped(value) + "</rdf:li></rdf:Alt></" + element + ">\n";
  };
  alternative("dc:title", properties.Title);
  alternative("dc:description", properties.Subject);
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

void WritePdfA(std::FILE* file, const PdfaStamp& stamp,
               const std::function<void(std::string_view)>& write) {
  try {
    // Read through a mapping: qpdf reading the file itself seeks before every object.
    const FileMapping mapped(file);
    Buffer bytes(mapped.Data(), mapped.Size());
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.processInputSource(std::make_shared<BufferInputSource>("pubblicazione", &bytes));
    QPDFObjectHandle root = pdf.getRoot();

    pdf.getTrailer().replaceKey("/Info", InfoDictionary(pdf, stamp));
    QPDFObjectHandle metadata = pdf.newStream(XmpPacket(stamp, kProducer));
    metadata.getDict().replaceKey("/Type", Name("/Metadata"));
    metadata.getDict().replaceKey("/Subtype", Name("/XML"));
    root.replaceKey("/Metadata", metadata);
    QPDFObjectHandle intents = QPDFObjectHandle::newArray();
    intents.appendItem(OutputIntent(pdf, stamp));
    root.replaceKey("/OutputIntents", intents);
    root.replaceKey("/Lang", Text(stamp.Language));
    if (root.hasKey("/StructTreeRoot")) {
      QPDFObjectHandle markInfo = QPDFObjectHandle::newDictionary();
      markInfo.replaceKey("/Marked", QPDFObjectHandle::newBool(true));
      root.replaceKey("/MarkInfo", markInfo);
    }
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
      QPDFObjectHandle annotations = page.getObjectHandle().getKey("/Annots");
      if (!annotations.isArray()) continue;
      for (QPDFObjectHandle annotation : annotations.aitems())
        if (annotation.isDictionary())
          annotation.replaceKey("/F", QPDFObjectHandle::newInteger(kPrintFlag));
    }

    Sink sink(write);
    QPDFWriter writer(pdf);
    writer.setOutputPipeline(&sink);
    writer.setDecodeLevel(qpdf_dl_none);  // cairo's compressed streams are copied as they are
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setNewlineBeforeEndstream(true);  // PDF/A wants an end of line before "endstream"
    writer.setDeterministicID(true);
    writer.write();
  } catch (const QPDFExc& e) {
    throw std::runtime_error(std::string("Impossibile completare il PDF/A: ") + e.what());
  }
}

}  // namespace pattario
