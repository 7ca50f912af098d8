#include "protowire/envelope.hpp"

#include <google/protobuf/stubs/logging.h>

#include <climits>
#include <utility>

#include "protowire/canonical.hpp"
#include "protowire/diagnose.hpp"

namespace protowire {

namespace {
constexpr std::string_view kDecodeError = "Invalid ZadadudaMessage: ";
}

corvane::Result<ZadadudaMessage> decode_envelope(std::string_view bytes) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        return corvane::Error{std::string(kDecodeError) + "message too large"};
    }
    ZadadudaMessage envelope;
    bool parsed;
    {
        // Protobuf reports a string that is not UTF-8 through its own log as well; the error
        // returned here names the same fault, so that line would only say it twice.
        google::protobuf::LogSilencer quiet;
        parsed = envelope.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()));
    }
    if (!parsed) {
        std::string fault = diagnose_parse_failure(bytes, ZadadudaMessage::descriptor());
        if (fault.empty()) fault = "malformed protobuf data";
        return corvane::Error{std::string(kDecodeError) + fault};
    }
    if (auto status = finish_decode(envelope); !status) return status.error();
    // protobuf reads a key above 2^32 - 1 modulo 2^32, and never looks at a member body that a
    // later member replaces; the wire walk refuses both.
    if (std::string fault = diagnose_parse_failure(bytes, ZadadudaMessage::descriptor());
        !fault.empty()) {
        return corvane::Error{std::string(kDecodeError) + fault};
    }
    return envelope;
}

corvane::Status finish_decode(ZadadudaMessage& envelope) {
    if (auto status = check_and_canonicalize(envelope); !status) {
        return corvane::Error{std::string(kDecodeError) + status.error().text};
    }
    return {};
}

void drop_unknown_fields(ZadadudaMessage& envelope) {
    canonicalize(envelope);
}

std::string encode_envelope(const ZadadudaMessage& envelope) {
    if (is_canonical(envelope)) return envelope.SerializeAsString();
    ZadadudaMessage copy = envelope;
    canonicalize(copy);
    return copy.SerializeAsString();
}

// The generated setters take ownership of a heap body; swapping moves the caller's body in.
#define PROTOWIRE_WRAP(Member, accessor)            \
    ZadadudaMessage wrap(Member##Message body) {    \
        ZadadudaMessage envelope;                   \
        envelope.mutable_##accessor()->Swap(&body); \
        return envelope;                            \
    }

PROTOWIRE_WRAP(GetInfoRequest, getinforequest)
PROTOWIRE_WRAP(GetBlockTemplateRequest, getblocktemplaterequest)
PROTOWIRE_WRAP(NotifyNewBlockTemplateRequest, notifynewblocktemplaterequest)
PROTOWIRE_WRAP(SubmitBlockRequest, submitblockrequest)
PROTOWIRE_WRAP(GetInfoResponse, getinforesponse)
PROTOWIRE_WRAP(GetBlockTemplateResponse, getblocktemplateresponse)
PROTOWIRE_WRAP(NotifyNewBlockTemplateResponse, notifynewblocktemplateresponse)
PROTOWIRE_WRAP(NewBlockTemplateNotification, newblocktemplatenotification)
PROTOWIRE_WRAP(SubmitBlockResponse, submitblockresponse)
PROTOWIRE_WRAP(GetBlockResponse, getblockresponse)
PROTOWIRE_WRAP(BlockAddedNotification, blockaddednotification)

#undef PROTOWIRE_WRAP

GetBlockTemplateRequestMessage make_template_request(std::string pay_address) {
    GetBlockTemplateRequestMessage request;
    request.set_pay_address(std::move(pay_address));
    request.set_extra_data(std::string(kTemplateExtraData));
    return request;
}

}  // namespace protowire
