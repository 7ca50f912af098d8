#include "cli/command_line.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace corvane::cli {
namespace {

// argv[0] is a full path, while the expected version and usage texts carry the bare program name.
// No null pointer follows the last argument, so the parser has to go by argc.
std::variant<Opt, ParseExit> parse(std::initializer_list<const char*> args) {
    std::vector<const char*> argv{"/usr/local/bin/corvane-miner"};
    argv.insert(argv.end(), args);
    return parse_command_line(int(argv.size()), argv.data());
}

// The failure is recorded without ending the test, as a fatal assertion cannot be used in a
// function that returns a value; the caller goes on with default options.
Opt parse_ok(std::initializer_list<const char*> args) {
    auto result = parse(args);
    if (auto* exit = std::get_if<ParseExit>(&result)) {
        ADD_FAILURE() << "unexpected exit " << exit->code << ": " << exit->err;
        return {};
    }
    return std::get<Opt>(result);
}

// Counterpart of parse_ok for command lines that must not yield options.
ParseExit parse_exit(std::initializer_list<const char*> args) {
    auto result = parse(args);
    if (!std::holds_alternative<ParseExit>(result)) {
        ADD_FAILURE() << "parsing succeeded";
        return {};
    }
    return std::get<ParseExit>(result);
}

// An omitted port, thread count, throttle or devfund address stays unset, so later steps can tell
// it from a given value such as 0. The default percent of 100 is in hundredths and means 1%.
TEST(CommandLine, OnlyMiningAddressGivesTheDefaults) {
    const Opt opt = parse_ok({"-a", "corvane:qr0"});
    EXPECT_EQ(opt.mining_address, "corvane:qr0");
    EXPECT_EQ(opt.zadaduda_address, "127.0.0.1");
    EXPECT_EQ(opt.devfund_percent, 100);
    EXPECT_FALSE(opt.devfund_address.has_value());
    EXPECT_FALSE(opt.port.has_value());
    EXPECT_FALSE(opt.num_threads.has_value());
    EXPECT_FALSE(opt.throttle.has_value());
    EXPECT_FALSE(opt.debug || opt.testnet || opt.mine_when_not_synced || opt.altlogs);
}

TEST(CommandLine, EveryOptionReachesItsField) {
    const Opt opt =
        parse_ok({"--mining-address", "m", "-s", "10.0.0.5", "-p", "9000", "-d", "--testnet", "-t",
                  "0", "--devfund", "dev", "--devfund-percent", "2.05", "--mine-when-not-synced",
                  "--throttle", "18446744073709551615", "--altlogs"});
    EXPECT_EQ(opt.mining_address, "m");
    EXPECT_EQ(opt.zadaduda_address, "10.0.0.5");
    EXPECT_EQ(opt.port, 9000);
    EXPECT_TRUE(opt.debug);
    EXPECT_TRUE(opt.testnet);
    EXPECT_EQ(opt.num_threads, 0);
    EXPECT_EQ(opt.devfund_address, "dev");
    EXPECT_EQ(opt.devfund_percent, 205);
    EXPECT_TRUE(opt.mine_when_not_synced);
    EXPECT_EQ(opt.throttle, 18446744073709551615ull);
    EXPECT_TRUE(opt.altlogs);
}

TEST(CommandLine, ValueForms) {
    // Port 0 is a valid value, distinct from no port.
    EXPECT_EQ(parse_ok({"-a", "m", "--port=0"}).port, 0);
    EXPECT_EQ(parse_ok({"-a", "m", "-p65535"}).port, 65535);
    // "-am" is the option -a with the value "m" attached, and a leading plus is accepted in
    // numbers.
    EXPECT_EQ(parse_ok({"-am", "-t", "+8"}).num_threads, 8);
    EXPECT_EQ(parse_ok({"-a", "m", "-t", "010"}).num_threads, 10);  // decimal, not octal
    // A plus is allowed on both sides of the dot, and a single decimal digit counts tenths: 1 and
    // 5 give 100 + 50.
    EXPECT_EQ(parse_ok({"-a", "m", "--devfund-percent=+1.+5"}).devfund_percent, 150);
    EXPECT_EQ(parse_ok({"-a", "m", "-s", ""}).zadaduda_address, "");
    // "--name=" is an empty value, not a request for the next argument.
    const Opt empty = parse_ok({"-a", "m", "--corvaned-address=", "--testnet"});
    EXPECT_EQ(empty.zadaduda_address, "");
    // Had the empty value swallowed the next argument, this flag would be unset.
    EXPECT_TRUE(empty.testnet);
}

// Repeats count across spellings, so -s followed by --corvaned-address is refused, and so is -dd.
// Ports and thread counts stop at 65535 and the throttle at 2^64 - 1. Numbers with a minus, a
// leading space or a hex prefix are refused, as are values that are not valid UTF-8.
TEST(CommandLine, UsageErrorsExitWithTwo) {
    const struct {
        std::initializer_list<const char*> args;
        // A fragment to be found in the error text, not the whole message.
        const char* diagnostic;
    } cases[] = {
        {{}, "--mining-address is required"},
        {{"-a"}, "--mining-address"},
        {{"-a", "m", "-a", "n"}, "'--mining-address' cannot be given more than once"},
        {{"-a", "m", "-s", "1.1.1.1", "--corvaned-address=2.2.2.2"}, "'--corvaned-address' cannot"},
        {{"-a", "m", "-d", "--debug"}, "'--debug' cannot be given more than once"},
        {{"-a", "m", "-dd"}, "'--debug' cannot be given more than once"},
        {{"-a", "m", "--altlogs", "--altlogs"}, "'--altlogs' cannot"},
        {{"-a", "m", "--debug=true"}, "the flag '--debug' takes no value"},
        {{"-a", "m", "--testnet=false"}, "the flag '--testnet' takes no value"},
        {{"-a", "m", "--port", "70000"}, "--port: invalid value '70000'"},
        {{"-a", "m", "--port", "-1"}, "--port: invalid value '-1'"},
        {{"-a", "m", "--port", "0x10"}, "--port: invalid value '0x10'"},
        {{"-a", "m", "--threads", "-1"}, "--threads: invalid value '-1'"},
        {{"-a", "m", "--threads", "65536"}, "--threads: invalid value '65536'"},
        {{"-a", "m", "--throttle", "x"}, "--throttle: invalid value 'x'"},
        {{"-a", "m", "--throttle", "-1"}, "--throttle: invalid value '-1'"},
        {{"-a", "m", "--throttle", "18446744073709551616"}, "--throttle: invalid value"},
        {{"-a", "m", "--throttle", " 5"}, "--throttle: invalid value ' 5'"},
        {{"-a", "m", "--bogus"}, "--bogus"},
        {{"-a", "m", "extra"}, "extra"},
        {{"-a", "m", "-x"}, "-x"},
        {{"-a", "m", "--devfund", "\xff"}, "--devfund: invalid UTF-8"},
        {{"-a", "\xc0\xaf"}, "--mining-address: invalid UTF-8"},
    };
    for (const auto& c : cases) {
        const ParseExit exit = parse_exit(c.args);
        EXPECT_EQ(exit.code, 2) << c.diagnostic;
        // Errors must leave standard output empty, so a script reading it never takes a diagnostic
        // for a result.
        EXPECT_TRUE(exit.out.empty()) << c.diagnostic;
        EXPECT_NE(exit.err.find(c.diagnostic), std::string::npos) << exit.err;
        EXPECT_NE(exit.err.find("Run with --help for more information."), std::string::npos);
    }
}

TEST(CommandLine, RejectedDevfundPercentNamesOptionTextAndRule) {
    for (const char* text : {"100", "1.234", "1.2.3", ".5", "5.", "-1", "", "1 5"}) {
        // The joined form makes the empty text and "-1" plainly values of this option.
        const std::string arg = std::string("--devfund-percent=") + text;
        const ParseExit exit = parse_exit({"-a", "m", arg.c_str()});
        EXPECT_EQ(exit.code, 2) << text;
        // The message must quote the rejected text exactly, even when it is empty, and also state
        // the accepted format.
        EXPECT_NE(exit.err.find("--devfund-percent: invalid value '" + std::string(text) + "'"),
                  std::string::npos)
            << exit.err;
        EXPECT_NE(exit.err.find("devfund-percent should be --devfund-percent=XX.YY up to 2 "
                                "numbers after the dot"),
                  std::string::npos)
            << exit.err;
    }
}

// The mining address is missing in both runs, which alone would exit with 2; the version request
// has to take precedence.
TEST(CommandLine, VersionWinsOverMissingOptions) {
    // Spelling out the type of the first list lets auto be deduced; the second pair of braces then
    // takes the same type.
    for (auto args : {std::initializer_list<const char*>{"-V"}, {"--version"}}) {
        const ParseExit exit = parse_exit(args);
        EXPECT_EQ(exit.code, 0);
        EXPECT_EQ(exit.out, "corvane-miner 0.3.17\n");
        EXPECT_TRUE(exit.err.empty());
    }
}

TEST(CommandLine, HelpListsEveryOptionInOrder) {
    const ParseExit exit = parse_exit({"--help"});
    ASSERT_EQ(exit.code, 0);
    EXPECT_TRUE(exit.err.empty());
    const std::string& help = exit.out;
    EXPECT_EQ(help.rfind("A Corvane high performance CPU miner\n", 0), 0u) << help;
    EXPECT_NE(help.find("Usage: corvane-miner [OPTIONS] --mining-address <MINING_ADDRESS>"),
              std::string::npos);

    // Each option line: names, value name and help text (with the default note where stored).
    const std::pair<const char*, const char*> lines[] = {
        {"-a, --mining-address <MINING_ADDRESS>", "The Corvane address for the miner reward\n"},
        {"-s, --corvaned-address <ZADADUDA_ADDRESS>",
         "The IP of the corvaned instance [default: 127.0.0.1]\n"},
        {"-p, --port <PORT>", "Zadaduda port [default: Mainnet = 18110, Testnet = 18210]\n"},
        {"-d, --debug", "Enable debug logging level\n"},
        {"    --testnet", "Use testnet instead of mainnet [default: false]\n"},
        {"-t, --threads <NUM_THREADS>",
         "Amount of miner threads to launch [default: number of logical cpus]\n"},
        {"    --devfund <DEVFUND_ADDRESS>",
         "Mine a percentage of the blocks to the Corvane devfund [default: Off]\n"},
        {"    --devfund-percent <DEVFUND_PERCENT>",
         "The percentage of blocks to send to the devfund [default: 1]\n"},
        {"    --mine-when-not-synced",
         "Mine even when corvaned says it is not synced, only useful when passing "
         "`--allow-submit-block-when-not-synced` to corvaned  [default: false]\n"},
        {"    --throttle <THROTTLE>",
         "Throttle (milliseconds) between each pow hash generation (used for development "
         "testing)\n"},
        {"    --altlogs", "Output logs in alternative format (same as corvaned)\n"},
        {"    --metrics <ADDRESS>",
         "Serve Prometheus metrics on /metrics at PORT (loopback only), IPV4:PORT or "
         "[IPV6]:PORT [default: Off]\n"},
        {"-h, --help", "Print help\n"},
        {"-V, --version", "Print version\n"},
    };
    std::size_t at = 0;
    for (const auto& [names, text] : lines) {
        const auto name_at = help.find(std::string("  ") + names + " ", at);
        ASSERT_NE(name_at, std::string::npos) << names << " missing or out of order";
        const auto line_end = help.find('\n', name_at);
        const std::string line = help.substr(name_at, line_end + 1 - name_at);
        EXPECT_TRUE(line.ends_with(std::string(" ") + text)) << line;
        at = line_end;
    }
    EXPECT_EQ(help.find("REQUIRED"), std::string::npos);
}

}  // namespace
}  // namespace corvane::cli
