/*
 * Checks the rich text model, the RTF writer and the RTF reader against one another. Small
 * documents are built in code, written as RTF and read back, and the result is compared with the
 * model; hand-written RTF goes through the reader alone and is compared with the text that
 * describe() gives. Damaged input must end in a defined result or in an RtfError, and the report
 * must name the offset of the first byte that does not belong. The last tests read sample files
 * from a directory set at build time and are skipped when it is absent. Most tests loop over a
 * local table, so a failure message carries the name of the case.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "forms/richtext/document.h"
#include "forms/richtext/encoding.h"
#include "forms/richtext/rtf.h"

namespace dlv::richtext {

// Lets gtest print documents as their one-line-per-paragraph description.
void PrintTo(const Document& doc, std::ostream* os) { *os << "\n" << describe(doc); }

namespace {

// Inside a test body, Run names the fixture's method.
using TextRun = Run;

// --- building documents ----------------------------------------------------------------------

CharFormat fmt(bool bold, bool italic, bool underline, std::string font = {}, double size = 0,
               std::optional<Rgb> color = std::nullopt) {
  // Size is in points, so 10.5 is written as \fs21. An empty font, size 0 and no colour mean that
  // the attribute is not set, which is different from naming the default font or choosing black.
  return CharFormat{bold, italic, underline, std::move(font), size, color};
}

CharFormat plainFmt() { return {}; }

// The runs are stored exactly as given: empty ones stay and neighbours of equal format are not
// merged. Tests that need a document which is not yet normalized depend on this.
Paragraph para(std::vector<TextRun> runs, Alignment align = Alignment::Left, bool bullet = false) {
  Paragraph p;
  p.alignment = align;
  p.bullet = bullet;
  p.runs = std::move(runs);
  return p;
}

Document doc(std::vector<Paragraph> paragraphs) {
  Document d;
  d.paragraphs = std::move(paragraphs);
  return d;
}

Document oneRun(std::string text, CharFormat format) {
  return doc({para({TextRun{std::move(text), std::move(format)}})});
}

// Walks the text with a depth counter and fails at the first closing brace that has no partner, so
// "}{" is refused although its total is zero. A backslash also consumes the character after it;
// without that step the text "\{" would count as an open group.
bool balancedBraces(const std::string& rtf) {
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;  // an escaped brace does not count
    } else if (rtf[i] == '{') {
      ++depth;
    } else if (rtf[i] == '}') {
      if (--depth < 0) return false;
    }
  }
  return depth == 0;
}

// The cast is needed because plain char may be signed: the byte 0xC3 would then be negative and
// pass as smaller than 0x80.
bool asciiOnly(const std::string& s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// --- model -------------------------------------------------------------------------------------

TEST(RichTextModel, PlainTextJoinsParagraphsAndLinesListThem) {
  // The empty middle paragraph has no run at all. It still counts as a line, which is why two line
  // breaks follow each other in the joined text, and no break is added after the last paragraph.
  const Document d = doc({para({TextRun{"Olá ", plainFmt()}, TextRun{"mundo", fmt(true, false, false)}}),
                          para({}), para({TextRun{"\tfim", plainFmt()}})});
  EXPECT_EQ(d.plainText(), "Olá mundo\n\n\tfim");
  EXPECT_EQ(d.lines(), (std::vector<std::string>{"Olá mundo", "", "\tfim"}));
}

TEST(RichTextModel, FromPlainTextSplitsAtEveryKindOfLineBreak) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A carriage return followed by a line feed is one break, while either of them alone is a break
  // too, so "a\r\nb\nc\rd" gives four lines. A break at the end opens one more empty paragraph:
  // "a\n" gives two. Only the empty text gives no paragraph. Tabs stay in the text, the bell
  // character is dropped.
  const std::vector<Case> cases = {
      {"", {}},
      {"one", {"one"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n", {"a", ""}},
      {"\n\n", {"", "", ""}},
      {"tab\there", {"tab\there"}},
      {"bell\x07gone", {"bellgone"}},
  };
  for (const Case& c : cases) {
    const Document d = fromPlainText(c.text);
    EXPECT_EQ(d.lines(), c.lines) << "text: " << c.text;
    for (const Paragraph& p : d.paragraphs) {
      EXPECT_EQ(p.alignment, Alignment::Left);
      EXPECT_FALSE(p.bullet);
      // At most one run, not exactly one: this leaves room for an empty line to have no run.
      EXPECT_LE(p.runs.size(), 1u);
    }
  }
  EXPECT_EQ(fromPlainText("a\nb").plainText(), "a\nb");
}

TEST(RichTextModel, AppendMergesRunsOfTheSameFormatAndNormalizedDoesTheSame) {
  Paragraph p;
  // "a" and "b" share a format and become one run. The empty text leaves no run behind, although
  // its format is new, so "c" is the second run and not the third.
  p.append("a", fmt(true, false, false));
  p.append("b", fmt(true, false, false));
  p.append("", fmt(false, true, false));
  p.append("c", plainFmt());
  ASSERT_EQ(p.runs.size(), 2u);
  EXPECT_EQ(p.runs[0].text, "ab");
  EXPECT_EQ(p.runs[1].text, "c");

  // The empty run has a format of its own and stands between two plain ones. It has to be dropped
  // before the neighbours are compared, otherwise "x" and "y" would stay separate runs.
  const Document raw =
      doc({para({TextRun{"x", plainFmt()}, TextRun{"", fmt(true, true, true)}, TextRun{"y", plainFmt()}})});
  EXPECT_EQ(normalized(raw), doc({para({TextRun{"xy", plainFmt()}})}));
}

// --- round trips -------------------------------------------------------------------------------

struct RoundTripCase {
  // Becomes part of the test's name in googletest, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string name;
  Document document;
};

// Several cases guard a distinction that RTF can easily lose. A run that names Arial must not come
// back as a run without a font, although Arial is the writer's default font. Text that begins with
// a digit or a minus needs a delimiter after the control word, or "1" in bold would be read as the
// parameter of \b. Empty paragraphs at the end need marks of their own, because the reader adds no
// paragraph for a final mark.
std::vector<RoundTripCase> roundTripCases() {
  const Rgb red{255, 0, 0};
  const Rgb navy{0, 0, 128};
  return {
      {"Empty", doc({})},
      {"PlainLine", oneRun("Entrega sem pendências", plainFmt())},
      {"Bold", oneRun("negrito", fmt(true, false, false))},
      {"Italic", oneRun("itálico", fmt(false, true, false))},
      {"Underline", oneRun("sublinhado", fmt(false, false, true))},
      {"Font", oneRun("courier", fmt(false, false, false, "Courier New"))},
      {"FontNamedLikeTheDefault", oneRun("arial", fmt(false, false, false, "Arial"))},
      {"FontWithSemicolonBracesAndAccent", oneRun("x", fmt(false, false, false, "Fonte; {Ã}\\"))},
      {"Size", oneRun("grande", fmt(false, false, false, {}, 18))},
      {"HalfPointSize", oneRun("meio", fmt(false, false, false, {}, 10.5))},
      {"Colour", oneRun("vermelho", fmt(false, false, false, {}, 0, red))},
      {"BlackIsNotAutomatic", oneRun("preto", fmt(false, false, false, {}, 0, Rgb{0, 0, 0}))},
      {"Center", doc({para({TextRun{"meio", plainFmt()}}, Alignment::Center)})},
      {"Right", doc({para({TextRun{"direita", plainFmt()}}, Alignment::Right)})},
      {"Bullets",
       doc({para({TextRun{"um", plainFmt()}}, Alignment::Left, true),
            para({TextRun{"dois", plainFmt()}}, Alignment::Left, true), para({TextRun{"fim", plainFmt()}})})},
      {"AllAttributesTogether",
       doc({para({TextRun{"tudo", fmt(true, true, true, "Verdana", 14, navy)}}, Alignment::Right, true)})},
      {"AttributesSwitchedOffAgain",
       doc({para({TextRun{"a", fmt(true, true, true, "Tahoma", 20, red)}, TextRun{"b", plainFmt()},
                  TextRun{"c", fmt(false, true, false, {}, 9)}, TextRun{"d", fmt(true, false, false)},
                  TextRun{"e", fmt(false, false, false, "Tahoma", 0, navy)}})})},
      {"FormatCarriesAcrossParagraphs",
       doc({para({TextRun{"um", fmt(true, false, false, {}, 16)}}),
            para({TextRun{"dois", fmt(true, false, false, {}, 16)}}), para({TextRun{"três", plainFmt()}})})},
      {"EmptyParagraphsKept", doc({para({}), para({TextRun{"x", plainFmt()}}), para({}), para({})})},
      {"EmptyParagraphsBetweenAndAfterFormattedOnes",
       doc({para({TextRun{"um", fmt(true, false, false, {}, 14)}}), para({}), para({}, Alignment::Center),
            para({TextRun{"dois", plainFmt()}}, Alignment::Right), para({}), para({})})},
      {"EmptyBulletParagraph", doc({para({}, Alignment::Center, true)})},
      {"Accents", oneRun("é ç ã õ Ç Ã Õ ü à â ê ô €", plainFmt())},
      {"Windows1252Punctuation", oneRun("“aspas” ‘simples’ – — … • ™ ‰ Œ Š Ÿ", plainFmt())},
      {"BeyondWindows1252", oneRun("日本語 Ελληνικά Русский ✓ \xEF\xBF\xBD", plainFmt())},
      {"BeyondTheBasicPlane", oneRun("emoji 😀 𝄞", fmt(true, false, false))},
      {"RtfSpecialCharacters", oneRun("a\\b {c} ; \\par {\\rtf1}", plainFmt())},
      {"TabsAndSpaces", oneRun("\tcol1\tcol2  dois espaços ", plainFmt())},
      {"DigitsAfterControlWords",
       doc({para({TextRun{"1", fmt(true, false, false)}, TextRun{"2", plainFmt()},
                  TextRun{"-3", fmt(false, false, false, {}, 8)}, TextRun{" 4", fmt(false, false, true)}})})},
  };
}

// Googletest finds this through the argument's namespace and prints the case name in place of the
// whole document.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RichTextRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The header and the plain ASCII, brace-balanced form are checked before anything is read back, so
// a failure shows whether the writer or the reader is at odds with the model. Both entry points
// are then compared: readRtf directly, and readDocument, which first has to recognise the text as
// RTF.
TEST_P(RichTextRoundTrip, ModelToRtfToModelIsEqual) {
  const Document& original = GetParam().document;
  const std::string rtf = writeRtf(original);
  EXPECT_TRUE(rtf.starts_with("{\\rtf1\\ansi\\ansicpg1252")) << rtf;
  EXPECT_TRUE(balancedBraces(rtf)) << rtf;
  EXPECT_TRUE(asciiOnly(rtf)) << rtf;
  EXPECT_TRUE(readRtfReport(rtf).clean()) << rtf;  // a saved observation file imports again
  // Compared with the normalized form because split or empty runs are not expected to survive the
  // trip; a case may therefore contain them.
  EXPECT_EQ(readRtf(rtf), normalized(original)) << rtf;
  EXPECT_EQ(readDocument(rtf), normalized(original)) << rtf;
}

INSTANTIATE_TEST_SUITE_P(Cases, RichTextRoundTrip, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& param) { return param.param.name; });

TEST(RichTextRoundTrip, PlainTextThroughRtfKeepsTheLines) {
  // Has a tab at the start of a line, an empty line and characters beyond ASCII, but no break at
  // the end. All of it must come back byte for byte after passing through paragraphs and control
  // words.
  const std::string text = "Motivo do Cancelamento:\n\tvoo cancelado\n\nàé€";
  const Document d = readDocument(writeRtf(fromPlainText(text)));
  EXPECT_EQ(d.plainText(), text);
}

// --- writer --------------------------------------------------------------------------------------

TEST(RichTextWriter, WritesTheClassicControlWords) {
  struct Case {
    std::string name;
    Document document;
    // Fragments that must each occur somewhere in the output. Their order and whatever else is
    // written are not checked.
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"FontTableWithDefaultFont",
       oneRun("x", plainFmt()),
       {"{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}", "\\pard x\\par"}},
      {"Bold", oneRun("x", fmt(true, false, false)), {"\\b x"}},
      {"Italic", oneRun("x", fmt(false, true, false)), {"\\i x"}},
      {"Underline", oneRun("x", fmt(false, false, true)), {"\\ul x"}},
      {"SizeInHalfPoints", oneRun("x", fmt(false, false, false, {}, 10.5)), {"\\fs21 x"}},
      {"FontEntryAndReference",
       oneRun("x", fmt(false, false, false, "Tahoma")),
       {"{\\f1\\fnil\\fcharset0 Tahoma;}", "\\f1 x"}},
      {"ColourTable",
       oneRun("x", fmt(false, false, false, {}, 0, Rgb{255, 0, 0})),
       {"{\\colortbl ;\\red255\\green0\\blue0;}", "\\cf1 x"}},
      {"Center", doc({para({TextRun{"x", plainFmt()}}, Alignment::Center)}), {"\\pard\\qc x"}},
      {"Right", doc({para({TextRun{"x", plainFmt()}}, Alignment::Right)}), {"\\pard\\qr x"}},
      {"Bullet",
       doc({para({TextRun{"x", plainFmt()}}, Alignment::Left, true)}),
       {"{\\f1\\fnil\\fcharset2 Symbol;}",
        "{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"}},
      {"Windows1252AsHexEscapes", oneRun("é ç ã õ €", plainFmt()), {"\\'E9 \\'E7 \\'E3 \\'F5 \\'80"}},
      {"UnicodeWithFallback", oneRun("日", plainFmt()), {"\\uc1", "\\u26085?"}},
      {"SurrogatePairSigned", oneRun("😀", plainFmt()), {"\\u-10179?\\u-8704?"}},
      {"EscapedSpecials", oneRun("\\{}", plainFmt()), {"\\\\\\{\\}"}},
      {"Tab", oneRun("a\tb", plainFmt()), {"a\\tab b"}},
      {"PlainBringsBackTheDefaultSize",
       doc({para({TextRun{"a", fmt(true, false, false, {}, 20)}, TextRun{"b", fmt(true, false, false)}})}),
       {"\\b\\fs40 a\\plain\\b b"}},
  };
  for (const Case& c : cases) {
    const std::string rtf = writeRtf(c.document);
    for (const std::string& e : c.expected)
      EXPECT_NE(rtf.find(e), std::string::npos) << c.name << ": " << e << "\n" << rtf;
  }
}

TEST(RichTextWriter, DefaultFontNameIsConfigurable) {
  // The configured name takes entry 0 of the font table, the place where Arial stands when no name
  // is passed.
  EXPECT_NE(writeRtf(oneRun("x", plainFmt()), "MS Sans Serif").find("{\\f0\\fnil\\fcharset0 MS Sans Serif;}"),
            std::string::npos);
}

// --- reader --------------------------------------------------------------------------------------

struct ReadCase {
  std::string name;
  std::string rtf;
  // One line for each paragraph: L, C or R for the alignment, * for a bullet, then the runs. A run
  // shows its set attributes in brackets (b, i, u, f= font, s= points, c= red,green,blue) before
  // its quoted text, and no brackets when nothing is set. Quotes and tabs inside the text are not
  // escaped.
  std::string expected;  // describe() of the result
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class RichTextReader : public ::testing::TestWithParam<ReadCase> {};

// Closing a group brings back the character format from before it: in "a{\b b{\i c}d}e" the "d" is
// bold but no longer italic, and "e" is plain. Paragraph properties behave differently. They carry
// over \par to the next paragraph until \pard resets them, and \pard leaves the character format
// alone, so bold set before it still applies after it.
TEST_P(RichTextReader, Reads) { EXPECT_EQ(describe(readDocument(GetParam().rtf)), GetParam().expected); }

// As a classic rich-edit control stores an observation with bullets, colour and alignment.
const char* const kRichEditSample =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1046{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
    "{\\f1\\fnil\\fcharset2 Symbol;}{\\f2\\fswiss\\fprq2\\fcharset0 Tahoma;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
    "\\viewkind4\\uc1\\pard\\qc\\b\\f0\\fs20 Observa\\'e7\\'e3o\\b0\\par\r\n"
    "\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}\\fi-200\\li200 "
    "\\cf1 primeiro\\cf0\\par\r\n"
    "{\\pntext\\f1\\'B7\\tab}\\f2 segundo\\par\r\n"
    "\\pard\\f0\\ul fim\\ulnone\\par\r\n}\r\n\0";

INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextReader,
    ::testing::ValuesIn(std::vector<ReadCase>{
        {"RichEditSample", kRichEditSample,
         "C [b s=10]\"Observação\"\n"
         "L* [s=10 c=255,0,0]\"primeiro\"\n"
         "L* [f=Tahoma s=10]\"segundo\"\n"
         "L [u s=10]\"fim\"\n"},
        {"LastParagraphWithoutMark", "{\\rtf1 um\\par dois}", "L \"um\"\nL \"dois\"\n"},
        {"FinalMarkAddsNoEmptyParagraph", "{\\rtf1 um\\par}", "L \"um\"\n"},
        {"ParagraphPropertiesOfTheLastParagraph", "{\\rtf1\\qr dois}", "R \"dois\"\n"},
        {"BackslashNewlineIsAParagraph", "{\\rtf1 a\\\nb}", "L \"a\"\nL \"b\"\n"},
        {"RawLineBreaksAreIgnored", "{\\rtf1 a\r\nb}", "L \"ab\"\n"},
        {"LineStartsAParagraph", "{\\rtf1\\qc a\\line b}", "C \"a\"\nC \"b\"\n"},
        {"Specials",
         "{\\rtf1 a\\tab b\\~c\\-d\\_e\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
         "L \"a\tb\xC2\xA0"
         "cd\xE2\x80\x91"
         "e—–•‘’“”\"\n"},
        {"EscapedSymbols", "{\\rtf1 \\\\ \\{ \\}}", "L \"\\ { }\"\n"},
        {"Windows1252Escapes", "{\\rtf1\\ansi\\ansicpg1252 \\'e9\\'e7\\'e3\\'f5\\'80\\'93\\'94}",
         "L \"éçãõ€“”\"\n"},
        {"MacRomanEscapes", "{\\rtf1\\mac \\'8e\\'8d\\'8b}", "L \"éçã\"\n"},
        {"MacCodePageEscapes", "{\\rtf1\\ansi\\ansicpg10000 \\'8e\\'d2\\'d3}", "L \"é“”\"\n"},
        {"UnicodeSkipsOneFallbackByDefault", "{\\rtf1 \\u233?x}", "L \"éx\"\n"},
        {"UnicodeSkipsUcFallbacks", "{\\rtf1\\uc2 \\u26085\\'93\\'fa!}", "L \"日!\"\n"},
        {"UcZeroSkipsNothing", "{\\rtf1\\uc0 \\u233 x}", "L \"éx\"\n"},
        {"UcIsScopedToItsGroup", "{\\rtf1 {\\uc0 \\u233}\\u233?x}", "L \"ééx\"\n"},
        {"FallbackEndsAtTheGroupEnd", "{\\rtf1\\uc3 {\\u233?}x}", "L \"éx\"\n"},
        {"ControlWordCountsAsOneFallback", "{\\rtf1 \\u8226\\bullet x}", "L \"•x\"\n"},
        {"NegativeUnicode", "{\\rtf1 \\u-3913?}", "L \"\xEF\x82\xB7\"\n"},
        {"SurrogatePair", "{\\rtf1 \\u-10179?\\u-8704?}", "L \"😀\"\n"},
        {"LoneSurrogates", "{\\rtf1 \\u-10179?x\\u-8704?}", "L \"\xEF\xBF\xBDx\xEF\xBF\xBD\"\n"},
        {"GroupsScopeCharacterFormat", "{\\rtf1 a{\\b b{\\i c}d}e}",
         "L \"a\" [b]\"b\" [b i]\"c\" [b]\"d\" \"e\"\n"},
        {"ToggleWithZero", "{\\rtf1\\b a\\b0 b\\i1 c\\i0 d\\ul e\\ul0 f\\uldb g\\ulnone h}",
         "L [b]\"a\" \"b\" [i]\"c\" \"d\" [u]\"e\" \"f\" [u]\"g\" \"h\"\n"},
        {"UnderlineColourIsNotUnderline", "{\\rtf1\\ulc1 a}", "L \"a\"\n"},
        {"PlainResetsCharacterFormat",
         "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Tahoma;}}{\\colortbl;\\red1\\green2\\blue3;}"
         "\\b\\i\\ul\\f1\\fs30\\cf1 a\\plain b}",
         "L [b i u f=Tahoma s=15 c=1,2,3]\"a\" \"b\"\n"},
        {"PardResetsParagraphButNotCharacters", "{\\rtf1\\qc{\\listtext x}\\b a\\par\\pard b}",
         "C* [b]\"a\"\nL [b]\"b\"\n"},
        {"ParagraphPropertiesPersistAcrossMarks", "{\\rtf1\\qr a\\par b\\par}", "R \"a\"\nR \"b\"\n"},
        {"JustifiedReadsAsLeft", "{\\rtf1\\qj a}", "L \"a\"\n"},
        {"FontSizeWithoutValue", "{\\rtf1\\fs a}", "L [s=12]\"a\"\n"},
        {"DefaultFontReadsAsNoFont", "{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Tahoma;}}\\f1 a\\f0 b}",
         "L \"a\" [f=Arial]\"b\"\n"},
        {"FontTableWithoutGroups",
         "{\\rtf1{\\fonttbl\\f0\\fswiss Arial;\\f1\\froman Times New Roman;}\\f1 a}",
         "L [f=Times New Roman]\"a\"\n"},
        {"FontEntryWithoutSemicolon", "{\\rtf1{\\fonttbl{\\f0 Arial}{\\f1 Tahoma}}\\f1 a}",
         "L [f=Tahoma]\"a\"\n"},
        {"FontNameWithNestedDestinations",
         "{\\rtf1{\\fonttbl{\\f3\\froman{\\*\\panose 02020603050405020304}Liberation Serif{\\*\\falt "
         "Times};}}\\f3 a}",
         "L [f=Liberation Serif]\"a\"\n"},
        {"FontNameEscapes", "{\\rtf1{\\fonttbl{\\f1 Fonte\\'3b \\'c3;}}\\f1 a}", "L [f=Fonte; Ã]\"a\"\n"},
        {"UnknownFontAndColourIndexes", "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\f9\\cf7 a}",
         "L \"a\"\n"},
        {"AutomaticColourEntry", "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf1 a\\cf0 b}",
         "L [c=1,2,3]\"a\" \"b\"\n"},
        {"ColourComponentsClamped", "{\\rtf1{\\colortbl\\red300\\green-5\\blue7;}\\cf0 a}",
         "L [c=255,0,7]\"a\"\n"},
        {"StarredUnknownDestinationSkipped", "{\\rtf1 a{\\*\\generator Word;}{\\*\\unknown {x}y}b}",
         "L \"ab\"\n"},
        {"DestinationsCountOnlyAtTheStartOfAGroup", "{\\rtf1 a \\info b{\\b\\*\\foo x}{\\b \\fonttbl y}}",
         "L \"a b\" [b]\"xy\"\n"},
        {"UnstarredUnknownControlWordIgnored", "{\\rtf1 a\\frobnicate42 b}", "L \"ab\"\n"},
        {"KnownDestinationsSkipped",
         "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}{\\header h}{\\footer f}"
         "{\\pict\\pngblip 89504e47}{\\object{\\objdata 0102}}{\\footnote n}{\\*\\themedata 504b}a}",
         "L \"a\"\n"},
        {"FieldShowsItsResult", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}}}",
         "L \"link\"\n"},
        {"BinaryDataSkippedEvenWithBraces", "{\\rtf1 a{\\pict\\bin4 }}{{b}c\\bin2 {}d}", "L \"acd\"\n"},
        {"EscapedBracesInsideSkippedGroup", "{\\rtf1{\\info \\} \\{ {x}}a}", "L \"a\"\n"},
        {"ListTextMarksABullet",
         "{\\rtf1\\pard{\\listtext\\pard\\plain\\f3 \\u10146 \\tab}\\ls1 item\\par\\pard no}",
         "L* \"item\"\nL \"no\"\n"},
        {"TablesReadAsTabs", "{\\rtf1\\trowd a\\cell b\\cell\\row c}", "L \"a\tb\t\"\nL \"c\"\n"},
        {"ControlCharactersDropped",
         "{\\rtf1 a\\'01\\'0a\\u7?\\'7f\x01"
         "b}",
         "L \"ab\"\n"},
        {"LeadingBlanksAndByteOrderMark", "\xEF\xBB\xBF \r\n{\\rtf1 a}", "L \"a\"\n"},
    }),
    [](const auto& param) { return param.param.name; });

TEST(RichTextReaderPlain, TextThatIsNotRtfIsReadAsPlainText) {
  struct Case {
    std::string name;
    std::string data;
    std::vector<std::string> lines;
  };
  // Bytes that are not valid UTF-8 are taken as Windows-1252, which turns 0x80 into the euro sign.
  // Only a complete "{\rtf" at the start makes the data RTF: "{\rt" stays text, and so does a
  // header that has other text in front of it.
  const std::vector<Case> cases = {
      {"Utf8", "Observação\r\nsegunda", {"Observação", "segunda"}},
      {"Windows1252", "Observa\xE7\xE3o \x80", {"Observação €"}},
      {"ByteOrderMark", "\xEF\xBB\xBFtexto", {"texto"}},
      {"RtfLookalike", "{\\rt not rich", {"{\\rt not rich"}},
      {"RtfAfterText", "x{\\rtf1 a}", {"x{\\rtf1 a}"}},
      {"Empty", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(readDocument(c.data).lines(), c.lines) << c.name;
  EXPECT_FALSE(looksLikeRtf("plain"));
  EXPECT_TRUE(looksLikeRtf("  {\\rtf1}"));
  // Where readDocument falls back to plain text, readRtf refuses, so its callers have to be ready
  // for the exception.
  EXPECT_THROW(readRtf("plain"), RtfError);
}

TEST(RichTextEncoding, Utf16IsReadInEitherByteOrderAndRefusedWhenCutOrDamaged) {
  using namespace std::string_literals;
  struct Case {
    std::string name;
    std::string bytes;
    bool bigEndian;
    // No value means that the input was refused. It is kept apart from the empty string, which is
    // the proper result for empty input.
    std::optional<std::string> utf8;
  };
  // The s suffix keeps the zero bytes; an ordinary literal would be cut at the first one when it
  // becomes a std::string. The bytes 3D D8 00 DE are the units D83D and DE00 in little-endian
  // order and together give U+1F600. Half a pair, in whichever position, or an odd number of bytes
  // refuses the whole input instead of replacing a character. One literal is written in two pieces
  // because its "a" would otherwise be read as part of the hex escape.
  const std::vector<Case> cases = {
      {"Empty", "", false, ""},
      {"LittleEndian", "L\0i\0m\0\xE3\0o\0\r\0\n\0"s, false, "Lim\xC3\xA3o\r\n"},
      {"BigEndian", "\0L\0\xE3\x20\xAC"s, true, "L\xC3\xA3\xE2\x82\xAC"},
      {"SurrogatePair", "\x3D\xD8\x00\xDE"s, false, "\xF0\x9F\x98\x80"},
      {"SurrogatePairBigEndian", "\xD8\x3D\xDE\x00"s, true, "\xF0\x9F\x98\x80"},
      {"NulKept", "a\0\0\0"s, false, "a\0"s},
      {"OddLength", "a\0b"s, false, std::nullopt},
      {"HighHalfAtTheEnd", "a\0\x3D\xD8"s, false, std::nullopt},
      {"HighHalfWithoutLow",
       "\x3D\xD8"
       "a\0"s,
       false, std::nullopt},
      {"LowHalfAlone", "\x00\xDE"s, false, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(utf16ToUtf8(c.bytes, c.bigEndian), c.utf8) << c.name;
}

// --- malformed input -------------------------------------------------------------------------

TEST(RichTextMalformed, GivesAResultOrAClearError) {
  struct Case {
    std::string name;
    std::string rtf;
    std::string expected;  // describe() of the result, or the start of the error text
    // Decides how expected is used: as the complete description of the document, or as the
    // beginning of the exception's text.
    bool error = false;
  };
  // Ten groups more than the limit on top of the header's own group, so reading has to stop with
  // an error.
  const std::string deep = std::string("{\\rtf1") + std::string(kMaxGroupDepth + 10, '{') + "x";
  // A skipped destination may nest far beyond the limit for groups that are read: 100000 levels
  // must pass without an error, and "b" must still be found after them.
  const std::string deepSkipped =
      "{\\rtf1 a{\\*\\x" + std::string(100000, '{') + std::string(100000, '}') + "}b}";
  const std::string longWord = "{\\rtf1\\" + std::string(5000, 'a') + "1 x}";
  std::vector<Case> cases = {
      {"Truncated", "{\\rtf1\\b abc", "L [b]\"abc\"\n"},
      {"TruncatedInGroup", "{\\rtf1 a{\\i b", "L \"a\" [i]\"b\"\n"},
      {"TruncatedInFontTable", "{\\rtf1{\\fonttbl{\\f0 Ari", ""},
      {"TruncatedControlWord", "{\\rtf1 a\\", "L \"a\"\n"},
      {"TruncatedHex", "{\\rtf1 a\\'4", "L \"a4\"\n"},
      {"BadHex", "{\\rtf1 a\\'zz}", "L \"azz\"\n"},
      {"ExtraClosingBraces", "{\\rtf1 a}}}} trailing {\\b x}", "L \"a\"\n"},
      {"OnlyTheHeader", "{\\rtf", ""},
      {"HugeFontSize", "{\\rtf1\\fs99999999999999999999 x}", "L [s=1638]\"x\"\n"},
      {"HugeNegativeParameter", "{\\rtf1\\fs-99999999999999 x}", "L \"x\"\n"},
      {"HugeUnicode", "{\\rtf1\\u99999999999?x}", "L \"\xEF\xBF\xBDx\"\n"},
      {"HugeUc", "{\\rtf1\\uc99999999 \\u233 abcdefghijklmnopqrstuvwxyz}", "L \"éqrstuvwxyz\"\n"},
      {"HugeBin", "{\\rtf1 a\\bin999999999 b}", "L \"a\"\n"},
      {"NegativeBin", "{\\rtf1 a\\bin-5 b}", "L \"ab\"\n"},
      {"UnclosedSkippedGroup", "{\\rtf1 a{\\*\\foo {{{{", "L \"a\"\n"},
      {"LongControlWord", longWord, "L \"x\"\n"},
      {"DeeplyNestedSkippedGroups", deepSkipped, "L \"ab\"\n"},
      {"TooDeep", deep, "rich text: groups nested deeper than 256", true},
  };
  for (const Case& c : cases) {
    if (c.error) {
      try {
        readDocument(c.rtf);
        // Reached only when the call returned normally. An exception of another type is not caught
        // here and fails the test as well.
        ADD_FAILURE() << c.name << ": no error";
      } catch (const RtfError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(c.expected)) << c.name << ": " << e.what();
      }
    } else {
      // The outer check turns an exception into a failure with the case's name, and the loop goes
      // on with the remaining cases.
      EXPECT_NO_THROW(EXPECT_EQ(describe(readDocument(c.rtf)), c.expected) << c.name) << c.name;
    }
  }
}

TEST(RichTextMalformed, NestingUpToTheLimitIsRead) {
  std::string rtf = "{\\rtf1";
  // Starts at 1 because the header has already opened one group, so exactly kMaxGroupDepth groups
  // are open at the "x". None of them is closed; the reader accepts data that ends early.
  for (std::size_t i = 1; i < kMaxGroupDepth; ++i) rtf += "{\\b";
  rtf += " x";
  EXPECT_EQ(describe(readRtf(rtf)), "L [b]\"x\"\n");
}

TEST(RichTextMalformed, LongFontNamesAreCut) {
  const std::string rtf = "{\\rtf1{\\fonttbl{\\f1 " + std::string(10000, 'F') + ";}}\\f1 a}";
  const Document d = readRtf(rtf);
  ASSERT_EQ(d.paragraphs.size(), 1u);
  // The limit counts bytes. The name is plain ASCII, so here it is also the number of characters.
  EXPECT_EQ(d.paragraphs[0].runs.at(0).format.font, std::string(kMaxFontNameBytes, 'F'));
}

// What a caller judging a file learns: the first byte that no RTF writer puts where it stands.
TEST(RichTextReport, FindsTheFirstByteNoWriterPutsThere) {
  using namespace std::string_literals;
  constexpr std::size_t npos = std::string_view::npos;
  struct Case {
    std::string name;
    std::string rtf;
    // Offset from the start of the data, npos when there is none.
    std::size_t stray;
  };
  // The offset is that of the offending byte itself: in "{\rtf1 a\" followed by 0x02 the "a" is at
  // 7, the backslash at 8 and the reported byte at 9. Tab, carriage return and line feed are
  // ordinary layout. Control bytes are also accepted as hex escapes and inside \bin data, but not
  // in a skipped group. After the outer group blanks, zero bytes and surplus closing braces are
  // let pass, while other text is reported at its first letter, here at 10.
  const std::vector<Case> cases = {
      {"WellFormed", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\r\n\\f0 a\tb\\tab c\\par\r\n}", npos},
      {"EscapedControlCharacters", "{\\rtf1 a\\'01\\'00b}", npos},
      {"ControlBytesInsideBinaryData", "{\\rtf1 a{\\pict\\bin3 \0\1\2}b\\bin2 \0\x1f}"s, npos},
      {"Truncated", "{\\rtf1\\b abc", npos},
      {"PaddedAfterTheEnd", "{\\rtf1 a}\r\n\0\0 "s, npos},
      {"SurplusClosingBraces", "{\\rtf1 a}}}", npos},
      {"NulInText", "{\\rtf1 ab\0c}"s, 9},
      {"ControlByteInText", "{\\rtf1 a\x01z}", 8},
      {"FormFeedInText", "{\\rtf1 a\fz}", 8},
      {"ControlByteAfterBackslash", "{\\rtf1 a\\\x02}", 9},
      {"ControlByteInSkippedGroup", "{\\rtf1 a{\\*\\foo x\x03}b}", 17},
      {"EscapedControlByteInSkippedGroup", "{\\rtf1{\\info \\\x04}b}", 14},
      {"TextAfterTheEnd", "{\\rtf1 a} trailing", 10},
  };
  for (const Case& c : cases) {
    const RtfReport report = readRtfReport(c.rtf);
    EXPECT_EQ(report.firstStrayByte, c.stray) << c.name;
    EXPECT_EQ(report.clean(), c.stray == npos) << c.name;
    EXPECT_EQ(report.document, readRtf(c.rtf)) << c.name;  // the report changes nothing that is read
  }
  EXPECT_THROW(readRtfReport("plain"), RtfError);
}

// Other data behind an RTF header is found out whatever it holds.
TEST(RichTextReport, RandomBytesBehindTheHeaderAreNotClean) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    // A fixed seed for each round makes the bytes the same on every run and platform, so a seed
    // named in a failure can be tried again. On average some 230 of the 2048 bytes are control
    // characters other than tab and line breaks.
    std::mt19937 random(seed);
    std::string data = "{\\rtf1 ";
    for (int i = 0; i < 2048; ++i) data += static_cast<char>(random() & 0xFF);
    EXPECT_FALSE(readRtfReport(data).clean()) << "seed " << seed;
  }
}

// --- samples from real word processors -------------------------------------------------------

std::filesystem::path samplesDir() { return std::filesystem::path(DLV_SHARED_DIR) / "rtf-samples"; }

std::string readSample(const std::string& name) {
  const std::filesystem::path path = samplesDir() / name;
  // Binary mode keeps line ends and all other bytes as they are in the file; a text stream may
  // translate them on Windows.
  std::ifstream in(path, std::ios::binary);
  // An unreadable file has to stop the test here. An empty string would be read as an empty
  // document and lead to misleading failures later.
  if (!in) throw std::runtime_error("cannot open sample " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The runs of the paragraph whose text contains `text`, or null.
const Paragraph* paragraphWith(const Document& d, const std::string& text) {
  // Compares with the joined text of the paragraph, so the phrase may run across several runs. The
  // first match wins, and the pointer leads into the document, which must outlive it.
  for (const Paragraph& p : d.paragraphs) {
    if (p.text().find(text) != std::string::npos) return &p;
  }
  return nullptr;
}

// The phrase must lie within a single run: one that is split by a change of format is not found.
// The result points into the document, just as with paragraphWith.
const TextRun* runWith(const Document& d, const std::string& text) {
  for (const Paragraph& p : d.paragraphs) {
    for (const TextRun& r : p.runs) {
      if (r.text.find(text) != std::string::npos) return &r;
    }
  }
  return nullptr;
}

// Each test gets its document through read(), which makes the checks common to all samples; the
// test body adds only what is particular to its file.
class RichTextSamples : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::is_directory(samplesDir())) {
      // A skip in SetUp also keeps the test body from running, so a machine without the samples
      // reports skipped tests and not failed ones.
      GTEST_SKIP() << "RTF samples not found in " << samplesDir()
                   << " (DLV_SHARED_DIR); sample tests skipped";
    }
  }

  // Reads a sample, checks that it holds the words and none of what must be skipped, and that it
  // survives the writer.
  Document read(const std::string& name, const std::vector<std::string>& words) {
    Document d = readDocument(readSample(name));
    const std::string text = d.plainText();
    for (const std::string& w : words) EXPECT_NE(text.find(w), std::string::npos) << name << ": " << w;
    // Names and data that belong in style sheets, font tables and other destinations the reader
    // must skip. One of them in the visible text means that a group was taken for content.
    for (const char* hidden : {"Normal", "Times New Roman", "504b0304", "Grid Table", "Heading", "panose"}) {
      EXPECT_EQ(text.find(hidden), std::string::npos) << name << " shows skipped content: " << hidden;
    }
    EXPECT_TRUE(isValidUtf8(text)) << name;
    EXPECT_TRUE(readRtfReport(readSample(name)).clean()) << name;
    // Compared with the document itself and not with its normalized form, so the reader has to
    // deliver its runs already merged.
    EXPECT_EQ(readRtf(writeRtf(d)), d) << name;
    return d;
  }
};

TEST_F(RichTextSamples, AbiWord) {
  const Document d = read("abiword.rtf", {"THIS IS A FILE CREATED BY ABIWORD.", "BASED ON CODE PAGE 1252.",
                                          "このファイルはアビワードを用いて作りました。",
                                          "コードページ１２５２に基づいています。"});
  const Paragraph* p = paragraphWith(d, "THIS IS A FILE");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->alignment, Alignment::Center);
  EXPECT_EQ(p->runs.at(0).format.size, 12);
}

TEST_F(RichTextSamples, LibreOffice) {
  const Document d = read("libre.rtf", {"リブレオフィスで作ったＲＴＦファイルです。",
                                        "アンダーラインを引いています。", "イタリックです。", "太字です。"});
  EXPECT_EQ(d.plainText().find('?'), std::string::npos) << "fallback characters leaked";
  const TextRun* underline = runWith(d, "アンダーライン");
  const TextRun* italic = runWith(d, "イタリック");
  const TextRun* bold = runWith(d, "太字");
  // The pointers are used right below. Without this stop a phrase that is not found would end in a
  // null dereference instead of a failed test.
  ASSERT_TRUE(underline && italic && bold);
  // The entire format is compared, so a font name or colour that should not be there fails too,
  // not just a wrong underline.
  EXPECT_EQ(underline->format, fmt(false, false, true, {}, 12));
  EXPECT_EQ(italic->format, fmt(false, true, false, {}, 12));
  EXPECT_EQ(bold->format, fmt(true, false, false, {}, 12));
}

TEST_F(RichTextSamples, MicrosoftWord) {
  const Document d = read("msword.rtf", {"This is a test file."});
  const TextRun* r = runWith(d, "This is a test file.");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->format.font, "Century");
  // 10.5 has an exact binary value, so comparing the doubles directly is sound.
  EXPECT_EQ(r->format.size, 10.5);
}

TEST_F(RichTextSamples, MacTextEdit) {
  const Document d =
      read("mac.rtf",
           {"This file has been created by “Office for Mac”.", "このファイルは、Office for Macで作られました",
            "此文件是由“Office for Mac”创建的。", "이 파일은 \"Office for Mac\"에 의해 작성되었습니다."});
  const TextRun* meiryo = runWith(d, "This file has been created by");
  ASSERT_NE(meiryo, nullptr);
  EXPECT_EQ(meiryo->format.font, "Meiryo");
  EXPECT_EQ(meiryo->format.size, 16);
  const TextRun* coloured = runWith(d, "此文件是由");
  ASSERT_NE(coloured, nullptr);
  EXPECT_TRUE(coloured->format.color.has_value());
  const TextRun* korean = runWith(d, "파일은");
  ASSERT_NE(korean, nullptr);
  EXPECT_EQ(korean->format.font, "Malgun Gothic");
}

TEST_F(RichTextSamples, SpecialCharacters) {
  const Document d =
      read("special-chars.rtf", {"Documents with special characters.", "特殊文字を使用している文書"});
  std::vector<std::string> bullets;
  for (const Paragraph& p : d.paragraphs) {
    if (p.bullet) bullets.push_back(p.text());
  }
  // Each bulleted paragraph must consist of its one character alone. This shows that the list
  // marker sets the bullet flag and does not leak into the text.
  EXPECT_EQ(bullets, (std::vector<std::string>{"•", "—", "–", "‘", "’", "“", "”"}));
  const TextRun* title = runWith(d, "Documents");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->format.size, 20);
  // Black was set explicitly here and must not be reported as the automatic colour, which would be
  // an empty optional.
  EXPECT_EQ(title->format.color, (Rgb{0, 0, 0}));
}

}  // namespace
}  // namespace dlv::richtext
