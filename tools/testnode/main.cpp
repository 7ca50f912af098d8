// corvane-testnode: a local node for tests and first runs. It serves the node's MessageStream call
// on a loopback port, hands out random templates, sends new-template notifications, judges every
// submitted block and can show one hostile behaviour chosen on the command line.

#include <grpcpp/grpcpp.h>
#include <signal.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <random>

#include "difficulty.hpp"
#include "node_call.hpp"
#include "node_state.hpp"
#include "options.hpp"
#include "output.hpp"

namespace corvane::testnode {
namespace {

int parse(int argc, char** argv, Options& opt) {
    CLI::App app{
        "A local node for corvane-miner: serves templates on a loopback port and judges "
        "every submitted block",
        "corvane-testnode"};
    std::string listen = "127.0.0.1:18110";
    std::string fault = "none";
    std::string fault_list;
    for (const auto& f : all_faults())
        fault_list += (fault_list.empty() ? "" : ", ") + std::string(f.name);
    std::uint64_t seed = 0;

    app.add_option("--listen", listen,
                   "Loopback address and port to serve on; port 0 picks a free one")
        ->capture_default_str();
    app.add_option("--difficulty", opt.difficulty, "Expected hashes per block (target = 2^256 / N)")
        ->capture_default_str()
        ->check(CLI::Range(std::uint64_t{1}, std::numeric_limits<std::uint64_t>::max()));
    app.add_option("--notify-every", opt.notify_every_ms,
                   "Milliseconds between new-template notifications")
        ->capture_default_str()
        ->check(CLI::Range(1u, 3'600'000u));
    app.add_option("--fault", fault, "Hostile behaviour: " + fault_list)->capture_default_str();
    app.add_option("--fault-after", opt.fault_after,
                   "Templates sent normally on a call before the fault starts")
        ->capture_default_str();
    app.add_option("--fault-connections", opt.fault_connections,
                   "Show the fault on the first N calls only (0: on every call)")
        ->capture_default_str();
    app.add_option("--submissions-per-second", opt.submissions_per_second,
                   "Read at most N submissions per second on a call, however fast they are judged "
                   "(0: no bound; a call with 16 waiting for the judge is not read further)")
        ->capture_default_str();
    app.add_option("--oversize-bytes", opt.oversize_bytes,
                   "Size of the message sent by --fault oversize")
        ->capture_default_str()
        ->check(CLI::Range(std::uint64_t{64}, std::uint64_t{1} << 30));
    app.add_option("--exit-after", opt.exit_after_s,
                   "Stop after this many seconds (0: run until interrupted)")
        ->capture_default_str();
    auto* seed_opt =
        app.add_option("--seed", seed, "Seed of the template generator (default: random)");
    app.add_option("--server-version", opt.server_version,
                   "server_version answered to GetInfoRequest")
        ->capture_default_str();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    auto addr = parse_listen_address(listen);
    if (!addr) {
        std::fprintf(stderr, "corvane-testnode: %s\n", addr.error().text.c_str());
        return 2;
    }
    opt.listen = addr.value();
    auto f = parse_fault(fault);
    if (!f) {
        std::fprintf(stderr, "corvane-testnode: unknown fault \"%s\"; one of: %s\n", fault.c_str(),
                     fault_list.c_str());
        return 2;
    }
    opt.fault = *f;
    if (*seed_opt) opt.seed = seed;
    return -1;
}

int run(int argc, char** argv) {
    Options opt;
    if (const int status = parse(argc, argv, opt); status >= 0) return status;

    // Signals are taken by the main thread only; every thread started from here inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    const std::uint64_t seed = opt.seed ? *opt.seed : std::random_device{}();
    const std::uint32_t bits = bits_for_difficulty(opt.difficulty);
    NodeState state(opt, bits, seed);
    NodeService service(state);

    grpc::ServerBuilder builder;
    int port = 0;
    builder.AddListeningPort(opt.listen.grpc_target(), grpc::InsecureServerCredentials(), &port);
    // A fixed receive window: what the node has not read yet is bounded by 64 KiB per call instead
    // of a window that grows with how fast the loopback moves bytes, so a node that reads slowly
    // holds the miner up after a few dozen submissions on every machine alike.
    builder.AddChannelArgument(GRPC_ARG_HTTP2_BDP_PROBE, 0);
    builder.AddChannelArgument(GRPC_ARG_HTTP2_STREAM_LOOKAHEAD_BYTES, 64 * 1024);
    // Without this a second node could bind the same port and take half of the connections.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    builder.SetMaxSendMessageSize(1 << 30);
    builder.RegisterCallbackGenericService(&service);
    std::unique_ptr<grpc::Server> server = builder.BuildAndStart();
    if (!server || port == 0) {
        std::fprintf(stderr, "corvane-testnode: cannot listen on %s\n",
                     opt.listen.grpc_target().c_str());
        return 1;
    }
    ListenAddress bound = opt.listen;
    bound.port = static_cast<std::uint16_t>(port);
    print_line("corvane-testnode: listening on " + bound.grpc_target());
    char bits_hex[16];
    std::snprintf(bits_hex, sizeof bits_hex, "0x%08x", bits);
    print_line("corvane-testnode: difficulty=" + std::to_string(opt.difficulty) +
               " bits=" + bits_hex + " notify-every=" + std::to_string(opt.notify_every_ms) +
               "ms fault=" + std::string(fault_name(opt.fault)) +
               " fault-after=" + std::to_string(opt.fault_after) + " submissions-per-second=" +
               std::to_string(opt.submissions_per_second) + " seed=" + std::to_string(seed));
    state.start_ticker();

    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        timespec wait{0, 100'000'000};
        const int sig = sigtimedwait(&signals, nullptr, &wait);
        if (sig > 0) {
            print_line("corvane-testnode: stopping on signal " + std::to_string(sig));
            break;
        }
        if (opt.exit_after_s > 0 &&
            std::chrono::steady_clock::now() - start >= std::chrono::seconds(opt.exit_after_s)) {
            print_line("corvane-testnode: stopping after " + std::to_string(opt.exit_after_s) +
                       " s");
            break;
        }
    }
    server->Shutdown(std::chrono::system_clock::now() + std::chrono::milliseconds(500));
    state.stop_ticker();
    print_line(state.counters().summary());
    return 0;
}

}  // namespace
}  // namespace corvane::testnode

int main(int argc, char** argv) {
    return corvane::testnode::run(argc, argv);
}
