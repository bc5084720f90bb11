#include "module/delivery/observation_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "core/text_util.h"
#include "forms/richtext/rtf.h"

namespace dlv::module {
namespace {

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool binaryText(const std::string& data) {
  for (unsigned char c : data)
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') return true;
  return false;
}

bool endsWithTxt(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  return equalsIgnoreCase(ext, ".txt");
}

}  // namespace

ObservationFile readObservationData(const std::string& data, const std::string& name) {
  ObservationFile out;
  const std::string quoted = "\"" + name + "\"";
  if (data.size() > kMaxObservationFileBytes) {
    out.refusal = "O arquivo " + quoted + " é grande demais para a observação do delivery.";
    return out;
  }
  try {
    if (richtext::looksLikeRtf(data)) {
      out.document = richtext::readRtf(data);
    } else if (binaryText(data)) {
      out.refusal = "O arquivo " + quoted + " não é um texto nem um documento RTF legível.";
      return out;
    } else {
      out.document = richtext::readDocument(data);
    }
  } catch (const richtext::RtfError&) {
    out.refusal = "O arquivo " + quoted + " não é um documento RTF legível.";
    return out;
  }
  if (richtext::writeRtf(out.document).size() > kMaxObservationBytes) {
    out.document = {};
    out.refusal = "O arquivo " + quoted + " é grande demais para a observação do delivery (no máximo " +
                  std::to_string(kMaxObservationBytes / 1024) + " KB de texto formatado).";
  }
  return out;
}

ObservationFile readObservationFile(const std::string& path) {
  const std::string name = fileName(path);
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxObservationFileBytes)
    return {{}, "O arquivo \"" + name + "\" é grande demais para a observação do delivery."};
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) return {{}, "O arquivo \"" + name + "\" não pôde ser lido."};
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return {{}, "O arquivo \"" + name + "\" não pôde ser lido."};
  return readObservationData(data, name);
}

void writeObservationFile(const std::string& path, const richtext::Document& document) {
  const std::string data = endsWithTxt(path) ? document.plainText() + "\n" : richtext::writeRtf(document);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(data.data(), static_cast<std::streamsize>(data.size()));
  out.close();
  if (!out) throw std::runtime_error("O arquivo \"" + fileName(path) + "\" não pôde ser gravado.");
}

}  // namespace dlv::module
