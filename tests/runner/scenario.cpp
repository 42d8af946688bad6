/*
 * Turns the text of a scenario into steps that are ready to run, and turns texts back into
 * scenario form for messages. Parse works line by line: Tokenize splits the line, MatchVerb finds
 * the verb, CheckPlace judges its position relative to start, ResolveIdNames replaces id names by
 * numbers, and the verb's own validator sees the result. Errors are collected with their line
 * numbers instead of stopping the parse, so one pass can report several bad lines. Steps and
 * tokens point into the verbs and names that the caller passed, so both must outlive the Scenario.
 */
#include "tests/runner/scenario.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace scenario {

namespace {

// The carriage return counts as space because Parse splits at \n only: a file with CRLF line ends
// would otherwise carry a stray \r in the last word of a line.
bool IsSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r';
}

// Reads a quoted text starting after its opening quote; `at` ends after the
// closing quote.
std::optional<QString> ReadText(const QString& line, qsizetype& at, QString& text)
{
    // Success returns from inside the loop, at the first unescaped quote; leaving the loop means
    // the line ran out first. From a\"b" c the text becomes a"b and `at` stops on the space before
    // c.
    while (at < line.size()) {
        QChar c = line[at++];
        if (c == u'"')
            return std::nullopt;
        if (c != u'\\') {
            text += c;
            continue;
        }
        // A backslash at the very end has nothing to escape, so it counts as an unclosed text.
        if (at >= line.size())
            break;
        QChar escaped = line[at++];
        switch (escaped.unicode()) {
        case u'"': text += u'"'; break;
        case u'\\': text += u'\\'; break;
        case u'n': text += u'\n'; break;
        case u'r': text += u'\r'; break;
        case u't': text += u'\t'; break;
        default: return QString("unknown escape \\%1 in a text").arg(escaped);
        }
    }
    return QString("a text is not closed (missing \")");
}

// The verb whose words open the line, the longest that fits.
const Verb* MatchVerb(std::span<const Token> tokens, std::span<const Verb> verbs, std::size_t& words)
{
    const Verb* best = nullptr;
    words = 0;
    for (const Verb& verb : verbs) {
        const QStringList names = verb.name.split(u' ');
        auto count = static_cast<std::size_t>(names.size());
        // Skipping verbs longer than the line keeps tokens[i] in range. Skipping those no longer
        // than the best so far makes the result independent of table order: "expect message
        // starting" beats "expect message" wherever either stands.
        if (count > tokens.size() || count <= words)
            continue;
        bool fits = true;
        // A quoted word never matches, so "start" in quotes is not the start step.
        for (std::size_t i = 0; i < count && fits; ++i)
            fits = !tokens[i].quoted && tokens[i].text == names[static_cast<qsizetype>(i)];
        if (fits) {
            best = &verb;
            words = count;
        }
    }
    return best;
}

// The words of an unknown step worth naming: the first, and the next one
// too after a word that opens longer verbs ("expect colour").
QString UnknownStep(std::span<const Token> tokens, std::span<const Verb> verbs)
{
    // Needs at least one token; Parse has skipped empty lines before it asks.
    const QString first = tokens[0].text;
    // The added space makes this a whole-word test: "expect" opens "expect text", but "exp" opens
    // nothing.
    const bool opensLonger =
        std::any_of(verbs.begin(), verbs.end(), [&](const Verb& verb) { return verb.name.startsWith(first + u' '); });
    if (opensLonger && tokens.size() > 1 && !tokens[1].quoted)
        return first + u' ' + tokens[1].text;
    return first;
}

// Where a verb may stand relative to `start`; empty when it fits.
QString CheckPlace(const Verb& verb, bool started)
{
    switch (verb.kind) {
    case VerbKind::Setup: return started ? QString("%1 must come before start").arg(verb.name) : QString();
    case VerbKind::Start: return started ? QString("the program is already started") : QString();
    case VerbKind::Action:
        return started ? QString() : QString("%1 needs the running program: put it after start").arg(verb.name);
    case VerbKind::Check:
    case VerbKind::Switch: return {};
    }
    return {};
}

}  // namespace

std::optional<QString> Tokenize(const QString& line, std::vector<Token>& tokens, qsizetype* end)
{
    tokens.clear();
    qsizetype at = 0;
    // Preset to the whole line, so that only a comment has to change it.
    if (end)
        *end = line.size();
    while (at < line.size()) {
        QChar c = line[at];
        if (IsSpace(c)) {
            ++at;
            continue;
        }
        if (c == u'#') {
            if (end)
                *end = at;
            break;
        }
        Token token;
        // The quoted flag is what tells an empty text "" or a quoted number from a bare word,
        // since the quotes themselves are dropped.
        if (c == u'"') {
            ++at;
            token.quoted = true;
            if (auto error = ReadText(line, at, token.text))
                return error;
            // A comment may follow a text directly, as in "a"#note, but "a"b is refused instead of
            // being split in two.
            if (at < line.size() && !IsSpace(line[at]) && line[at] != u'#')
                return QString("a text must be followed by a space");
        } else {
            // The first character is neither space, quote nor #, so each pass takes at least one
            // character and the outer loop moves on. A quote ends the word: ab"c" gives the word
            // ab and the text c.
            while (at < line.size() && !IsSpace(line[at]) && line[at] != u'"' && line[at] != u'#')
                token.text += line[at++];
        }
        tokens.push_back(std::move(token));
    }
    return std::nullopt;
}

namespace {

// IDC_SAVE, IDM_EXIT, ID_FUEL_EDIT: the shape of the header's names.
bool LooksLikeIdName(const QString& text)
{
    static const QRegularExpression kName(R"(^ID[A-Z]?_[A-Z0-9_]+$)");
    return kName.match(text).hasMatch();
}

// Writes each name in an id's place as its number; a word that is no name is
// left for the verb's own check.
std::optional<QString> ResolveIdNames(const Verb& verb, std::vector<Token>& args, std::span<const IdName> names)
{
    // The loop below also stops at args.size(), because a verb that takes an id first may have
    // been written with no arguments; its validator reports that later.
    const std::size_t count = verb.ids == IdArgs::All ? args.size() : verb.ids == IdArgs::First ? 1 : 0;
    for (std::size_t i = 0; i < count && i < args.size(); ++i) {
        Token& token = args[i];
        if (token.quoted || !LooksLikeIdName(token.text))
            continue;
        const auto named = std::find_if(names.begin(), names.end(),
                                        [&](const IdName& id) { return token.text == QLatin1String(id.name); });
        if (named == names.end())
            return QString("no id is named '%1'").arg(token.text);
        // Validators and run functions then see a plain number however the id was written; the
        // pointer keeps the name for NamedOnAnotherScreen.
        token.text = QString::number(named->value);
        token.named = &*named;
    }
    return std::nullopt;
}

}  // namespace

Scenario Parse(const QString& text, std::span<const Verb> verbs, std::span<const IdName> names)
{
    Scenario result;
    bool started = false;
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        std::vector<Token> tokens;
        qsizetype end = 0;
        if (auto error = Tokenize(lines[i], tokens, &end)) {
            result.errors.push_back({lineNumber, *error});
            continue;
        }
        // A blank line or one with only a comment gives neither a step nor an error.
        if (tokens.empty())
            continue;
        std::size_t words = 0;
        const Verb* verb = MatchVerb(tokens, verbs, words);
        if (!verb) {
            result.errors.push_back({lineNumber, QString("unknown step '%1'").arg(UnknownStep(tokens, verbs))});
            continue;
        }
        // A misplaced step does not end the work on its line: its arguments are still checked, so
        // one line can yield two errors.
        if (QString misplaced = CheckPlace(*verb, started); !misplaced.isEmpty())
            result.errors.push_back({lineNumber, misplaced});
        // Set after CheckPlace, or the first start would be refused as a second one. It is set
        // even when start has bad arguments, so later actions do not all complain that the program
        // is not running.
        started = started || verb->kind == VerbKind::Start;
        // Drops the verb's own words: for expect text 1004 "x" `words` is 2 and the arguments are
        // 1004 and "x".
        std::vector<Token> args(tokens.begin() + static_cast<std::ptrdiff_t>(words), tokens.end());
        if (auto unknown = ResolveIdNames(*verb, args, names)) {
            result.errors.push_back({lineNumber, QString("%1: %2").arg(verb->name, *unknown)});
            continue;
        }
        // Must follow ResolveIdNames, because validators accept ids only as numbers.
        if (QString bad = verb->validate(args); !bad.isEmpty()) {
            result.errors.push_back({lineNumber, QString("%1: %2").arg(verb->name, bad)});
            continue;
        }
        result.steps.push_back({lineNumber, lines[i].left(end).trimmed(), verb, std::move(args)});
    }
    return result;
}

QString NamedOnAnotherScreen(const Step& step, std::optional<int> shownTemplate)
{
    for (const Token& token : step.args) {
        // An id written as a number has no name to check, and a first template of 0 means that the
        // name is tied to no screen.
        if (!token.named || token.named->templates[0] == 0)
            continue;
        QStringList screens;
        bool shown = false;
        for (int id : token.named->templates) {
            if (id == 0)
                continue;
            screens << QString::number(id);
            // An empty optional equals no number, so with only the main window showing a name tied
            // to a screen is always reported.
            shown = shown || shownTemplate == id;
        }
        if (shown)
            continue;
        const QString where = shownTemplate ? QString("screen %1 shows").arg(*shownTemplate) : "no screen shows";
        return QString("%1 is an id of screen %2, but %3")
            .arg(QLatin1String(token.named->name), screens.join(" or "), where);
    }
    return {};
}

// The reverse of ReadText: it writes the same five escapes that ReadText resolves, so a text
// copied from a message can be pasted into a scenario unchanged. An escape added to one belongs in
// the other too.
QString Quote(const QString& text)
{
    QString quoted = "\"";
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"': quoted += "\\\""; break;
        case u'\\': quoted += "\\\\"; break;
        case u'\n': quoted += "\\n"; break;
        case u'\r': quoted += "\\r"; break;
        case u'\t': quoted += "\\t"; break;
        default: quoted += c;
        }
    }
    return quoted + u'"';
}

}  // namespace scenario
