// Observation files: what is taken from a file the user imports, what is refused, and what a saved
// file holds.
#include "module/delivery/observation_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "forms/richtext/rtf.h"

namespace dlv::module {
namespace {

// The word processors' files: one kept beside the scenarios, the others in the shared folder when
// the source tree has one beside it.
std::filesystem::path sample(const char* name) {
  const auto kept = std::filesystem::path(DLV_SOURCE_DIR) / "tests/module/scenarios/files" / name;
  if (std::filesystem::exists(kept)) return kept;
  // This path comes back even when nothing is there, so a caller for whom the sample is optional
  // must ask exists() itself.
  return std::filesystem::path(DLV_SHARED_DIR) / "rtf-samples" / name;
}

// Gives each test a folder of its own on disk, made before it and removed with its contents after
// it, failed checks included.
class ObservationFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so two tests of this fixture running at once
    // in separate processes don't delete each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("dlv_obs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& data) {
    const std::string path = (dir_ / name).string();
    // Binary mode keeps the bytes as given, with no line break translation. The stream is a
    // temporary, closed at the end of this statement, so the file is complete when the path is
    // returned.
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(ObservationFileTest, WordProcessorFilesAreTakenWithTheirText) {
  // One sample has to be present: otherwise the loop could skip every case and the test would pass
  // having read nothing.
  ASSERT_TRUE(std::filesystem::exists(sample("msword.rtf")));
  const struct {
    const char* file;
    const char* text;
  } cases[] = {{"msword.rtf", "This is a test file."},
               {"libre.rtf", "イタリックです。"},
               {"abiword.rtf", ""},
               {"mac.rtf", "Office for Mac"},
               {"special-chars.rtf", ""}};
  for (const auto& c : cases) {
    if (!std::filesystem::exists(sample(c.file))) continue;
    const ObservationFile got = readObservationFile(sample(c.file).string());
    EXPECT_EQ(got.refusal, "") << c.file;
    EXPECT_FALSE(got.document.paragraphs.empty()) << c.file;
    // An empty expected text is found at position 0 of anything, so for those samples only the
    // acceptance and the presence of a paragraph are really checked.
    EXPECT_NE(got.document.plainText().find(c.text), std::string::npos) << c.file;
  }
}

// Text as editors save it: UTF-8 with or without its byte order mark, UTF-16 of either byte order
// with its mark (Notepad's "Unicode"), or Windows-1252.
TEST_F(ObservationFileTest, PlainTextInEachEncodingReadIsTaken) {
  using namespace std::string_literals;
  // The data is a std::string built from "..."s literals because UTF-16 text holds zero bytes, at
  // which a plain C string would end. Some literals are split or use \x31 for the digit 1 because
  // an escape would otherwise swallow the next character. In the surrogate case the bytes 3D D8 00
  // DE are the units D83D DE00, which is U+1F600, or F0 9F 98 80 in UTF-8.
  const struct {
    const char* name;
    std::string data;
    const char* text;
  } cases[] = {
      {"Utf8", "Gelo\r\nlim\xC3\xA3o", "Gelo\nlim\xC3\xA3o"},
      {"Utf8WithMark", "\xEF\xBB\xBFlim\xC3\xA3o", "lim\xC3\xA3o"},
      {"Windows1252", "lim\xE3o\tx \x80", "lim\xC3\xA3o\tx \xE2\x82\xAC"},
      {"Utf16LittleEndian", "\xFF\xFEG\0e\0l\0o\0\r\0\n\0l\0i\0m\0\xE3\0o\0 \0\xAC\x20"s,
       "Gelo\nlim\xC3\xA3o \xE2\x82\xAC"},
      {"Utf16BigEndian", "\xFE\xFF\0l\0i\0m\0\xE3\0o\0\t\0x"s, "lim\xC3\xA3o\tx"},
      {"Utf16BeyondTheBasicPlane",
       "\xFF\xFE"
       "a\0\x3D\xD8\x00\xDE"s,
       "a\xF0\x9F\x98\x80"},
      {"Utf16Rtf", "\xFF\xFE{\0\\\0r\0t\0f\0\x31\0 \0{\0\\\0b\0 \0x\0}\0}\0"s, "x"},
  };
  for (const auto& c : cases) {
    // Every case has a .txt name, the RTF one too: its expected "x" shows that the content decides
    // how it is read, not the extension.
    const ObservationFile got = readObservationData(c.data, "a.txt");
    EXPECT_EQ(got.refusal, "") << c.name;
    EXPECT_EQ(got.document.plainText(), c.text) << c.name;
  }
  // The same decoding, reached through a file on disk. This sample is not optional: a file that
  // can't be read gives a refusal, which fails the next check.
  const ObservationFile file = readObservationFile(sample("note-utf16.txt").string());
  EXPECT_EQ(file.refusal, "");
  EXPECT_EQ(file.document.lines(),
            (std::vector<std::string>{"Sem gelo", "P\xC3\xA3o de queijo \xC3\xA0 parte", ""}));
}

TEST_F(ObservationFileTest, WhatIsNoTextOrRtfOrTooLargeIsRefusedWithNothingTaken) {
  const std::string big(kMaxObservationBytes + 10, 'a');
  // Five levels past the reader's limit, taken from its own constant so the case follows a change
  // of it. The unclosed groups are not what gives this refusal: the cut font table below is
  // unclosed too and is refused for having no text.
  const std::string deep = "{\\rtf1 " + std::string(richtext::kMaxGroupDepth + 5, '{') + "x}";
  const char* noText =
      "não é um documento RTF nem um texto legível. A observação lê texto em UTF-8 (com ou sem "
      "BOM), em UTF-16 com BOM ou em Windows-1252 (Latin-1).";
  // Data with zero bytes is given with its length, since the constructor would otherwise stop at
  // the first one: "texto", the zero and "com nulo" make 14. The length must be recounted when
  // such a case is edited.
  const struct {
    std::string data;
    const char* says;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), noText},
      {std::string("texto\0com nulo", 14), noText},
      // UTF-16 without its mark is not guessed; with it, a cut or damaged one is no text.
      {std::string("l\0i\0m\0\xE3\0o\0", 10), noText},
      {std::string("\xFF\xFEl\0i\0m", 7), noText},
      {std::string("\xFF\xFE\x00\xDEl\0", 6), noText},
      {std::string("\xFE\xFF\xD8\x3D\0l", 6), noText},
      {std::string("\xFF\xFE\0\0l\0\0\0", 8), noText},  // UTF-32
      {deep, "não é um documento RTF legível"},
      // Behind the header, bytes no RTF writer writes: the text read from them would be garbage.
      {"{\\rtf1 Lev\x01\x9C\xF3"
       "ar}",
       "não é um documento RTF legível: o conteúdo está danificado ou não é RTF"},
      {std::string("{\\rtf1\\ansi Levar\0\0\0\x02", 21), "não é um documento RTF legível"},
      {"{\\rtf1 Levar} e mais \xFF\xD8\xFF\xE0 depois", "não é um documento RTF legível"},
      // Nothing to import: an empty file, blank lines, an RTF of formatting alone, a cut header.
      {"", "não tem texto para importar. A observação não foi alterada; para apagá-la, use Limpar."},
      {" \r\n\t\r\n\xC2\xA0", "não tem texto para importar"},
      {"\xFF\xFE", "não tem texto para importar"},
      {"{\\rtf1}", "não tem texto para importar"},
      {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red255\\green0\\blue0;}\\pard\\qc\\b\\cf1 "
       "\\tab\\~\\par\\par}",
       "não tem texto para importar"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0 Ari", "não tem texto para importar"},
      {big, "grande demais para a observação do delivery (no máximo 32 KB"},
      {std::string(kMaxObservationFileBytes + 1, 'b'), "grande demais"},
  };
  for (const auto& c : cases) {
    const ObservationFile got = readObservationData(c.data, "x.doc");
    // The index comes from the element's address, so c has to stay a reference into the array; a
    // copy would give a meaningless number.
    const std::string which = "case " + std::to_string(&c - cases) + ": ";
    EXPECT_NE(got.refusal.find("\"x.doc\""), std::string::npos) << which << got.refusal;
    EXPECT_NE(got.refusal.find(c.says), std::string::npos) << which << got.refusal;
    // A refusal leaves the document empty, never partly filled.
    EXPECT_TRUE(got.document.paragraphs.empty()) << which;
  }
  // A missing file is reported as a refusal like the others, not thrown.
  EXPECT_NE(readObservationFile((dir_ / "missing.rtf").string()).refusal.find("não pôde ser lido"),
            std::string::npos);
}

// Whatever follows the RTF header, random bytes are refused and none of them is shown.
TEST_F(ObservationFileTest, RandomBytesBehindAnRtfHeaderAreRefused) {
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    // The standard fixes this generator's sequence for a given seed, so a failing seed gives the
    // same bytes on any platform.
    std::mt19937 random(seed);
    std::string data = "{\\rtf1 ";
    // With the 7 bytes of the header this makes 4103, well under the 32 KB limit, so the refusal
    // is for the content and not the size.
    for (int i = 0; i < 4096; ++i) data += static_cast<char>(random() & 0xFF);
    const ObservationFile got = readObservationData(data, "ruido.rtf");
    EXPECT_NE(got.refusal.find("\"ruido.rtf\" não é um documento RTF legível"), std::string::npos)
        << "seed " << seed << ": " << got.refusal;
    EXPECT_TRUE(got.document.paragraphs.empty()) << "seed " << seed;
  }
  const ObservationFile noise = readObservationFile(sample("noise.rtf").string());
  EXPECT_NE(noise.refusal.find("\"noise.rtf\" não é um documento RTF legível"), std::string::npos)
      << noise.refusal;
  // This sample is refused for lack of text, not for damage: the user is told which of the two it
  // is.
  const ObservationFile formatting = readObservationFile(sample("no-text.rtf").string());
  EXPECT_NE(formatting.refusal.find("\"no-text.rtf\" não tem texto para importar"), std::string::npos)
      << formatting.refusal;
}

TEST_F(ObservationFileTest, SavedFilesHoldRtfOrPlainTextByTheirName) {
  const richtext::Document doc = richtext::fromPlainText("Levar duas caixas\nlim\xC3\xA3o");
  const std::string rtf = (dir_ / "obs.rtf").string();
  // The upper-case extension checks that the choice of plain text ignores case.
  const std::string txt = (dir_ / "obs.TXT").string();
  // Had the save appended to this file, its old words would show up in the text read back below.
  write("obs.rtf", "an older file, replaced");
  writeObservationFile(rtf, doc);
  writeObservationFile(txt, doc);
  // The RTF is compared by the text read back from it, so its markup may change as long as the
  // text survives.
  EXPECT_EQ(readObservationFile(rtf).document.plainText(), doc.plainText());
  std::ifstream in(txt, std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration.
  const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The plain file ends its last line with a break that the document's text doesn't have.
  EXPECT_EQ(plain, "Levar duas caixas\nlim\xC3\xA3o\n");
  // Saving doesn't create missing folders, and unlike reading it reports failure by throwing, so
  // its callers need a catch.
  EXPECT_THROW(writeObservationFile((dir_ / "no" / "such" / "dir.rtf").string(), doc), std::runtime_error);
}

}  // namespace
}  // namespace dlv::module
