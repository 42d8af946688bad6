// A scenario: a story told as one step per line, parsed into steps that keep
// their line numbers so that a failure can point at the line it came from.
#pragma once

#include <QString>

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace scenario {

struct IdName;

struct Token {
    QString text;  // escapes already resolved for a quoted text
    bool quoted = false;
    const IdName* named = nullptr;  // the name an id was written by
};

struct Context;
struct PhaseResult;
struct Step;

enum class VerbKind {
    Setup,   // before `start` only: clock, restore
    Start,   // `start`
    Action,  // needs the program running
    Check,   // any time
    Switch,  // any time, changes the test's surroundings (the store's write failures)
};

// Which of a step's arguments are ids, which a scenario may write as numbers
// or by their names in the program's resource header.
enum class IdArgs {
    None,
    First,  // the first: a control, a command or a template
    All,    // every one: commands, or the controls of a tab round
};

struct Verb {
    QString name;  // one or more words, e.g. "expect bar enabled"
    VerbKind kind;
    // Empty when the arguments fit; else says what is wrong.
    QString (*validate)(std::span<const Token> args);
    PhaseResult (*run)(Context& context, const Step& step);
    IdArgs ids = IdArgs::None;
};

// A name a scenario may write for an id: a constant of the resource header
// (IDC_REPAIR_NEW, IDM_VEHICLE, IDD_FUEL_FORM). A name from the block of a
// screen's templates names something of that screen: a step that writes it
// while no such screen shows fails.
struct IdName {
    const char* name;
    int value;
    std::array<int, 2> templates;  // 0: none
};

struct Step {
    int line = 0;
    QString source;  // the line as written, without its comment
    const Verb* verb = nullptr;
    std::vector<Token> args;
};

struct ParseError {
    int line = 0;
    QString message;
};

struct Scenario {
    std::vector<Step> steps;
    std::vector<ParseError> errors;  // the scenario runs only when there are none
};

// Splits one line into words and quoted texts; `#` outside a text starts a
// comment, and `end` (when given) tells where it starts. Gives the error when
// a text is not closed or has a bad escape.
[[nodiscard]] std::optional<QString> Tokenize(const QString& line, std::vector<Token>& tokens,
                                              qsizetype* end = nullptr);

// Parses a whole scenario against the verbs given. An id written as a name
// (see IdName) is replaced by its number; a name not among `names` is an
// error.
Scenario Parse(const QString& text, std::span<const Verb> verbs, std::span<const IdName> names = {});

// Why the ids the step writes by name are not of the shown screen (whose
// template is given, none for the main window alone); empty when they are.
QString NamedOnAnotherScreen(const Step& step, std::optional<int> shownTemplate);

// Quotes a text the way a scenario writes it, for messages.
QString Quote(const QString& text);

}  // namespace scenario
