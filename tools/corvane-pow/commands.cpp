/*
 * Turns hexadecimal or JSON input into hashes and proof-of-work values printed as text. Both
 * commands finish parsing and checking before they write to out, so a refused input returns 1 with
 * a message on err and nothing on out. run_job() takes the text through protobuf's JSON parser
 * into a MiningJob, whose state, matrix and target then serve each nonce.
 */
#include "commands.hpp"

#include <google/protobuf/util/json_util.h>

#include <corvanex/astrobwtv3.hpp>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "pow/evaluate.hpp"
#include "pow/header_hash.hpp"
#include "pow/hex.hpp"
#include "pow/mining_job.hpp"

namespace corvane::tools {
namespace {

// "-" is always standard input here; a file of that name has to be given as "./-". An empty file
// is not an error at this point and is left to the JSON parser to judge.
bool read_all(const std::string& path, std::string& text, std::ostream& err) {
    if (path == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        err << "corvane-pow: cannot read " << path << "\n";
        return false;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    text = buf.str();
    return true;
}

}  // namespace

int run_astro(const std::string& input_hex, std::ostream& out, std::ostream& err) {
    const auto input = pow::parse_hash_hex(input_hex);
    if (!input) {
        err << "corvane-pow: the input " << input.error().text << "\n";
        return 1;
    }
    pow::Hash256 output;
    corvanex::astrobwtv3_hash(output.bytes.data(), input->bytes.data());
    out << output.to_hex() << "\n";
    return 0;
}

int run_job(const std::string& path, const std::vector<std::uint64_t>& nonces, std::ostream& out,
            std::ostream& err) {
    std::string json;
    if (!read_all(path, json, err)) return 1;

    protowire::RpcBlock block;
    const auto parsed = google::protobuf::util::JsonStringToMessage(json, &block);
    if (!parsed.ok()) {
        err << "corvane-pow: " << path << " is not an RpcBlock in JSON: " << parsed.message()
            << "\n";
        return 1;
    }

    // The miner's own path: a template it would refuse is refused here with the same text.
    auto created = pow::MiningJob::create(block);
    if (!created) {
        err << "corvane-pow: " << created.error().text << "\n";
        return 1;
    }
    // job refers to what created holds, so created must stay in scope until the last nonce is
    // printed.
    const pow::MiningJob& job = *created.value();
    const auto pre_hash = pow::header_pre_hash(job.block.header());
    const auto hash = pow::block_hash(job.block.header());

    out << "pre_hash:   " << pre_hash->to_hex() << "\n";
    out << "block_hash: " << hash->to_hex() << "\n";
    out << "target:     " << job.target.to_hex() << "\n";
    // Nonces are answered in the order given, repeats included, and an empty list prints just the
    // three lines above. A nonce that misses the target is an answer, not a failure: the status
    // stays 0.
    for (const std::uint64_t nonce : nonces) {
        const pow::PowValue v = pow::evaluate_nonce(job.pow_state, job.matrix, job.target, nonce);
        out << "nonce " << nonce << ": pow " << v.value.to_hex() << " "
            << (v.found ? "found" : "not found") << "\n";
    }
    return 0;
}

}  // namespace corvane::tools
