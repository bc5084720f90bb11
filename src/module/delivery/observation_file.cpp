#include "module/delivery/observation_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/text_util.h"
#include "core/utf8.h"
#include "forms/richtext/encoding.h"
#include "forms/richtext/rtf.h"
#include "module/catalogue/catalogues.h"

namespace dlv::module {
namespace {

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The main screen's text of `key`, which names the file.
std::string refusal(std::string_view key, const std::string& name) {
  return mainScreenCatalogue().format(key, name);
}

bool binaryText(const std::string& data) {
  for (unsigned char c : data)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return true;
  return false;
}

// Text files are UTF-8 (with or without its byte order mark), UTF-16 with its mark (what Windows
// tools save as "Unicode") or Windows-1252; UTF-16 is made UTF-8 here and readDocument tells the
// other two apart. UTF-16 without a mark is not guessed: its NUL bytes make it binary. Nothing when
// the mark announces UTF-16 that is cut or damaged.
std::optional<std::string> utf16MadeUtf8(const std::string& data) {
  const bool littleEndian = data.starts_with("\xFF\xFE");
  if (!littleEndian && !data.starts_with("\xFE\xFF")) return data;
  return richtext::utf16ToUtf8(std::string_view(data).substr(2), !littleEndian);
}

// Nothing but blanks (space, tab, no-break space) between the line breaks. An empty file, or an RTF
// holding only formatting, brings nothing the user meant to import, and taking it would silently
// empty the observation: it is refused as one without text (emptying is what "Limpar" is for).
bool withoutText(const richtext::Document& doc) {
  for (const richtext::Paragraph& p : doc.paragraphs)
    for (const richtext::Run& r : p.runs)
      for (std::size_t pos = 0; pos < r.text.size();) {
        const char32_t c = nextUtf8(r.text, pos);
        if (c != ' ' && c != '\t' && c != 0xA0) return false;
      }
  return true;
}

bool endsWithTxt(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  return equalsIgnoreCase(ext, ".txt");
}

}  // namespace

ObservationFile readObservationData(const std::string& data, const std::string& name) {
  ObservationFile out;
  if (data.size() > kMaxObservationFileBytes) {
    out.refusal = refusal("ObsArq_Grande", name);
    return out;
  }
  const std::optional<std::string> text = utf16MadeUtf8(data);
  if (!text) {
    out.refusal = refusal("ObsArq_NLegivel", name);
    return out;
  }
  if (richtext::looksLikeRtf(*text)) {
    // A stored observation is read for whatever it yields; a file is rich text only when nothing
    // in it is what RTF writers never write, since other data behind "{\rtf" reads as garbage.
    try {
      richtext::RtfReport report = richtext::readRtfReport(*text);
      if (!report.clean()) {
        out.refusal = refusal("ObsArq_RtfInv", name);
        return out;
      }
      out.document = std::move(report.document);
    } catch (const richtext::RtfError&) {  // nesting beyond what the reader takes
      out.refusal = refusal("ObsArq_RtfInv", name);
      return out;
    }
  } else if (binaryText(*text)) {
    out.refusal = refusal("ObsArq_NLegivel", name);
    return out;
  } else {
    out.document = richtext::readDocument(*text);
  }
  if (withoutText(out.document)) {
    out.document = {};
    out.refusal = refusal("ObsArq_SemTexto", name);
    return out;
  }
  if (richtext::writeRtf(out.document).size() > kMaxObservationBytes) {
    out.document = {};
    out.refusal =
        mainScreenCatalogue().format("ObsArq_Limite", name, std::to_string(kMaxObservationBytes / 1024));
  }
  return out;
}

ObservationFile readObservationFile(const std::string& path) {
  const std::string name = fileName(path);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxObservationFileBytes) return {{}, refusal("ObsArq_Grande", name)};
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) return {{}, refusal("ObsArq_NLido", name)};
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {{}, refusal("ObsArq_NLido", name)};
  return readObservationData(data, name);
}

void writeObservationFile(const std::string& path, const richtext::Document& document) {
  const std::string data = endsWithTxt(path) ? document.plainText() + "\n" : richtext::writeRtf(document);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) throw std::runtime_error(refusal("ObsArq_NGravado", fileName(path)));
}

}  // namespace dlv::module
