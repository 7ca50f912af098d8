#include "cli/command_line.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "cli/devfund_percent.hpp"

namespace corvane::cli {
namespace {

constexpr const char* kUsageHint = "Run with --help for more information.";

// Help layout: "-a, --mining-address <MINING_ADDRESS>", long-only options aligned with the long
// names of the others, and "[default: X]" after the help text of options with a stored default.
class HelpFormatter : public CLI::Formatter {
  public:
    HelpFormatter() { column_width(46); }

    std::string make_description(const CLI::App* app) const override {
        return app->get_description() + "\n\n";
    }

    std::string make_option_name(const CLI::Option* opt, bool) const override {
        std::string name;
        const auto& shorts = opt->get_snames();
        // The four spaces take the place of "-a, ", which is what lines up the long names.
        name = shorts.empty() ? "    " : "-" + shorts.front() + ", ";
        const auto& longs = opt->get_lnames();
        if (!longs.empty()) name += "--" + longs.front();
        return name;
    }

    std::string make_option_opts(const CLI::Option* opt) const override {
        // An expected maximum of 0 marks a flag, which has no value placeholder to show.
        return opt->get_expected_max() == 0 ? std::string{} : " " + opt->get_type_name();
    }

    std::string make_option_desc(const CLI::Option* opt) const override {
        std::string desc = opt->get_description();
        if (!opt->get_default_str().empty()) desc += " [default: " + opt->get_default_str() + "]";
        return desc;
    }

    std::string make_usage(const CLI::App* app, std::string name) const override {
        std::string usage = "Usage: " + name + " [OPTIONS]";
        // Required options are spelled out after [OPTIONS], so the line ends in "--mining-address
        // <MINING_ADDRESS>".
        for (const CLI::Option* opt : app->get_options())
            if (opt->get_required())
                usage += " " + opt->get_name(false, false) + make_option_opts(opt);
        return usage + "\n";
    }
};

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else
            return false;
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// An unsigned decimal integer with an optional leading '+', nothing else.
template <class T>
std::optional<T> parse_decimal(std::string_view text) {
    // from_chars does not accept a plus sign, so one is removed here; the digit test that follows
    // refuses a second sign, as in "+-5".
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: ec catches overflow, such as 70000 for a 16-bit type, and the end
    // pointer catches trailing text, as in "12x".
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// In a CLI11 validator an empty result accepts the value, and any other string is the error
// message.
CLI::Validator utf8_text() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            return is_valid_utf8(value) ? std::string{} : "invalid UTF-8 was detected";
        },
        "");
}

// T sets the upper bound, 65535 for std::uint16_t. It must be the type that the option's callback
// parses with; otherwise a value could pass here and be stored as an empty optional.
template <class T>
CLI::Validator integer_in_range() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            if (parse_decimal<T>(value)) return {};
            return "invalid value '" + value + "': expected an integer from 0 to " +
                   std::to_string(std::numeric_limits<T>::max());
        },
        "");
}

CLI::Validator devfund_percent() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            // Checked first, so that the message quoting the value is not built from broken text.
            if (!is_valid_utf8(value)) return "invalid UTF-8 was detected";
            auto parsed = parse_devfund_percent(value);
            if (parsed) return {};
            return "invalid value '" + value + "': " + parsed.error().text;
        },
        "");
}

// The arguments in the parser's order (last first), with "--name=" split into "--name" and an
// empty value: the parser would otherwise take the following argument as the value.
std::vector<std::string> parser_arguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    args.reserve(std::size_t(argc) + 1);
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") options_ended = true;
        // The first '=' must also be the last character: "--port=" is split, while "--port=1"
        // stays whole. After a bare "--" nothing is split, because what follows is no longer an
        // option.
        if (!options_ended && arg.size() > 3 && arg.starts_with("--") &&
            arg.find('=') == arg.size() - 1) {
            args.emplace_back(arg.substr(0, arg.size() - 1));
            args.emplace_back();
        } else {
            args.emplace_back(arg);
        }
    }
    std::reverse(args.begin(), args.end());
    return args;
}

// A flag written as "--flag=value", which the parser would read as a value for the flag.
std::optional<std::string> flag_with_value(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        const auto eq = arg.find('=');
        if (!arg.starts_with("--") || eq == std::string_view::npos) continue;
        const std::string name(arg.substr(0, eq));
        const CLI::Option* option = app.get_option_no_throw(name);
        if (option != nullptr && option->get_expected_max() == 0) return name;
    }
    return std::nullopt;
}

ParseExit usage_error(const std::string& what) {
    return {2, {}, "error: " + what + "\n" + kUsageHint + "\n"};
}

}  // namespace

std::variant<Opt, ParseExit> parse_command_line(int argc, const char* const* argv) {
    Opt opt;
    std::string devfund_percent_text = "1";

    CLI::App app{kAbout, kProgramName};
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_help_flag();  // added again below, so that it is listed after the program's options

    // Listed in this order on the help screen.
    app.add_option("-a,--mining-address", opt.mining_address,
                   "The Corvane address for the miner reward")
        ->type_name("<MINING_ADDRESS>")
        ->required()
        ->check(utf8_text());
    app.add_option("-s,--corvaned-address", opt.zadaduda_address, "The IP of the corvaned instance")
        ->type_name("<ZADADUDA_ADDRESS>")
        ->default_str("127.0.0.1")
        ->check(utf8_text());
    app.add_option_function<std::string>(
           "-p,--port",
           [&opt](const std::string& v) { opt.port = parse_decimal<std::uint16_t>(v); },
           "Zadaduda port [default: Mainnet = 18110, Testnet = 18210]")
        ->type_name("<PORT>")
        ->check(integer_in_range<std::uint16_t>());
    app.add_flag("-d,--debug", opt.debug, "Enable debug logging level");
    app.add_flag("--testnet", opt.testnet, "Use testnet instead of mainnet [default: false]");
    app.add_option_function<std::string>(
           "-t,--threads",
           [&opt](const std::string& v) { opt.num_threads = parse_decimal<std::uint16_t>(v); },
           "Amount of miner threads to launch [default: number of logical cpus]")
        ->type_name("<NUM_THREADS>")
        ->check(integer_in_range<std::uint16_t>());
    app.add_option_function<std::string>(
           "--devfund", [&opt](const std::string& v) { opt.devfund_address = v; },
           "Mine a percentage of the blocks to the Corvane devfund [default: Off]")
        ->type_name("<DEVFUND_ADDRESS>")
        ->check(utf8_text());
    app.add_option("--devfund-percent", devfund_percent_text,
                   "The percentage of blocks to send to the devfund")
        ->type_name("<DEVFUND_PERCENT>")
        ->default_str("1")
        ->check(devfund_percent());
    app.add_flag("--mine-when-not-synced", opt.mine_when_not_synced,
                 "Mine even when corvaned says it is not synced, only useful when passing "
                 "`--allow-submit-block-when-not-synced` to corvaned  [default: false]");
    app.add_option_function<std::string>(
           "--throttle",
           [&opt](const std::string& v) { opt.throttle = parse_decimal<std::uint64_t>(v); },
           "Throttle (milliseconds) between each pow hash generation (used for development "
           "testing)")
        ->type_name("<THROTTLE>")
        ->check(integer_in_range<std::uint64_t>());
    app.add_flag("--altlogs", opt.altlogs, "Output logs in alternative format (same as corvaned)");
    app.add_option_function<std::string>(
           "--metrics", [&opt](const std::string& v) { opt.metrics = v; },
           "Serve Prometheus metrics on /metrics at PORT (loopback only), IPV4:PORT or "
           "[IPV6]:PORT [default: Off]")
        ->type_name("<ADDRESS>")
        ->check(utf8_text());

    app.set_help_flag("-h,--help", "Print help");
    app.set_version_flag("-V,--version", std::string(kProgramName) + " " + kVersion,
                         "Print version");

    // Every option at most once: repeats are collected here and refused after parsing.
    for (CLI::Option* option : app.get_options())
        option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);

    if (auto flag = flag_with_value(app, argc, argv))
        return usage_error("the flag '" + *flag + "' takes no value");

    std::vector<std::string> args = parser_arguments(argc, argv);
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        return ParseExit{0, app.help(), {}};
    } catch (const CLI::CallForVersion& e) {
        return ParseExit{0, std::string(e.what()) + "\n", {}};
    } catch (const CLI::ParseError& e) {
        return usage_error(e.what());
    }

    for (const CLI::Option* option : app.get_options()) {
        if (option->count() > 1)
            return usage_error("the option '" + option->get_name(false, false) +
                               "' cannot be given more than once");
    }

    auto percent = parse_devfund_percent(devfund_percent_text);
    if (!percent) return usage_error("--devfund-percent: " + percent.error().text);
    opt.devfund_percent = percent.value();
    return opt;
}

}  // namespace corvane::cli
