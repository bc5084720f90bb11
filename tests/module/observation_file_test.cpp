// Observation files: what is taken from a file the user imports, what is refused, and what a saved
// file holds.
#include "module/delivery/observation_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "forms/richtext/rtf.h"

namespace dlv::module {
namespace {

// The word processors' files: one kept beside the scenarios, the others in the shared folder when
// the source tree has one beside it.
std::filesystem::path sample(const char* name) {
  const auto kept = std::filesystem::path(DLV_SOURCE_DIR) / "tests/module/scenarios/files" / name;
  if (std::filesystem::exists(kept)) return kept;
  return std::filesystem::path(DLV_SHARED_DIR) / "rtf-samples" / name;
}

class ObservationFileTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("dlv_obs_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& data) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(ObservationFileTest, WordProcessorFilesAreTakenWithTheirText) {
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
    EXPECT_NE(got.document.plainText().find(c.text), std::string::npos) << c.file;
  }
}

TEST_F(ObservationFileTest, PlainTextInEitherEncodingIsTaken) {
  EXPECT_EQ(readObservationData("Gelo\r\nlim\xC3\xA3o", "a.txt").document.plainText(), "Gelo\nlim\xC3\xA3o");
  EXPECT_EQ(readObservationData("lim\xE3o\tx", "a.txt").document.plainText(), "lim\xC3\xA3o\tx");
}

TEST_F(ObservationFileTest, WhatIsNoTextOrRtfOrTooLargeIsRefusedWithNothingTaken) {
  const std::string big(kMaxObservationBytes + 10, 'a');
  const std::string deep = "{\\rtf1 " + std::string(richtext::kMaxGroupDepth + 5, '{') + "x}";
  const struct {
    std::string data;
    const char* says;
  } cases[] = {
      {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "não é um texto nem um documento RTF legível"},
      {std::string("texto\0com nulo", 14), "não é um texto nem um documento RTF legível"},
      {deep, "não é um documento RTF legível"},
      {big, "grande demais para a observação do delivery (no máximo 32 KB"},
      {std::string(kMaxObservationFileBytes + 1, 'b'), "grande demais"},
  };
  for (const auto& c : cases) {
    const ObservationFile got = readObservationData(c.data, "x.doc");
    EXPECT_NE(got.refusal.find("\"x.doc\""), std::string::npos) << got.refusal;
    EXPECT_NE(got.refusal.find(c.says), std::string::npos) << got.refusal;
    EXPECT_TRUE(got.document.paragraphs.empty());
  }
  EXPECT_NE(readObservationFile((dir_ / "missing.rtf").string()).refusal.find("não pôde ser lido"),
            std::string::npos);
}

TEST_F(ObservationFileTest, SavedFilesHoldRtfOrPlainTextByTheirName) {
  const richtext::Document doc = richtext::fromPlainText("Levar duas caixas\nlim\xC3\xA3o");
  const std::string rtf = (dir_ / "obs.rtf").string();
  const std::string txt = (dir_ / "obs.TXT").string();
  write("obs.rtf", "an older file, replaced");
  writeObservationFile(rtf, doc);
  writeObservationFile(txt, doc);
  EXPECT_EQ(readObservationFile(rtf).document.plainText(), doc.plainText());
  std::ifstream in(txt, std::ios::binary);
  const std::string plain((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(plain, "Levar duas caixas\nlim\xC3\xA3o\n");
  EXPECT_THROW(writeObservationFile((dir_ / "no" / "such" / "dir.rtf").string(), doc), std::runtime_error);
}

}  // namespace
}  // namespace dlv::module
