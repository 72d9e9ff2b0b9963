/*
 * Reads the command line into HostOptions and writes the help and the manual page. Two tables,
 * kModes and kOptions, drive all three, so a new row is parsed and documented at once. The parser
 * finds the mode first, because its bit decides which options are known, and then lets each
 * option's apply function store the value. Failures come back as false with the reason in why.
 */
#include "host/host_options.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/plugin_loader.h"
#include "platform/http.h"

namespace vardle {

namespace {

// One bit per mode, so that an option can name the modes it belongs to as a mask, such as kServe |
// kWindow.
enum Mode : unsigned {
    kCall = 1,
    kRepl = 2,
    kServe = 4,
    kWindow = 8,
    kMetrics = 16,
    // A new mode's bit has to be added here too, or the options meant for every mode, --help among
    // them, are unknown in it.
    kEvery = kCall | kRepl | kServe | kWindow | kMetrics,
};

// A mode as the parser and the help see it. operands is an empty string, not null, for a mode that
// takes none, since synopsis reads its first character.
struct ModeEntry {
    const char* name;
    Mode bit;
    const char* operands;  // after the options
    const char* summary;
};

// The order here is the order in the help and the manual page. The parser also compares with the
// name "call" in its own code, so renaming that row means changing the parser.
constexpr ModeEntry kModes[] = {
    {"call", kCall, "OPERATION [ARG...]",
     "Runs one operation of the core and prints its result as JSON. Each ARG is read as JSON, "
     "or taken as text when it isn't."},
    {"repl", kRepl, "",
     "Reads one JSON request a line on standard input and answers each with one line, after "
     "the event lines it caused (docs/repl.md)."},
    {"serve", kServe, "",
     "Serves the widget's page on loopback for a browser and prints the address to open, "
     "which carries this start's secret."},
    {"window", kWindow, "",
     "Shows the widget's page in a window of its own on the desktop (GTK, WebKitGTK)."},
    {"metrics", kMetrics, "",
     "Serves the core's figures at /metrics for a Prometheus scraper and prints the "
     "address."},
};

using Apply = bool (*)(HostOptions&, const std::string& value, std::string& why);

// An option and how it is stored. value decides whether the parser takes the next argument, and a
// flag's apply gets an empty text. An apply that returns false must have set why, as the parser
// passes it on unchanged.
struct OptionEntry {
    const char* name;
    unsigned modes;
    const char* value;  // the value's name; nullptr for a flag
    const char* help;
    Apply apply;
};

// Returns true so that an apply function for plain text, which can't fail, is a single expression.
bool setText(std::string& into, const std::string& value) {
    into = value;
    return true;
}

// Help and manual page list the options in this order. The texts are wrapped or escaped when
// printed, so they are written here as plain sentences without line breaks.
constexpr OptionEntry kOptions[] = {
    {"--machine", kEvery, "FILE",
     "Runs on the machine described in FILE (docs/machine.md) instead of this one; without "
     "--home it gets a fresh home folder.",
     [](HostOptions& o, const std::string& v, std::string&) { return setText(o.machineFile, v); }},
    {"--home", kEvery, "DIR", "The user's home folder (default: $HOME).",
     [](HostOptions& o, const std::string& v, std::string&) { return setText(o.home, v); }},
    {"--bundle", kEvery, "DIR",
     "The plug-in bundle (default: bundle/vardleCore.bundle beside the program, else "
     "the package's /usr/lib/vardle/vardleCore.bundle).",
     [](HostOptions& o, const std::string& v, std::string&) { return setText(o.bundlePath, v); }},
    {"--proc", kEvery, "DIR", "The real machine's /proc tree (default: /proc).",
     [](HostOptions& o, const std::string& v, std::string&) { return setText(o.procRoot, v); }},
    {"--sys", kEvery, "DIR", "The real machine's /sys tree (default: /sys).",
     [](HostOptions& o, const std::string& v, std::string&) { return setText(o.sysRoot, v); }},
    {"--maker-server", kEvery, "URL",
     "The maker's web server, http[s]://host[:port], for the external address and the update "
     "check.",
     [](HostOptions& o, const std::string& v, std::string& why) {
         // The parsed result is stored even when it is empty, and its presence then serves as the
         // return value.
         o.makerServer = parseServerSetting(v);
         if (!o.makerServer) why = "--maker-server takes http://host[:port] or https://host[:port]";
         return o.makerServer.has_value();
     }},
    {"--widget", kServe | kWindow, "DIR",
     "The widget folder the page is served from (default: the installed widget, "
     "Library/Widgets/vardle2.wdgt in the home, where the package's widget is copied at "
     "the first start).",
     [](HostOptions& o, const std::string& v, std::string&) { return setText(o.widgetFolder, v); }},
    {"--verbose", kServe | kWindow, nullptr,
     "Writes every event line (programs started, pages opened, ...) to standard error.",
     [](HostOptions& o, const std::string&, std::string&) { return o.verbose = true; }},
    {"--port", kServe, "N", "The loopback port to serve on, 0 to 65535 (default: 0, any free one).",
     [](HostOptions& o, const std::string& v, std::string& why) {
         char* end = nullptr;
         long n = std::strtol(v.c_str(), &end, 10);
         // The empty text needs its own test: strtol gives 0 for it and leaves end at the
         // terminator, as if a number had been read. "80x" is refused because end stops at the x,
         // and "70000" by the range. A number too large for long is clamped to the limit and fails
         // the range as well.
         if (v.empty() || *end || n < 0 || n > 65535) {
             why = "--port takes a number from 0 to 65535";
             return false;
         }
         o.port = static_cast<int>(n);
         return true;
     }},
    {"--open", kServe, nullptr, "Opens the address in the user's browser.",
     [](HostOptions& o, const std::string&, std::string&) { return o.openBrowser = true; }},
    {"--hold-clock", kServe, nullptr,
     "Holds a described machine's clock: it moves only when told (the bridge's advance "
     "request), not with the wall clock.",
     [](HostOptions& o, const std::string&, std::string&) { return o.holdClock = true; }},
    {"--control", kWindow, nullptr,
     "Takes requests for the window on standard input, one JSON line each (docs/window.md); "
     "the answers and every event line go to standard error.",
     [](HostOptions& o, const std::string&, std::string&) { return o.control = true; }},
    {"--listen", kMetrics, "ADDR:PORT", "Where to serve the figures (default: 127.0.0.1:9747).",
     [](HostOptions& o, const std::string& v, std::string&) { return setText(o.listen, v); }},
    {"--token-file", kMetrics, "FILE",
     "The bearer token a scraper must send, read from FILE; needed off loopback.",
     [](HostOptions& o, const std::string& v, std::string&) { return setText(o.tokenFile, v); }},
    {"--help", kEvery, nullptr, "Prints this help and exits.",
     [](HostOptions& o, const std::string&, std::string&) { return o.help = true; }},
};

const ModeEntry* findMode(const std::string& name) {
    for (auto& m : kModes)
        if (name == m.name) return &m;
    return nullptr;
}

// An option of another mode counts as not found, so --port after call is reported as unknown.
const OptionEntry* findOption(const std::string& name, Mode mode) {
    for (auto& o : kOptions)
        if (name == o.name && (o.modes & mode)) return &o;
    return nullptr;
}

std::string synopsis(const ModeEntry& m) {
    std::string line = std::string("vardle-host ") + m.name + " [OPTION...]";
    if (*m.operands) line += std::string(" ") + m.operands;
    return line;
}

// The option as it is typed, such as "--port N", or the bare name for a flag.
std::string optionWords(const OptionEntry& o) {
    return o.value ? std::string(o.name) + " " + o.value : std::string(o.name);
}

// Text wrapped to width, each line after the first indented.
std::string wrap(const std::string& text, size_t indent, size_t width = 79) {
    // Reading by words folds any run of blanks into one space, so spacing in the text has no
    // effect.
    std::istringstream words(text);
    std::string out, word;
    // The caller has already written up to the indent on the first line, so counting starts there
    // and not at 0.
    size_t column = indent;
    bool first = true;
    while (words >> word) {
        // The 1 is the space before the word. At column 70, a word of 8 letters ends at 79 and
        // stays, while one of 9 moves to the next line. The first word never breaks, so a long one
        // doesn't leave an empty line before it.
        if (!first && column + 1 + word.size() > width) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
    }
    return out;
}

// Writes the mode's summary and then its options in two columns: words from column 4, help from
// column 24.
void modeHelp(std::ostringstream& out, const ModeEntry& m) {
    out << "    " << wrap(m.summary, 4) << "\n";
    for (auto& o : kOptions) {
        if (!(o.modes & m.bit)) continue;
        std::string words = optionWords(o);
        out << "    " << words;
        // 4 columns of margin and 20 for the words make the 24 that wrap is given below. "--port
        // N" has 8 characters and gets 12 blanks. Words of 20 or more would leave no gap, so their
        // help starts on the next line. The three numbers have to change together.
        if (words.size() < 20)
            out << std::string(20 - words.size(), ' ');
        else
            out << "\n" << std::string(24, ' ');
        out << wrap(o.help, 24) << "\n";
    }
}

// A text as roff takes it: a leading dot or quote would be read as a request, a backslash as
// an escape, a hyphen as a break point.
std::string roff(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // Roff looks for requests only at the start of a line, so checking the first character is
    // enough for text without line breaks. "\&" prints nothing but keeps the dot or quote from
    // being first.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

}  // namespace

// Fills o from the command line, later options overriding earlier ones and the defaults. On false,
// why holds the reason and o may be partly filled, so it shouldn't be used to run a mode.
bool parseHostOptions(int argc, char** argv, HostOptions& o, std::string& why) {
    if (argc < 2) {
        why = "no mode given";
        return false;
    }
    std::string first = argv[1];
    // These two stand in place of a mode and return before any default is set, so they work
    // without HOME and leave o.mode as it was.
    if (first == "--help") {
        o.help = true;
        return true;
    }
    if (first == "--manpage") {
        o.manpage = true;
        return true;
    }
    const ModeEntry* mode = findMode(first);
    if (!mode) {
        why = "unknown mode " + first;
        return false;
    }
    o.mode = mode->name;
    // The defaults are set before the loop so that --home and --bundle can replace them.
    if (const char* h = std::getenv("HOME")) o.home = h;
    bool homeGiven = false;
    o.bundlePath = defaultBundlePath();
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // This test comes before the one for options, so in "call --home /h f --help" the --help
        // goes to f as an argument. The host's own options must stand before the operation.
        if (!o.operation.empty()) {
            o.arguments.push_back(a);  // everything after the operation is its arguments
            continue;
        }
        // True only for a leading "--". A word such as "-x" is therefore no option: call takes it
        // as the operation, and other modes refuse it.
        if (a.rfind("--", 0) == 0) {
            const OptionEntry* option = findOption(a, mode->bit);
            if (!option) {
                why = "unknown option " + a;
                return false;
            }
            std::string value;
            if (option->value) {
                if (i + 1 >= argc) {
                    why = a + " needs a value";
                    return false;
                }
                // The next argument is taken whatever it looks like, even with a leading "--", and
                // the increment keeps the loop from reading it again.
                value = argv[++i];
            }
            if (!option->apply(o, value, why)) return false;
            // o.home may already hold $HOME, so its content can't show whether the option was
            // given.
            if (a == "--home") homeGiven = true;
        } else if (o.mode == "call") {
            o.operation = a;
        } else {
            why = "unexpected argument " + a;
            return false;
        }
    }
    // Help is answered before the checks below, so "call --help" needs neither an operation nor a
    // home folder.
    if (o.help) return true;
    if (o.mode == "call" && o.operation.empty()) {
        why = "call needs an operation";
        return false;
    }
    // A described machine without --home gets a fresh home; the real one uses $HOME.
    if (!homeGiven && !o.machineFile.empty()) o.home.clear();
    // Only the real machine is refused without a home. With a machine file, the empty home is left
    // for the caller to replace.
    if (o.home.empty() && o.machineFile.empty()) {
        why = "no home folder: set HOME or give --home";
        return false;
    }
    return true;
}

// Gives the help of one mode, or of all modes when the name is empty or unknown.
std::string helpText(const std::string& mode) {
    std::ostringstream out;
    if (const ModeEntry* only = findMode(mode)) {
        out << "usage: " << synopsis(*only) << "\n";
        modeHelp(out, *only);
        return out.str();
    }
    out << "usage: vardle-host MODE [OPTION...]\n"
        << "       vardle-host --help | --manpage\n\n"
        << "The widget layer of vardleCore: it loads the plug-in and runs it in a mode.\n\n"
        << "modes:\n";
    for (auto& m : kModes) {
        out << "  " << synopsis(m) << "\n";
        modeHelp(out, m);
    }
    out << "\nvardle-host MODE --help shows one mode alone.\n";
    return out.str();
}

// Builds the manual page as roff source. Names, summaries and option texts come from the tables
// and pass through roff where they need escaping; the fixed parts are written with their escapes
// in place.
std::string manualPage() {
    std::ostringstream out;
    out << ".TH VARDLE\\-HOST 1\n"
        << ".SH NAME\n"
        << "vardle\\-host \\- the widget layer of the vardleCore system-monitor plug-in\n"
        << ".SH SYNOPSIS\n";
    // Without .br, roff would run the synopsis lines together into one paragraph.
    for (auto& m : kModes) out << ".B " << roff(synopsis(m)) << "\n.br\n";
    out << ".B vardle\\-host \\-\\-help\n.br\n"
        << ".B vardle\\-host \\-\\-manpage\n.br\n"
        << ".SH DESCRIPTION\n"
        << "vardle\\-host loads the plug-in bundle, makes one core object per open page and "
           "carries the page's calls to it. A described machine (\\fB\\-\\-machine\\fR) keeps "
           "its own clock and records everything done to the outside as events.\n"
        << "\\fB\\-\\-manpage\\fR prints this page.\n"
        << ".SH MODES\n";
    for (auto& m : kModes) {
        out << ".SS " << m.name << "\n" << roff(m.summary) << "\n";
        for (auto& o : kOptions) {
            if (!(o.modes & m.bit)) continue;
            // .TP makes the next line the tag and the text after it the indented body, so exactly
            // one line may stand between it and the help. .BI sets its arguments in bold and
            // italic by turns, and the quotes keep the blank after the option's name inside the
            // bold part.
            out << ".TP\n";
            if (o.value)
                out << ".BI \"" << roff(o.name) << " \" " << roff(o.value) << "\n";
            else
                out << ".B " << roff(o.name) << "\n";
            out << roff(o.help) << "\n";
        }
    }
    // From here on the text is fixed and follows no table: exit codes and paths have to be kept in
    // step with the program by hand.
    out << ".SH EXIT STATUS\n"
        << "0 when the mode ended normally; 1 when something it needs failed (the plug-in, a "
           "port); 2 for a command line it can't use, which is answered with the help.\n"
        << ".SH FILES\n"
        << ".TP\n.I ~/Library/Logs/vardle2.log\nThe page's log file.\n"
        << ".TP\n.I ~/Library/Caches/vardle2\nThe icon cache.\n"
        << ".TP\n.I ~/Library/Widgets/vardle2.wdgt\nThe installed widget.\n";
    return out.str();
}

}  // namespace vardle
