/*
 * Plays a parsed scenario against a host, driving forms as a user would and comparing what is
 * shown, stored and called with what the steps expect. Runner walks the steps by index: execute()
 * prepares the host or queues answers, act() sends input to the current form, and expect() reads
 * back controls, data sets, the dialogs log and the recorded calls. Answers and dialog blocks are
 * queued before the action that needs them. Cursors into the log and the call list advance as
 * expectations consume entries. The first failure ends the run and is reported with a line.
 */
#include "forms/scenario/scenario_runner.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/client_data_set.h"
#include "core/text_util.h"
#include "forms/combo_box.h"
#include "forms/db_controls.h"
#include "forms/form.h"
#include "forms/grid.h"
#include "forms/menus.h"
#include "forms/page_control.h"
#include "forms/user_input.h"

namespace dlv::forms::scenario {
namespace {

using Kind = ScriptedDialogs::Kind;

// A failure with the line it belongs to, also when it happened inside a dialog's steps.
struct LineFailure : HarnessError {
  LineFailure(int l, const std::string& what) : HarnessError(what), line(l) {}
  int line;
};

// Escapes quotes, backslashes, line breaks and tabs, so a failure message stays on one line and
// differences in them can be seen.
std::string quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// Shows the expected side of a failure; valueText() shows the found side. Both quote texts and
// write null and packet alike, so the two can be compared by eye.
std::string literalText(const Literal& l) {
  switch (l.kind) {
    case Literal::Kind::Text:
      return quote(l.text);
    case Literal::Kind::Null:
      return "null";
    case Literal::Kind::Packet:
      return "packet";
    default:
      return l.text;
  }
}

std::string valueText(const Variant& v) {
  switch (v.kind()) {
    case VariantKind::Null:
      return "null";
    case VariantKind::Text:
      return quote(v.textRef());
    case VariantKind::Packet:
      return "packet";
    case VariantKind::Float: {
      std::ostringstream out;
      // The stream's default of six significant digits applies, so 1234567.5 shows as 1.23457e+06.
      // This is for messages only; comparisons use the full value.
      out << v.toFloat();
      return out.str();
    }
    case VariantKind::DateTime: {
      const DateTime d = v.toDateTime();
      // A value without a time of day is shown as a date alone.
      return d.hasTime() ? d.toIso() : d.toIsoDate();
    }
    default:
      return v.toText();
  }
}

// Strict comparison for call arguments: the kind counts (a text is not a number).
bool argumentMatches(const Variant& v, const Literal& l) {
  switch (l.kind) {
    case Literal::Kind::Null:
      return v.isNull();
    case Literal::Kind::Packet:
      return v.kind() == VariantKind::Packet;
    case Literal::Kind::Text:
      return v.kind() == VariantKind::Text && v.textRef() == l.text;
    case Literal::Kind::Number:
      // The tolerance absorbs binary rounding: 0.1 + 0.2 differs from 0.3 by less than 1e-16 and
      // still matches.
      return v.isNumber() && std::fabs(v.toFloat() - l.number) < 1e-9;
    case Literal::Kind::Date:
      return v.kind() == VariantKind::DateTime && v.toDateTime() == l.date;
    // A bare word is no value, so a pattern containing one never matches a call.
    case Literal::Kind::Word:
      return false;
  }
  return false;
}

// Field values: a text matches the field's text (an empty text also matches null).
bool valueMatches(const Variant& v, const Literal& l) {
  switch (l.kind) {
    case Literal::Kind::Null:
      return v.isNull();
    case Literal::Kind::Number:
      if (v.isNumber()) return std::fabs(v.toFloat() - l.number) < 1e-9;
      return !v.isNull() && v.toText() == l.text;
    case Literal::Kind::Date:
      if (v.kind() == VariantKind::DateTime) return v.toDateTime() == l.date;
      return !v.isNull() && v.toText() == l.text;
    case Literal::Kind::Text:
    case Literal::Kind::Word:
      return v.toText() == l.text;
    case Literal::Kind::Packet:
      return v.kind() == VariantKind::Packet;
  }
  return false;
}

std::string callText(const RecordedCall& c) {
  std::string out = c.method + "(";
  for (std::size_t i = 0; i < c.arguments.size(); ++i) out += (i ? ", " : "") + valueText(c.arguments[i]);
  return out + ")";
}

// Holds references to the script and the host, and the queued dialog handlers hold the Runner
// itself, so script, host and Runner must all live until run() returns.
class Runner {
 public:
  Runner(const Script& script, ScenarioHost& host) : script_(script), host_(host) {}

  ScenarioResult run() {
    ScenarioResult result;
    // Declared outside the try block so the handlers can still read it. It holds the line of the
    // latest top-level step, which serves for exceptions that carry no line of their own.
    int line = 0;
    try {
      std::size_t i = 0;
      while (i < script_.steps.size()) {
        line = script_.steps[i].line;
        i = runAt(i, nullptr);
      }
    } catch (const LineFailure& e) {
      return failed(e.line, e.what());
    } catch (const StepFailure& e) {
      return failed(line, e.what());
    } catch (const std::exception& e) {
      return failed(line, std::string("step to run found ") + e.what());
    }
    return result;
  }

 private:
  static ScenarioResult failed(int line, std::string message) {
    ScenarioResult r;
    r.passed = false;
    r.line = line;
    r.message = std::move(message);
    return r;
  }

  // Runs the step at index i (and the dialog blocks that follow an action); returns the next index.
  std::size_t runAt(std::size_t i, Form* dialog) {
    const Step& step = script_.steps[i];
    std::size_t next = i + 1;
    if (step.verb() == "dialog")
      throw LineFailure(step.line, "expected an action before 'dialog' found none");
    // Dialog blocks written after an action are queued before it runs.
    std::vector<std::shared_ptr<bool>> shownFlags;
    std::vector<std::string> names;
    while (next < script_.steps.size() && script_.steps[next].verb() == "dialog") {
      const std::size_t begin = next + 1;
      std::size_t end = begin;
      // Finds the "end" that belongs to this block. For dialog A, dialog B, end, end the scan
      // starts behind A: B raises depth to 1, the first end lowers it to 0, and the second finds 0
      // and stops.
      for (int depth = 0; end < script_.steps.size(); ++end) {
        const std::string& v = script_.steps[end].verb();
        if (v == "dialog") ++depth;
        if (v == "end" && depth-- == 0) break;
      }
      const std::string name = script_.steps[next].word(1);
      auto shown = std::make_shared<bool>(false);
      // The handler runs later, while the action below is still executing and its dialog is open.
      // The indexes, the name and the line are captured by value because this loop's variables are
      // gone or changed by then.
      host_.dialogs().queueModal(
          [this, name, begin, end, shown, line = script_.steps[next].line](Form& form) {
            *shown = true;
            if (!equalsIgnoreCase(form.name(), name))
              throw LineFailure(line, "expected dialog " + name + " found dialog " + form.name());
            for (std::size_t k = begin; k < end;) k = runAt(k, &form);
          });
      shownFlags.push_back(shown);
      names.push_back(name);
      next = end + 1;
    }
    try {
      execute(step, dialog);
    } catch (const LineFailure&) {
      throw;
    } catch (const StepFailure& e) {
      throw LineFailure(step.line, e.what());
    } catch (const HarnessError& e) {
      throw LineFailure(step.line, std::string("step to run found ") + e.what());
    }
    // Checked after the action has returned, since that is when its dialogs have had their chance
    // to open. A block whose dialog never appeared is a failure and not silently skipped steps.
    for (std::size_t k = 0; k < shownFlags.size(); ++k)
      if (!*shownFlags[k])
        throw LineFailure(step.line, "expected dialog " + names[k] + " to be shown found none");
    return next;
  }

  // Inside a dialog block names refer to that dialog, otherwise to the host's screen, which exists
  // only after an 'open' step.
  Form& form(Form* dialog) {
    if (dialog) return *dialog;
    Form* f = host_.screen();
    if (!f) throw StepFailure("an open screen", "none (no 'open' yet)");
    return *f;
  }

  Component& component(Form* dialog, std::string_view name) {
    Form& f = form(dialog);
    // The form's own name is tried first and without regard to case, so a step can address the
    // form itself as well as the components on it.
    if (equalsIgnoreCase(f.name(), name)) return f;
    if (Component* c = f.findComponent(name)) return *c;
    throw StepFailure("component " + std::string(name), "no such component on " + f.name());
  }
  template <class T>
  T& typed(Form* dialog, std::string_view name, const char* kind) {
    Component& c = component(dialog, name);
    if (auto* t = dynamic_cast<T*>(&c)) return *t;
    throw StepFailure(std::string(name) + " to be a " + kind, "another kind of component");
  }
  ClientDataSet& dataSet(std::string_view name) {
    if (ClientDataSet* ds = host_.dataSet(name)) return *ds;
    throw StepFailure("data set " + std::string(name), "no such data set");
  }
  Field& field(std::string_view dotted) {
    // Splits at the first dot: in "Orders.Total" the data set is Orders and the field is Total.
    const auto dot = dotted.find('.');
    ClientDataSet& ds = dataSet(dotted.substr(0, dot));
    Field* f = ds.findField(dotted.substr(dot + 1));
    if (!f) throw StepFailure("field " + std::string(dotted), "no such field");
    return *f;
  }

  void execute(const Step& s, Form* dialog) {
    const std::string& v = s.verb();
    static const char* setUps[] = {"login", "screen", "db", "operator", "server", "caller"};
    // These verbs are passed to the host as whole steps; their words are not interpreted here.
    if (std::find(std::begin(setUps), std::end(setUps), v) != std::end(setUps)) return host_.setUp(s);
    if (v == "open") {
      const auto origin = s.option("origin");
      return host_.open(origin);
    }
    if (v == "activate" || v == "deactivate") return host_.activate(v == "activate");
    if (v == "answer") {
      const std::string& a = s.word(1);
      // Scripts number buttons from 1 and the queue from 0, so "answer button 3" queues 2.
      if (a == "button") return host_.dialogs().queueAnswer(std::stoi(s.word(2)) - 1);
      // The first button is Yes (Sim, OK), the second No (Não, Cancel).
      return host_.dialogs().queueAnswer((a == "yes" || a == "ok") ? 0 : 1);
    }
    if (v == "pick") {
      // "none" queues an empty pick, while a number is passed on as written, without the shift
      // that button numbers get.
      if (s.word(1) == "none") return host_.dialogs().queuePick(std::nullopt);
      return host_.dialogs().queuePick(std::stoi(s.word(1)));
    }
    if (v == "file") {
      // The quotes decide: an unquoted word stands for no file chosen, and a quoted one is a path.
      if (!s.words[1].quoted) return host_.dialogs().queueFile(std::nullopt);
      // A relative path names a file beside the scenario, wherever the runner was started.
      std::filesystem::path path(s.word(1));
      if (path.is_relative() && !script_.file.empty())
        path = std::filesystem::path(script_.file).parent_path() / path;
      return host_.dialogs().queueFile(path.string());
    }
    if (v == "authorize") return host_.queueAuthorization(s.word(1) == "yes");
    if (v == "skip") {
      // Treats the calls made so far as read, so the next 'expect call' or 'expect no call' looks
      // only at later ones.
      callMark_ = host_.calls().size();
      return;
    }
    if (v == "expect") return expect(s, dialog);
    act(s, dialog);
  }

  // Turns a step into one user input on the current form. An unknown verb ends up here too, as
  // execute() passes on what it does not handle, and fails in the last branch.
  void act(const Step& s, Form* dialog) {
    UserInput user(form(dialog));
    const std::string& v = s.verb();
    if (v == "close") {
      user.close();
      return;
    }
    const std::string& x = s.word(1);
    if (v == "focus")
      user.focus(x);
    else if (v == "clear")
      user.clear(x);
    else if (v == "type")
      user.typeText(x, s.word(2));
    else if (v == "key")
      user.key(x, s.word(2));
    else if (v == "click")
      user.click(x);
    else if (v == "tab")
      user.pickTab(x);
    else if (v == "choose")
      user.choose(x, s.word(2));
    else if (v == "column")
      user.gridColumn(x, s.word(2));
    else if (v == "row")
      user.gridRow(x, std::stoi(s.word(2)));
    else if (v == "button")
      user.gridButton(x);
    else
      throw StepFailure("a step to run", "'" + v + "'");
  }

  static void check(bool ok, const std::string& expected, const std::string& found) {
    if (!ok) throw StepFailure(expected, found);
  }

  // Entries of the dialogs log of one of the given kinds, from `from` on.
  std::optional<std::size_t> nextEntry(std::size_t from, std::initializer_list<Kind> kinds) {
    const auto& log = host_.dialogs().log();
    for (std::size_t i = from; i < log.size(); ++i)
      if (std::find(kinds.begin(), kinds.end(), log[i].kind) != kinds.end()) return i;
    return std::nullopt;
  }

  // Takes the next entry of its kind and requires it to have the given text; it does not search
  // further for a match. Messages and questions have separate cursors, so with a question logged
  // before a message the script may expect them in either order.
  void expectShown(const Step& s, Kind kind, std::size_t& cursor) {
    const auto& log = host_.dialogs().log();
    const char* what = kind == Kind::Message ? "message " : "question ";
    const auto at = nextEntry(cursor, {kind});
    check(at.has_value(), std::string(what) + quote(s.word(2)), std::string("no further ") + what);
    cursor = *at + 1;
    // Moves to the end of the log, so a later 'expect no message' counts only what is shown after
    // this expectation.
    shownMark_ = log.size();
    check(log[*at].text == s.word(2), std::string(what) + quote(s.word(2)),
          std::string(what) + quote(log[*at].text));
  }

  std::pair<std::string, std::string> splitMethod(const std::string& name) const {
    return host_.splitMethod(name);
  }
  bool callMatches(const RecordedCall& c, const CallPattern& p) const {
    const auto [object, method] = splitMethod(p.method);
    if (c.object != object || c.method != method) return false;
    // A pattern without parentheses matches whatever the arguments were. One with an empty list
    // matches only a call that had none.
    if (!p.hasArguments) return true;
    if (c.arguments.size() != p.arguments.size()) return false;
    for (std::size_t i = 0; i < p.arguments.size(); ++i)
      if (!argumentMatches(c.arguments[i], p.arguments[i])) return false;
    return true;
  }
  static std::string patternText(const CallPattern& p) {
    std::string out = p.method;
    if (!p.hasArguments) return out;
    out += "(";
    for (std::size_t i = 0; i < p.arguments.size(); ++i) out += (i ? ", " : "") + literalText(p.arguments[i]);
    return out + ")";
  }

  // Dispatches on the word after "expect". Each branch returns when the expectation holds and
  // throws StepFailure with the expected and the found text when it does not; a word no branch
  // knows fails at the end.
  void expect(const Step& s, Form* dialog) {
    const std::string& what = s.word(1);
    auto& dialogs = host_.dialogs();
    const auto& calls = host_.calls();

    if (what == "enabled" || what == "disabled") {
      const bool want = what == "enabled";
      Component& c = component(dialog, s.word(2));
      bool on = false;
      // Menu items and controls are asked separately, each through its own type; a component that
      // is neither cannot answer and fails the step.
      if (auto* m = dynamic_cast<MenuItem*>(&c))
        on = m->enabled();
      else if (auto* ctl = dynamic_cast<Control*>(&c))
        on = ctl->enabled();
      else
        throw StepFailure(s.word(2) + " to be a control or menu item", "another kind of component");
      return check(on == want, s.word(2) + " " + what, on ? "enabled" : "disabled");
    }
    if (what == "visible" || what == "hidden") {
      const bool want = what == "visible";
      Component& c = component(dialog, s.word(2));
      bool on = false;
      if (auto* m = dynamic_cast<MenuItem*>(&c))
        on = m->visible();
      else if (auto* ctl = dynamic_cast<Control*>(&c))
        on = ctl->visible();
      else
        throw StepFailure(s.word(2) + " to be a control or menu item", "another kind of component");
      return check(on == want, s.word(2) + " " + what, on ? "visible" : "hidden");
    }
    if (what == "text") {
      auto& c = typed<Control>(dialog, s.word(2), "control");
      std::string text = c.text();
      // Line breaks at the end of a rich-edit text are ignored, so "abc" matches "abc\n". Breaks
      // inside the text still count, and other controls are compared exactly.
      if (dynamic_cast<DBRichEdit*>(&c))
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      return check(text == s.word(3), "text " + quote(s.word(3)), quote(text));
    }
    if (what == "caption") {
      Component& c = component(dialog, s.word(2));
      // Stays empty for a component that is neither a menu item nor a control, so such a component
      // matches an empty caption.
      std::string caption;
      if (auto* m = dynamic_cast<MenuItem*>(&c))
        caption = m->caption();
      else if (auto* ctl = dynamic_cast<Control*>(&c))
        caption = ctl->caption();
      return check(caption == s.word(3), "caption " + quote(s.word(3)), quote(caption));
    }
    if (what == "hint") {
      const std::string hint = typed<Control>(dialog, s.word(2), "control").hint();
      return check(hint == s.word(3), "hint " + quote(s.word(3)), quote(hint));
    }
    if (what == "checked" || what == "unchecked") {
      const bool on = typed<MenuItem>(dialog, s.word(2), "menu item").checked();
      return check(on == (what == "checked"), s.word(2) + " " + what, on ? "checked" : "unchecked");
    }
    if (what == "items") {
      const auto items = typed<ComboBox>(dialog, s.word(2), "combo box").items();
      std::vector<std::string> want;
      for (std::size_t i = 3; i < s.size(); ++i) want.push_back(s.word(i));
      auto list = [](const std::vector<std::string>& v) {
        std::string out;
        for (const auto& t : v) out += (out.empty() ? "" : " ") + quote(t);
        return out.empty() ? std::string("no items") : out;
      };
      // Order, case and number of items must all agree; naming no items expects an empty list.
      return check(items == want, "items " + list(want), list(items));
    }
    if (what == "focus") {
      const Control* f = form(dialog).focused();
      const std::string name = f ? f->name() : std::string("nothing");
      // The null test comes first, so a control that happens to be called "nothing" is not
      // confused with no focus at all.
      return check(f && equalsIgnoreCase(name, s.word(2)), "focus on " + s.word(2), "focus on " + name);
    }
    if (what == "windowstate") {
      const auto& f = typed<Form>(dialog, s.word(2), "form");
      const std::string state = windowStateName(f.windowState());
      return check(state == s.word(3), "window state " + s.word(3), state);
    }
    if (what == "tab") {
      const auto* page = typed<PageControl>(dialog, s.word(2), "page control").activePage();
      const std::string name = page ? page->name() : std::string("no tab");
      return check(page && equalsIgnoreCase(name, s.word(3)), "tab " + s.word(3), name);
    }
    if (what == "color" || what == "fontcolor") {
      const auto& c = typed<Control>(dialog, s.word(2), "control");
      const auto want = Color::parse(s.word(3));
      // A colour that cannot be parsed is a mistake in the script, so it fails with its own
      // message and not as a mismatch.
      if (!want) throw StepFailure("a colour name or R,G,B", quote(s.word(3)));
      const Color have = what == "color" ? c.color() : c.fontColor();
      return check(have == *want, what + " " + want->toText(), have.toText());
    }
    if (what == "message") return expectShown(s, Kind::Message, messageCursor_);
    if (what == "question") return expectShown(s, Kind::Question, questionCursor_);
    if (what == "no" && s.word(2) == "message") {
      // Questions count as messages here, so an unexpected question fails this step as well.
      const auto at = nextEntry(shownMark_, {Kind::Message, Kind::Question});
      const std::string found = at ? quote(dialogs.log()[*at].text) : std::string();
      shownMark_ = dialogs.log().size();
      // Both cursors skip what this step has covered, so a later expectation cannot be met by an
      // older entry. max() keeps them from moving backwards.
      messageCursor_ = std::max(messageCursor_, shownMark_);
      questionCursor_ = std::max(questionCursor_, shownMark_);
      return check(!at, "no message", "message " + found);
    }
    if (what == "no" && s.word(2) == "call") {
      // Looks at the first call not yet consumed. The call list is indexed only when one exists,
      // since the message text is built even when the check passes.
      return check(callMark_ >= calls.size(), "no call",
                   callMark_ < calls.size() ? callText(calls[callMark_]) : std::string());
    }
    if (what == "progress") {
      const auto& log = dialogs.log();
      // Searches ahead for the given text and passes over other progress entries on the way. The
      // cursor then stands behind the match, so repeated expectations must be met in log order.
      for (std::size_t i = progressCursor_; i < log.size(); ++i)
        if (log[i].kind == Kind::Progress && log[i].text == s.word(2)) {
          progressCursor_ = i + 1;
          return;
        }
      std::string shown;
      for (std::size_t i = progressCursor_; i < log.size(); ++i)
        if (log[i].kind == Kind::Progress) shown += (shown.empty() ? "" : ", ") + quote(log[i].text);
      throw StepFailure("progress " + quote(s.word(2)),
                        shown.empty() ? std::string("no progress window") : shown);
    }
    if (what == "state") {
      const std::string state = dataSetStateName(dataSet(s.word(2)).state());
      return check(state == s.word(3), "state " + s.word(3), state);
    }
    if (what == "field") {
      const Literal want = literalOf(s.words[3]);
      const Variant& have = field(s.word(2)).value();
      return check(valueMatches(have, want), s.word(2) + " " + literalText(want), valueText(have));
    }
    if (what == "display") {
      const std::string text = field(s.word(2)).displayText();
      return check(text == s.word(3), "display " + quote(s.word(3)), quote(text));
    }
    if (what == "rows") {
      const ClientDataSet& ds = dataSet(s.word(2));
      // A data set that is not active counts as having 0 rows, so a script can expect that without
      // opening it.
      const int rows = ds.active() ? ds.recordCount() : 0;
      return check(std::to_string(rows) == s.word(3), s.word(3) + " rows", std::to_string(rows) + " rows");
    }
    if (what == "current") {
      ClientDataSet& ds = dataSet(s.word(2));
      const Literal want = literalOf(s.words[4]);
      Field* f = ds.findField(s.word(3));
      if (!f) throw StepFailure("field " + s.word(3), "no such field in " + s.word(2));
      return check(valueMatches(f->value(), want), s.word(3) + " " + literalText(want),
                   valueText(f->value()));
    }
    if (what == "call") {
      const CallPattern p = parseCallPattern(s.restAfter(1));
      check(callMark_ < calls.size(), "call " + patternText(p), "no further call");
      // Consumes the call before comparing it: consecutive 'expect call' steps must name the calls
      // one after another without gaps, unless a 'skip' comes between them.
      const RecordedCall& c = calls[callMark_++];
      return check(callMatches(c, p), "call " + patternText(p), "call " + callText(c));
    }
    if (what == "calls") {
      for (std::size_t i = 2; i < s.size(); ++i) {
        // hasArguments is not set, so the short form checks objects, methods and their order but
        // not the arguments.
        CallPattern p;
        p.method = s.word(i);
        check(callMark_ < calls.size(), "call " + p.method, "no further call");
        const RecordedCall& c = calls[callMark_++];
        check(callMatches(c, p), "call " + p.method, "call " + callText(c));
      }
      return;
    }
    if (what == "called") {
      const CallPattern p = parseCallPattern(s.restAfter(1));
      // Searches all recorded calls and leaves callMark_ alone, so it neither depends on nor
      // disturbs the ordered expectations.
      for (const auto& c : calls)
        if (callMatches(c, p)) return;
      std::string made;
      // On failure the calls of the same method on whichever object are listed, which shows
      // whether the object or the arguments differed.
      for (const auto& c : calls)
        if (splitMethod(p.method).second == c.method) made += (made.empty() ? "" : ", ") + callText(c);
      throw StepFailure("a call " + patternText(p), made.empty() ? std::string("none of that method") : made);
    }
    if (what == "column") {
      const Field* f = typed<DBGrid>(dialog, s.word(2), "grid").selectedField();
      const std::string name = f ? f->name() : std::string("no column");
      return check(f && equalsIgnoreCase(name, s.word(3)), "column " + s.word(3), name);
    }
    if (what == "columns") {
      const auto fields = typed<DBGrid>(dialog, s.word(2), "grid").columnFields();
      // The wanted names start at the fourth word, behind "expect", "columns" and the grid's name.
      std::vector<std::string> want(s.words.size() - 3);
      std::transform(s.words.begin() + 3, s.words.end(), want.begin(), [](const Word& w) { return w.text; });
      auto join = [](const std::vector<std::string>& v) {
        std::string out;
        for (const auto& t : v) out += (out.empty() ? "" : " ") + t;
        return out;
      };
      // Compares both lists in upper case: the order of the columns matters, the case of their
      // names does not.
      return check(upperCase(join(fields)) == upperCase(join(want)), "columns " + join(want), join(fields));
    }
    if (what == "sent") return expectSent(s);
    if (what == "report") return expectReport(s);
    if (what == "draw") {
      auto& grid = typed<DBGrid>(dialog, s.word(2), "grid");
      const PaintedCell cell = grid.paintCell(std::stoi(s.word(3)), s.word(4));
      // Options from the sixth word on are written key=value and checked one by one, so a step can
      // test just the text or just a colour of the cell.
      for (std::size_t i = 5; i < s.size(); ++i) {
        const std::string& opt = s.word(i);
        const auto eq = opt.find('=');
        const std::string key = opt.substr(0, eq), value = opt.substr(eq + 1);
        if (key == "text") {
          check(cell.text == value, "drawn text " + quote(value), quote(cell.text));
        } else {
          const auto want = Color::parse(value);
          if (!want) throw StepFailure("a colour name or R,G,B", quote(value));
          const Color have = key == "color" ? cell.color : cell.fontColor;
          check(have == *want, "drawn " + key + " " + want->toText(), have.toText());
        }
      }
      return;
    }
    throw StepFailure("an expectation", "'" + what + "'");
  }

  void expectSent(const Step& s) {
    const auto& calls = host_.calls();
    const auto [object, method] = splitMethod(s.word(2));
    const RecordedCall* last = nullptr;
    for (const auto& c : calls)
      if (c.object == object && c.method == method) last = &c;
    if (!last) throw StepFailure("a call of " + s.word(2), "none");
    const Literal want = literalOf(s.words[4]);
    std::string seen;
    for (const auto& arg : last->arguments) {
      if (arg.kind() != VariantKind::Packet) continue;
      const DataPacket& p = arg.packetRef();
      const int index = p.fieldIndex(s.word(3));
      // A call may carry several packets; those without the field are passed over.
      if (index < 0) continue;
      for (const auto& row : p.rows) {
        // Only rows marked as updated or inserted are considered, so a value that merely sits in
        // some other row of the packet does not satisfy the step. One matching row is enough.
        if (row.kind != RowKind::Updated && row.kind != RowKind::Inserted) continue;
        const Variant& v = row.values.at(static_cast<std::size_t>(index));
        if (valueMatches(v, want)) return;
        seen += (seen.empty() ? "" : ", ") + valueText(v);
      }
    }
    throw StepFailure(s.word(3) + " " + literalText(want) + " in the packet sent to " + s.word(2),
                      seen.empty() ? std::string("no changed row with that field") : seen);
  }

  void expectReport(const Step& s) {
    const auto& log = host_.dialogs().log();
    const ReportRun* last = nullptr;
    for (const auto& e : log)
      if (e.kind == Kind::Report && equalsIgnoreCase(e.report.report, s.word(2))) last = &e.report;
    if (!last) throw StepFailure("a run of report " + s.word(2), "none");
    const Variant* value = nullptr;
    for (const auto& [name, v] : last->parameters)
      if (equalsIgnoreCase(name, s.word(3))) value = &v;
    // Without quotes the word means that the parameter was not passed; "unset" in quotes is
    // compared as an ordinary text.
    const bool wantUnset = !s.words[4].quoted && s.word(4) == "unset";
    if (wantUnset) return check(!value, s.word(3) + " unset", value ? valueText(*value) : std::string());
    // Has to come before the comparison below, which dereferences the pointer. A parameter passed
    // as null is still set and can be matched with null.
    check(value != nullptr, s.word(3) + " " + literalText(literalOf(s.words[4])), "unset");
    check(valueMatches(*value, literalOf(s.words[4])), s.word(3) + " " + literalText(literalOf(s.words[4])),
          valueText(*value));
  }

  const Script& script_;
  ScenarioHost& host_;
  std::size_t callMark_ = 0;
  std::size_t messageCursor_ = 0;
  std::size_t questionCursor_ = 0;
  std::size_t shownMark_ = 0;
  std::size_t progressCursor_ = 0;
};

}  // namespace

// Splits at the last dot, so "A.B.Save" gives object "A.B" and method "Save". A bare method name
// belongs to the host's default server object.
std::pair<std::string, std::string> ScenarioHost::splitMethod(const std::string& name) const {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {defaultServerObject(), name};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

ScenarioResult runScenario(const Script& script, ScenarioHost& host) { return Runner(script, host).run(); }

// Returns the result and also fills line with a one-line summary for the caller to print.
// malformed marks a file that could not be read or parsed, as opposed to a scenario that ran and
// failed.
ScenarioResult runScenarioFile(const std::string& path, ScenarioHost& host, std::string& line) {
  std::ifstream in(path, std::ios::binary);
  ScenarioResult result;
  if (!in) {
    result.passed = false;
    result.malformed = true;
    result.message = "cannot read the file";
    line = "FAILED " + path + ":0 " + result.message;
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    const Script script = parseScript(text.str(), path);
    // Failures while running come back inside the result, so the handler below deals with errors
    // from parsing.
    result = runScenario(script, host);
  } catch (const ScenarioSyntaxError& e) {
    result.passed = false;
    result.malformed = true;
    result.line = e.line();
    result.message = e.what();
  }
  line = result.passed ? "ok " + path
                       : "FAILED " + path + ":" + std::to_string(result.line) + " " + result.message;
  return result;
}

}  // namespace dlv::forms::scenario
