/*
 * Fixes what the scenario language accepts and how it reports faults. The Tokenize tests cover the
 * splitting of one line into words and quoted texts. The Parse tests build on that with whole
 * scenarios and the real verb table, checking steps, line numbers, named ids and the screens those
 * names belong to. The last, table-driven test feeds in one faulty scenario per row and expects a
 * single error on the right line.
 */
#include "tests/runner/scenario.h"
#include "tests/runner/verbs.h"

#include <gtest/gtest.h>

namespace scenario {
namespace {

// Passes no id names, so in tests that use it an id must be written as a number.
Scenario ParseText(const char* text)
{
    return Parse(QString::fromUtf8(text), Verbs());
}

TEST(Tokenize, WordsTextsEscapesAndComments)
{
    std::vector<Token> tokens;
    // Tokenize returns something that tests true on a fault, so ASSERT_FALSE means the line was
    // accepted. The raw string hands the backslashes over untouched, which leaves the unescaping
    // to Tokenize.
    ASSERT_FALSE(Tokenize(R"(type 1004 "a \"b\" \\ c\nd\te\r" # not "this")", tokens));
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].text, "type");
    EXPECT_FALSE(tokens[0].quoted);
    EXPECT_EQ(tokens[2].text, "a \"b\" \\ c\nd\te\r");
    EXPECT_TRUE(tokens[2].quoted);

    ASSERT_FALSE(Tokenize(R"(type 1 "" # "#" inside a comment)", tokens));
    // Still three tokens though the vector was used before: a call replaces the old tokens and
    // does not add to them. The empty text counts as a token, and its quoted flag shows that it
    // was written.
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[2].text, "");
    EXPECT_TRUE(tokens[2].quoted);

    ASSERT_FALSE(Tokenize(R"(type 1 "a # b")", tokens));
    EXPECT_EQ(tokens[2].text, "a # b");
}

TEST(Tokenize, RefusesBrokenTexts)
{
    std::vector<Token> tokens;
    // Three separate faults: a text never closed, an escape that is not known, and a word stuck to
    // the closing quote.
    EXPECT_TRUE(Tokenize(R"(type 1 "open)", tokens));
    EXPECT_TRUE(Tokenize(R"(type 1 "bad \q escape")", tokens));
    EXPECT_TRUE(Tokenize(R"(type 1 "a"b)", tokens));
}

TEST(Parse, KeepsLinesAndSourcesAndPicksTheLongestVerb)
{
    const Scenario scenario = ParseText("# a story\n"
                                        "clock 2003-06-02 14:05:00\n"
                                        "\n"
                                        "start\n"
                                        "expect bar enabled 40008 40011  # all of them\n"
                                        "expect records Tarrowvindle_Vehicle 0\n"
                                        "expect record Tarrowvindle_Vehicle 1 1 \"Ford\" @2003-06-02T14:05:00.5\n");
    ASSERT_TRUE(scenario.errors.empty()) << scenario.errors[0].message.toStdString();
    ASSERT_EQ(scenario.steps.size(), 5u);
    EXPECT_EQ(scenario.steps[0].line, 2);
    EXPECT_EQ(scenario.steps[2].verb->name, "expect bar enabled");
    // The source drops the trailing comment and the spaces before it.
    EXPECT_EQ(scenario.steps[2].source, "expect bar enabled 40008 40011");
    EXPECT_EQ(scenario.steps[2].args.size(), 2u);
    // Verbs match by whole words: "expect record" is also the beginning of "expect records", yet
    // each line must find its own verb.
    EXPECT_EQ(scenario.steps[3].verb->name, "expect records");
    EXPECT_EQ(scenario.steps[4].verb->name, "expect record");
    EXPECT_EQ(scenario.steps[4].line, 7);
}

// Ids may be written by name where a verb takes an id, and only there.
TEST(Parse, WritesNamedIdsAsTheirNumbers)
{
    // The empty third field ties these names to no screen.
    const IdName names[] = {
        {"IDC_SAVE", 1004, {}}, {"IDM_VEHICLE", 40008, {}}, {"IDM_EXIT", 40004, {}}, {"IDD_LIST", 110, {}}};
    const Scenario scenario = Parse("start\n"
                                    "press IDC_SAVE\n"
                                    "press 1004\n"
                                    "type IDC_SAVE \"IDC_SAVE\"\n"
                                    "expect bar enabled IDM_VEHICLE 40011 IDM_EXIT\n"
                                    "expect screen IDD_LIST\n"
                                    "expect screen none\n"
                                    "expect records IDC_SAVE 1\n",
                                    Verbs(), names);
    ASSERT_TRUE(scenario.errors.empty()) << scenario.errors[0].message.toStdString();
    ASSERT_EQ(scenario.steps.size(), 8u);
    EXPECT_EQ(scenario.steps[1].args[0].text, "1004");
    // The argument becomes the number, but the source keeps the line as it was written.
    EXPECT_EQ(scenario.steps[1].source, "press IDC_SAVE");
    EXPECT_EQ(scenario.steps[2].args[0].text, "1004");
    EXPECT_EQ(scenario.steps[3].args[0].text, "1004");
    EXPECT_EQ(scenario.steps[3].args[1].text, "IDC_SAVE") << "a text is never a name";
    EXPECT_EQ(scenario.steps[4].args[0].text, "40008");
    EXPECT_EQ(scenario.steps[4].args[1].text, "40011");
    EXPECT_EQ(scenario.steps[4].args[2].text, "40004");
    EXPECT_EQ(scenario.steps[5].args[0].text, "110");
    // A word the verb itself knows passes through unchanged and is not looked up as a name.
    EXPECT_EQ(scenario.steps[6].args[0].text, "none");
    EXPECT_EQ(scenario.steps[7].args[0].text, "IDC_SAVE") << "a table's name is no id";

    const Scenario unknown = Parse("start\npress IDC_SAVED\nexpect rows 1007 IDC_SAVE\n", Verbs(), names);
    ASSERT_EQ(unknown.errors.size(), 2u);
    EXPECT_EQ(unknown.errors[0].line, 2);
    EXPECT_TRUE(unknown.errors[0].message.contains("no id is named 'IDC_SAVED'"));
    EXPECT_EQ(unknown.errors[1].line, 3);
    EXPECT_TRUE(unknown.errors[1].message.contains("whole number")) << "a count is never a name";
}

// A name from a screen's block holds only while that screen shows; a number,
// and a name of no screen's block, hold anywhere.
TEST(Parse, AScreensNamesHoldOnItsScreenOnly)
{
    // One id may belong to several screens; the message lists them in the order given here, 112
    // before 111.
    const IdName names[] = {{"IDC_FUEL_SAVE", 1031, {112, 111}}, {"IDM_EXIT", 40004, {}}};
    const Scenario scenario = Parse("start\npress IDC_FUEL_SAVE\npress 1031\nbar IDM_EXIT\n", Verbs(), names);
    ASSERT_TRUE(scenario.errors.empty()) << scenario.errors[0].message.toStdString();
    ASSERT_EQ(scenario.steps.size(), 4u);
    const Step& named = scenario.steps[1];
    // An empty answer means that the step may run on that screen.
    EXPECT_EQ(NamedOnAnotherScreen(named, 111), "");
    EXPECT_EQ(NamedOnAnotherScreen(named, 112), "");
    EXPECT_EQ(NamedOnAnotherScreen(named, 109), "IDC_FUEL_SAVE is an id of screen 112 or 111, but screen 109 shows");
    EXPECT_EQ(NamedOnAnotherScreen(named, std::nullopt),
              "IDC_FUEL_SAVE is an id of screen 112 or 111, but no screen shows");
    // Steps 1 and 2 both end up with the argument 1031. Only the one written by name is bound to a
    // screen, so a step has to remember how its id was written.
    EXPECT_EQ(NamedOnAnotherScreen(scenario.steps[2], 109), "");
    EXPECT_EQ(NamedOnAnotherScreen(scenario.steps[3], 109), "");
}

// One row of the table below: a faulty scenario, the line to blame and words the message must
// contain.
struct BadLine {
    const char* name;
    const char* text;
    int line;
    const char* words;  // part of the message
};

class ParseRefuses : public testing::TestWithParam<BadLine> {};

TEST_P(ParseRefuses, NamesTheLineAndTheFault)
{
    const BadLine& bad = GetParam();
    const Scenario scenario = ParseText(bad.text);
    ASSERT_EQ(scenario.errors.size(), 1u);
    EXPECT_EQ(scenario.errors[0].line, bad.line);
    EXPECT_TRUE(scenario.errors[0].message.contains(bad.words)) << scenario.errors[0].message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseRefuses,
    testing::Values(BadLine{"UnknownVerb", "start\nprss 1004\n", 2, "unknown step 'prss'"},
                    BadLine{"UnknownCheck", "start\nexpect colour 1004 \"red\"\n", 2, "unknown step 'expect colour'"},
                    BadLine{"ActionBeforeStart", "press 1004\nstart\n", 1, "after start"},
                    BadLine{"ClockAfterStart", "start\nclock 2003-06-02 14:05:00\n", 2, "before start"},
                    BadLine{"SecondStart", "start\nstart\n", 2, "already started"},
                    BadLine{"IdNotANumber", "start\npress Save\n", 2, "whole number"},
                    BadLine{"MissingText", "start\ntype 1004\n", 2, "takes 2 arguments"},
                    BadLine{"BareText", "start\ntype 1004 hello\n", 2, "quoted text"},
                    BadLine{"BadDate", "start\npick 1016 2003-02-30\n", 2, "neither a date"},
                    BadLine{"BadTap", "start\ntap 1007 row\n", 2, "ID row N"},
                    BadLine{"BadAnswer", "start\nanswer maybe\n", 2, "yes, no or ok"},
                    BadLine{"BadKey", "start\nkey \"Ctrl+Q+W+E+R+T\"\n", 2, "one key combination"},
                    BadLine{"BadValue", "expect record T 1 @2003-13-01T00:00:00\n", 1, "a value"},
                    BadLine{"BadColumns", "expect columns 1007 \"Date\"\n", 1, "pairs"},
                    BadLine{"BadMenuItem", "expect menu \"Edit\" Delete\n", 1, "neither a \"text\" nor -"},
                    BadLine{"BadClock", "clock 2003-06-02 14:05\n", 1, "HH:MM:SS"},
                    BadLine{"UnclosedText", "start\nexpect text 1 \"open\n", 2, "not closed"}),
    [](const testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scenario
