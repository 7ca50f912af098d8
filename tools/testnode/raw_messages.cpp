#include "raw_messages.hpp"

#include "protowire/protowire.pb.h"

namespace corvane::testnode {

std::string get_info_response_of_size(std::size_t size, const std::string& server_version) {
    protowire::ZadadudaMessage msg;
    auto& info = *msg.mutable_getinforesponse();
    info.set_server_version(server_version);
    info.set_is_synced(true);
    std::string version = server_version;
    // The length prefixes grow by a byte at varint boundaries, so the padding is found by
    // correcting the difference; a size that straddles a boundary is reached by changing the
    // version text by one character.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::size_t pad = size > 64 ? size - 64 : 0;
        for (int step = 0; step < 16; ++step) {
            info.set_p2p_id(std::string(pad, 'x'));
            const std::size_t got = msg.ByteSizeLong();
            if (got == size) return msg.SerializeAsString();
            if (got > size) {
                if (pad == 0) break;
                pad -= std::min(pad, got - size);
            } else {
                pad += size - got;
            }
        }
        version.push_back('+');
        info.set_server_version(version);
    }
    return msg.SerializeAsString();
}

std::string undecodable_envelope() {
    // Key of field 1064 (length-delimited), a length of 100, then only three bytes.
    return std::string("\xc2\x42\x64\x0a\x01", 5);
}

}  // namespace corvane::testnode
