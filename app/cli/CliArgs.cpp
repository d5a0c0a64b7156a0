/*
 * Turns the argument list into a TParseResult. TParser reads the arguments through
 * TArgumentReader, which splits "--name=value" and hands out option values. Each option is looked
 * up in a fixed table, whose reader member fills TCliArgs and its request. Errors go through Fail,
 * which keeps only the first. After the scan, a help request replaces everything; otherwise the
 * combination of command, files and conversion-only options is checked. ParseClipRange serves
 * --clip, and UsageText builds the help.
 */
#include "app/cli/CliArgs.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/cli/ChoiceNames.h"
#include "platform/StrUtils.h"
#include "profiles/ProfileCatalogue.h"

namespace kx::cli {
namespace {

// Empty text does not count as digits, so an empty value fails SmallNumber.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// At most six digits keeps std::stoi far inside int's range. "0" and leading zeros pass, so
// callers check the range themselves.
std::optional<int> SmallNumber(std::string_view text) {
    if (!AllDigits(text) || text.size() > 6)
        return std::nullopt;
    return std::stoi(std::string(text));
}

// Walks the arguments, handing out option values. Every read is bounded by
// the argument count; an inline value ("--name=value") belongs to the
// argument it came with and is dropped when the next argument is read.
class TArgumentReader {
public:
    explicit TArgumentReader(const std::vector<std::string>& arguments) : args_(arguments) {}

    bool AtEnd() const { return next_ >= args_.size(); }
    // The next argument as given; call only when not AtEnd().
    std::string Next() {
        // A value split from the previous argument is dropped here, so it cannot become the value
        // of a later option.
        inlineValue_.reset();
        return args_[next_++];
    }
    // "--name=value" (a name of at least one character) becomes "--name", the
    // value kept for Value(); any other argument is returned as it is.
    std::string SplitInlineValue(std::string arg) {
        const size_t equals = arg.find('=');
        // "equals > 2" leaves "--=x" whole. Single-dash forms such as "-p=3" are never split, so
        // they reach the option lookup unchanged.
        if (StartsWith(arg, "--") && equals != std::string::npos && equals > 2) {
            inlineValue_ = arg.substr(equals + 1);
            arg.resize(equals);
        }
        return arg;
    }
    // The inline value, else the next argument; none when the list has ended.
    std::optional<std::string> Value() {
        if (inlineValue_)
            return std::exchange(inlineValue_, std::nullopt);
        if (AtEnd())
            return std::nullopt;
        return args_[next_++];
    }
    // A "--name=value" whose option takes no value.
    bool HasStrayValue() const { return inlineValue_.has_value(); }
    void DropStrayValue() { inlineValue_.reset(); }

private:
    const std::vector<std::string>& args_;
    size_t next_ = 0;
    std::optional<std::string> inlineValue_;
};

class TParser;

// One option of the command line: its names, whether it takes a value, whether
// only a conversion takes it, and what reading it does.
struct TOptionSpec {
    // An empty string, never null, so FindOption can test its first character.
    const char* ShortName; // empty when it has none
    const char* LongName;
    bool TakesValue;
    bool ConversionOnly;
    bool (TParser::*Read)(const std::string& name);
};

class TParser {
public:
    explicit TParser(const std::vector<std::string>& arguments) : reader_(arguments) {}

    TParseResult Parse();

private:
    static const TOptionSpec* FindOption(const std::string& name);
    void Option(const TOptionSpec* option, const std::string& name);
    // The options, one reader each.
    bool Help(const std::string&);
    bool ListProfiles(const std::string& name);
    bool ShowProfile(const std::string& name);
    bool Info(const std::string& name);
    bool Profile(const std::string& name);
    bool Out(const std::string& name);
    bool Set(const std::string& name);
    bool HorizontalFlip(const std::string&);
    bool VerticalFlip(const std::string&);
    bool Negative(const std::string&);
    bool Clip(const std::string& name);
    bool Overwrite(const std::string&);
    bool AcceptDamaged(const std::string&);
    bool DryRun(const std::string&);
    bool Jobs(const std::string& name);
    bool Threads(const std::string& name);
    bool Json(const std::string&);
    bool Verbose(const std::string&);
    // "auto" (0) or a count from 1 to `most`.
    bool CountValue(const std::string& name, int most, int& count);
    bool SetCommand(TCliCommand command, const std::string& name);
    bool ProfileValue(const std::string& name, int& profile);
    std::optional<std::string> RequiredValue(const std::string& name);
    bool Fail(std::string error) {
        if (result_.Error.empty())
            result_.Error = std::move(error);
        return false;
    }
    bool CheckCombination();

    TArgumentReader reader_;
    TParseResult result_;
    // A reference into result_, so all the readers write lands in the returned result. It must be
    // declared after result_.
    TCliArgs& args_ = result_.Args;
    bool commandGiven_ = false;
    bool help_ = false;
    bool profileGiven_ = false;
    // CheckCombination names this when the command is not a conversion. For example,
    // "--list-profiles -o x" fails with "-o applies to a conversion (-p N FILE...) only".
    std::string conversionOption_; // the first option that only a conversion takes
};

std::optional<std::string> TParser::RequiredValue(const std::string& name) {
    std::optional<std::string> value = reader_.Value();
    if (!value)
        Fail(name + " needs a value");
    return value;
}

bool TParser::SetCommand(TCliCommand command, const std::string& name) {
    // Repeating the same command passes, so "--info a --info b" collects both files. Only two
    // different commands clash.
    if (commandGiven_ && args_.Command != command)
        return Fail(name + " cannot be combined with another command");
    commandGiven_ = true;
    args_.Command = command;
    return true;
}

bool TParser::ProfileValue(const std::string& name, int& profile) {
    const std::optional<std::string> text = RequiredValue(name);
    if (!text)
        return false;
    // A second profile would silently replace the first.
    if (profileGiven_)
        return Fail(name + " repeats the profile: give one profile only");
    profileGiven_ = true;
    const std::optional<int> number = SmallNumber(*text);
    // A number the catalogue gives no caption counts as an unknown profile.
    if (!number || ProfileCaption(*number).empty())
        return Fail("unknown profile '" + *text + "' (see --list-profiles)");
    profile = *number;
    return true;
}

const TOptionSpec* TParser::FindOption(const std::string& name) {
    using P = TParser;
    static const TOptionSpec options[] = {
        {"-h", "--help", false, false, &P::Help},
        {"", "--list-profiles", false, false, &P::ListProfiles},
        {"", "--show-profile", true, false, &P::ShowProfile},
        {"", "--info", true, false, &P::Info},
        {"-p", "--profile", true, false, &P::Profile},
        {"-o", "--out", true, true, &P::Out},
        {"", "--set", true, true, &P::Set},
        {"", "--hflip", false, true, &P::HorizontalFlip},
        {"", "--vflip", false, true, &P::VerticalFlip},
        {"", "--negative", false, true, &P::Negative},
        {"", "--clip", true, true, &P::Clip},
        {"", "--overwrite", false, true, &P::Overwrite},
        {"", "--accept-damaged", false, true, &P::AcceptDamaged},
        {"", "--dry-run", false, true, &P::DryRun},
        {"-j", "--jobs", true, true, &P::Jobs},
        {"", "--threads", true, true, &P::Threads},
        {"", "--json", false, false, &P::Json},
        {"-v", "--verbose", false, false, &P::Verbose},
    };
    for (const TOptionSpec& option : options)
        if (name == option.LongName || (*option.ShortName != 0 && name == option.ShortName))
            return &option;
    return nullptr;
}

void TParser::Option(const TOptionSpec* option, const std::string& name) {
    if (option == nullptr) {
        Fail("unknown option '" + name + "'");
        return;
    }
    // Recorded before the reader runs, so even a conversion-only option whose value fails is the
    // one named later.
    if (option->ConversionOnly && conversionOption_.empty())
        conversionOption_ = name;
    (this->*option->Read)(name);
}

bool TParser::Help(const std::string&) {
    help_ = true;
    return true;
}

bool TParser::ListProfiles(const std::string& name) {
    return SetCommand(ccListProfiles, name);
}

bool TParser::ShowProfile(const std::string& name) {
    return SetCommand(ccShowProfile, name) && ProfileValue(name, args_.Profile);
}

bool TParser::Info(const std::string& name) {
    const std::optional<std::string> file = RequiredValue(name);
    if (file)
        args_.Files.push_back(*file);
    // The file is stored before the command is checked. Plain arguments also land in Files, so
    // "--info a b" lists both.
    return file && SetCommand(ccInfo, name);
}

bool TParser::Profile(const std::string& name) {
    if (!SetCommand(ccConvert, name) || !ProfileValue(name, args_.Profile))
        return false;
    // args_.Profile is what the command works on; the request keeps its own copy, which otherwise
    // stays at its default.
    args_.Request.Profile = args_.Profile;
    return true;
}

bool TParser::Out(const std::string& name) {
    const std::optional<std::string> folder = RequiredValue(name);
    if (!folder || folder->empty())
        return Fail(name + " needs a folder");
    args_.Request.OutputFolder = *folder;
    args_.OutputFolderGiven = true;
    return true;
}

bool TParser::Set(const std::string& name) {
    const std::optional<std::string> setting = RequiredValue(name);
    if (!setting)
        return false;
    const size_t equals = setting->find('=');
    // Only the list name is lowered, so "--set VB=768" names list vb while the value keeps its
    // case. Without an equals sign, substr takes the whole text.
    const std::string list = LowerCase(setting->substr(0, equals));
    // Both "vb" and "vb=" fail: a value must follow the equals sign.
    if (equals == std::string::npos || equals + 1 == setting->size())
        return Fail("--set needs LIST=VALUE, for example --set vb=768");
    if (!ChoiceBoxByName(list))
        return Fail("--set: unknown list '" + list + "' (lists: " + ChoiceListNamesText() + ")");
    args_.Request.Choices.push_back({list, setting->substr(equals + 1)});
    return true;
}

bool TParser::HorizontalFlip(const std::string&) {
    args_.Request.Filters[vfHorizontalFlip] = true;
    return true;
}

bool TParser::VerticalFlip(const std::string&) {
    args_.Request.Filters[vfVerticalFlip] = true;
    return true;
}

bool TParser::Negative(const std::string&) {
    args_.Request.Filters[vfNegative] = true;
    return true;
}

bool TParser::Clip(const std::string& name) {
    const std::optional<std::string> range = RequiredValue(name);
    if (!range)
        return false;
    // ParseClipRange writes the fields only on success, so a bad range leaves the request's fields
    // untouched.
    if (!ParseClipRange(*range, args_.Request.ClipFields))
        return Fail("--clip needs HH:MM:SS-HH:MM:SS, for example --clip 00:00:10-00:00:40");
    args_.Request.HasClip = true;
    return true;
}

bool TParser::Overwrite(const std::string&) {
    args_.Request.ExistingFile = efOverwrite;
    return true;
}

bool TParser::AcceptDamaged(const std::string&) {
    args_.AcceptDamaged = true;
    return true;
}

bool TParser::DryRun(const std::string&) {
    args_.Request.DryRun = true;
    return true;
}

bool TParser::CountValue(const std::string& name, int most, int& count) {
    const std::optional<std::string> text = RequiredValue(name);
    if (!text)
        return false;
    // "auto" becomes 0, the request's automatic count. Any other text must lie between 1 and
    // `most`, so "0" is refused. For example, "-j 11" fails with "-j needs a number from 1 to 10,
    // or auto".
    const std::optional<int> number = *text == "auto" ? 0 : SmallNumber(*text);
    if (!number || (*text != "auto" && (*number < 1 || *number > most)))
        return Fail(Format("%s needs a number from 1 to %d, or auto", name.c_str(), most));
    count = *number;
    return true;
}

bool TParser::Jobs(const std::string& name) {
    // 10 is also the cap TRunner puts on the automatic job count.
    return CountValue(name, 10, args_.Request.Jobs);
}

bool TParser::Threads(const std::string& name) {
    if (!CountValue(name, 64, args_.Request.Threads))
        return false;
    // ThreadsGiven tells an explicit "auto" apart from no option, since both leave Threads at 0.
    args_.ThreadsGiven = true;
    return true;
}

bool TParser::Json(const std::string&) {
    args_.Json = true;
    return true;
}

bool TParser::Verbose(const std::string&) {
    args_.Verbose = true;
    return true;
}

bool TParser::CheckCombination() {
    if (!commandGiven_) {
        // Files without a command mean a conversion missing its -p, hence the hint.
        if (!args_.Files.empty())
            return Fail("which profile? Give -p N (see --list-profiles)");
        return Fail("nothing to do");
    }
    if (args_.Command != ccConvert && !conversionOption_.empty())
        return Fail(conversionOption_ + " applies to a conversion (-p N FILE...) only");
    if (args_.Command == ccListProfiles || args_.Command == ccShowProfile) {
        if (!args_.Files.empty())
            return Fail("unexpected argument '" + args_.Files.front() + "'");
    }
    if (args_.Command == ccConvert) {
        if (args_.Files.empty())
            return Fail("no file to convert");
        // "--clip" with two or more files fails here.
        if (args_.Request.HasClip && args_.Files.size() > 1)
            return Fail("--clip takes one file only");
        // Only a conversion that passed these checks copies its files into the request.
        args_.Request.Files = args_.Files;
    }
    return true;
}

TParseResult TParser::Parse() {
    bool optionsEnded = false; // after "--" every argument is a file name
    while (!reader_.AtEnd()) {
        const std::string given = reader_.Next();
        // A lone "-" and an empty argument count as file names, not options.
        if (optionsEnded || given == "-" || given.empty() || given[0] != '-') {
            args_.Files.push_back(given);
            continue;
        }
        if (given == "--") {
            optionsEnded = true;
            continue;
        }
        const std::string arg = reader_.SplitInlineValue(given);
        const TOptionSpec* option = FindOption(arg);
        // For an unknown "--foo=1", this records "--foo takes no value", and Fail keeps that over
        // Option's unknown-option text.
        if ((option == nullptr || !option->TakesValue) && reader_.HasStrayValue()) {
            reader_.DropStrayValue();
            Fail(arg + " takes no value");
        }
        // After an error the scan goes on, so that "-h" anywhere still shows the help.
        Option(option, arg);
    }
    // Help wins over every error and command: a fresh result carrying only ccHelp is returned, so
    // "-p x -h" shows the help.
    if (help_) {
        TParseResult help;
        help.Args.Command = ccHelp;
        return help;
    }
    // The combination is checked only when the scan found no error, so the first error stays the
    // one reported.
    if (result_.Ok())
        CheckCombination();
    return result_;
}

} // namespace

TParseResult ParseCliArgs(const std::vector<std::string>& arguments) {
    return TParser(arguments).Parse();
}

// Example: "00:00:10-00:00:40" gives the six fields "00","00","10","00","00","40". "1:2:3-4:5:6"
// passes as well, since a field may hold any number of digits. "00:00:10" fails for too few
// fields, and "1::2" fails for an empty field.
bool ParseClipRange(std::string_view text, std::array<std::string, TimeFieldCount>& fields) {
    std::array<std::string, TimeFieldCount> parsed;
    size_t field = 0;
    std::string current;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            current += c;
            continue;
        }
        // The start-seconds field is followed by '-', and every other field by ':'.
        const char separator = field == tfStartSeconds ? '-' : ':';
        // A separator after the last field, a wrong separator, or a separator with no digits
        // before it fails at once.
        if (field + 1 >= parsed.size() || c != separator || current.empty())
            return false;
        parsed[field++] = std::exchange(current, {});
    }
    // The last field has no separator after it and is stored here. Fewer fields, or a trailing
    // separator, fail.
    if (field + 1 != parsed.size() || current.empty())
        return false;
    parsed[field] = current;
    fields = parsed;
    return true;
}

std::string UsageText(std::string_view program) {
    static const char* const commands[][2] = {
        {"--list-profiles", "the profiles, tab by tab"},
        {"--show-profile N", "profile N's choice lists, defaults marked"},
        {"--info FILE...", "what the prober reads from a file"},
        {"-p N [options] FILE...", "convert with profile N's defaults"},
    };
    std::string text = "Usage:\n";
    // %.*s prints the program name by its view's size, since a string_view need not end in a null.
    // %-24s pads the arguments to a 24-character column.
    for (const auto& [arguments, what] : commands)
        text += Format("  %.*s %-24s %s\n", static_cast<int>(program.size()), program.data(),
                       arguments, what);
    return text + R"(
Conversion options:
  -o, --out DIR          output folder (default: the settings' output folder)
  --set LIST=VALUE       pick another entry of a choice list by its text, its
                         position (0 = first) or the start of its text;
                         lists: ve vb fs fr ae ab sr ch am vol
  --hflip, --vflip       flip the picture sideways / upside down
  --negative             negative picture
  --clip HH:MM:SS-HH:MM:SS  convert this part only (one file)
  --overwrite            overwrite existing outputs (default: new numbered names)
  -j, --jobs N           files converted at the same time, 1 to 10, or auto
                         (default auto: one per processor core)
  --threads N            codec threads per file, 1 to 64, or auto (default:
                         the settings file's [Performance] CodecThreads, else
                         auto: the cores shared among the files at once)
  --accept-damaged       an input that ends early (cut or damaged) converts as
                         far as it goes and counts as completed; without this
                         it is reported with a warning and the exit status is 1
  --dry-run              convert nothing: per file the output, its estimated
                         size and time or why it cannot convert, then the
                         totals beside the free space; exit status 1 when a
                         file cannot convert or the outputs will not fit

Other options:
  --json                 one JSON object per line instead of text
  -v, --verbose          the log on standard error
  -h, --help             this text
  --                     every later argument is a file name

Exit status: 0 every file completed, 1 a file failed or an input ended early
(see --accept-damaged), 2 usage error, 130 stopped (Ctrl+C, SIGTERM or a
closed terminal).
)";
}

} // namespace kx::cli
